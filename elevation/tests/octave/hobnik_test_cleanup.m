function hobnik_test_cleanup()
  % Removes the folder made by hobnik_test_folder.
  folder = pwd();
  cd(tempdir());
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end
