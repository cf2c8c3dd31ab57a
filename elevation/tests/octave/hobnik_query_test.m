% Loading small worlds and querying them.
hobnik_test_folder();

% A world without face sets.
f = fopen('empty.wrl', 'w'); fprintf(f, '#VRML V2.0 utf8\nGroup { }\n'); fclose(f);
out = evalc('R = hobnik(''empty.wrl'');');
assert(strcmp(out, sprintf('Found 0 Coordinates and 0 Triangles\n')), out);
assert(isequal(R, [1e10 -1e10 1e10 -1e10]));
assert(hobnik(1, 2) == 0);

% A sloped square (height = 1 + 0.1 x + 0.2 z) moved by its Transform, as the
% scene generator writes terrain: VRML faces (0,3,1) and (0,2,3) face up
% (clockwise in the x-z plane drawn with z upwards, counter-clockwise seen from
% above).
square.points = [0 1 0; 10 2 0; 0 3 10; 10 4 10];
square.faces = [0 3 1; 0 2 3];
square.translation = [100 0 200];
hobnik_write_world('square.wrl', {square});
out = evalc('R = hobnik(''square.wrl'');');
assert(strcmp(out, sprintf('Found 4 Coordinates and 2 Triangles\n')), out);
assert(isequal(R, [100 110 200 210]));
z = hobnik(103, 204);
assert(abs(z - (1 + 0.3 + 0.8)) < 1e-5, 'z = %g', z);
[z, i] = hobnik(50, 50);
assert(z == 0 && i == -1);
assert(abs(hobnik([103 204 1e10]) - 2.1) < 1e-5);
% Every point of the square is found, edges and corners included.
[X, Y] = meshgrid(100:0.5:110, 200:0.5:210);
Z = hobnik(X, Y);
assert(isequal(size(Z), size(X)));
assert(max(abs(Z(:) - (1 + 0.1 * (X(:) - 100) + 0.2 * (Y(:) - 200)))) < 1e-5);

% Two overlapping squares at heights 1 and 5 (a road under a bridge).
low.points = [0 1 0; 10 1 0; 0 1 10; 10 1 10];
low.faces = square.faces;
high = low;
high.points(:, 2) = 5;
hobnik_write_world('bridge.wrl', {low, high});
hobnik('bridge.wrl');
% The visit runs from the last triangle and stops at the first above Z0.
[z, i] = hobnik(2, 8, 3);
assert(z == 5 && i == 3, 'z = %g, i = %g', z, i);
[z, i] = hobnik(8, 2, 3);
assert(z == 5 && i == 2, 'z = %g, i = %g', z, i);
% Nothing above Z0: the lowest triangle's height, index -1.
[z, i] = hobnik(2, 8, 6);
assert(z == 1 && i == -1, 'z = %g, i = %g', z, i);
[z, i] = hobnik(2, 8);
assert(z == 1 && i == -1);
[Z, I] = hobnik([2 8 20], [8 2 20], 3);
assert(isequal(Z, [5 5 0]) && isequal(I, [3 2 -1]));

% A later failed load keeps the terrain loaded, but empty.
hobnik_expect_error('hobnik(''missing.wrl'')', 'Could not open file');
assert(hobnik(2, 8) == 0);
