% The dump writes the loaded ground as a world that reads back the same, and
% keeps the loaded ground.
hobnik_test_folder();

[gx, gz] = meshgrid(0:4:40, 0:4:40);
n = size(gx, 1);
hills.points = [gx(:), 3 * sin(gx(:) / 7) .* cos(gz(:) / 5) + 0.123456, gz(:)];
faces = zeros(0, 3);
for j = 0:n - 2
  for i = 0:n - 2
    % Point i * n + j is at x index i, z index j (meshgrid is column-major);
    % the faces of a cell as the scene generator writes them.
    v = i * n + j;
    faces(end + 1, :) = [v, v + 1, v + n + 1];
    faces(end + 1, :) = [v, v + n + 1, v + n];
  end
end
hills.faces = faces;
hills.translation = [-5 1 2];
hobnik_write_world('hills.wrl', {hills});
R = hobnik('hills.wrl');
[X, Y] = meshgrid(-6:0.37:36, 1:0.41:43);
[Z, I] = hobnik(X, Y, -1e10);
assert(any(I(:) >= 0), 'no point of the hills was found');

assert(isequal(hobnik('vrml'), R));
assert(exist('hills_dump.wrl', 'file') == 2);
text = fileread('hills_dump.wrl');
assert(strncmp(text, '#VRML V2.0 utf8', 15));
% The ground is still the loaded one.
assert(isequal(hobnik(X, Y, -1e10), Z));

% Read back: the same ground and the same heights.
out = evalc('R2 = hobnik(''hills_dump.wrl'');');
assert(isequal(R2, R));
assert(strcmp(out, sprintf('Found %d Coordinates and %d Triangles\n', n * n, size(faces, 1))), out);
[Z2, I2] = hobnik(X, Y, -1e10);
assert(isequal(Z2, Z) && isequal(I2, I));

% The simulator's ground reader finds the same heights in the dump (it
% computes in single precision and takes the first triangle in store order,
% which with Z0 below every height is also the one hobnik answers with).
if exist('groundProbe', 'var')
  queries = [Y(:), X(:), repmat([-1e9 1e9], numel(X), 1)];
  f = fopen('queries.txt', 'w'); fprintf(f, '%.9g %.9g %g %g\n', queries'); fclose(f);
  [status, out] = system(sprintf('"%s" hills_dump.wrl < queries.txt', groundProbe));
  assert(status == 0, out);
  heights = sscanf(out, '%f');
  assert(numel(heights) == numel(X));
  assert(max(abs(heights - Z(:))) < 1e-4, 'largest difference %g', max(abs(heights - Z(:))));
end
