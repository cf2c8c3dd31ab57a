% Inputs that are not a query or a file name get clear errors.
hobnik_test_folder();
square.points = [0 0 0; 10 0 0; 0 0 10; 10 0 10];
square.faces = [0 3 1; 0 2 3];
hobnik_write_world('flat.wrl', {square});
hobnik('flat.wrl');

hobnik_expect_error('hobnik([1 2])', 'HOBNIK(V) needs at least three numbers: [X Y Z0]');
hobnik_expect_error('hobnik(5)', 'HOBNIK(V) needs at least three numbers: [X Y Z0]');
hobnik_expect_error('hobnik([])', 'X, Y and Z0 must not be empty');
hobnik_expect_error('hobnik(1, [])', 'X, Y and Z0 must not be empty');
hobnik_expect_error('hobnik(NaN, 1)', 'X, Y and Z0 must be finite numbers');
hobnik_expect_error('hobnik(1, Inf)', 'X, Y and Z0 must be finite numbers');
hobnik_expect_error('hobnik([1 2 NaN])', 'X, Y and Z0 must be finite numbers');
hobnik_expect_error('hobnik(1, 2, -Inf)', 'X, Y and Z0 must be finite numbers');
hobnik_expect_error('hobnik(1, ''a'')', 'X, Y and Z0 must be real numbers');
hobnik_expect_error('hobnik(1 + 2i, 1)', 'X, Y and Z0 must be real numbers');
hobnik_expect_error('hobnik({1}, 1)', 'X, Y and Z0 must be real numbers');
hobnik_expect_error('hobnik([1 2], 1)', ...
                    'X and Y (and Z0 unless scalar) must have the same number of elements');
hobnik_expect_error('hobnik(repmat(''a'', 1, 80))', 'File name too long (at most 79 characters)');
hobnik_expect_error('hobnik(1, 2, 3, 4)', 'HOBNIK(X,Y,Z0) takes at most three inputs');
hobnik_expect_error('[a, b, c] = hobnik(1, 2)', ...
                    'HOBNIK(X,Y,Z0) returns at most two outputs: Z and the triangle index');
hobnik_expect_error('[a, b] = hobnik(''flat.wrl'')', 'HOBNIK(''VRMLFILE.WRL'') returns one output: R');
hobnik_expect_error('hobnik(''flat.wrl'', 2)', 'HOBNIK(''VRMLFILE.WRL'') takes the file name alone');
% Other numeric classes work as doubles.
assert(hobnik(single(2), int32(3)) == 0);
assert(hobnik(uint8([2 3 1])) == 0);
% Still loaded after the errors.
[z, i] = hobnik(2, 3, -1);
assert(z == 0 && i >= 0);
