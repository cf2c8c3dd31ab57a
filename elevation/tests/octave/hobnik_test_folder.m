function folder = hobnik_test_folder()
  % Makes a fresh temporary folder, changes into it and removes it at exit.
  folder = tempname();
  mkdir(folder);
  cd(folder);
  atexit('hobnik_test_cleanup');
end
