% Usage text, a query before any load, and a missing world.
hobnik_test_folder();

out = evalc('hobnik()');
expected = sprintf(['R = HOBNIK(''VRMLFILE.WRL'')  load vrml file for elevation\n' ...
                    'Z = HOBNIK(X,Y,Z0)          return elevation at (X,Y) lower than Z0\n' ...
                    'Z = HOBNIK(''vrml'')          send elevation terrain to VRML geometry\n']);
assert(strcmp(out, expected), 'usage text was:\n%s', out);

hobnik_expect_error('hobnik(1, 2)', 'Have not loaded an elevation terrain yet.');
hobnik_expect_error('hobnik(''missing.wrl'')', 'Could not open file');
hobnik_expect_error('hobnik(''.'')', 'Could not open file');  % a folder
% A failed first load leaves no terrain; "vrml" without a terrain is a file name too.
hobnik_expect_error('hobnik(1, 2, 3)', 'Have not loaded an elevation terrain yet.');
hobnik_expect_error('hobnik(''vrml'')', 'Could not open file');
