function hobnik_write_world(path, faceSets)
  % Writes a VRML world with one Shape per face set. faceSets is a cell array
  % of structs with fields points (n x 3, VRML x y z), faces (m x 3, zero-based
  % VRML corner order) and optionally translation (1 x 3).
  f = fopen(path, 'w');
  fprintf(f, '#VRML V2.0 utf8\r\n');
  for k = 1:numel(faceSets)
    s = faceSets{k};
    t = [0 0 0];
    if isfield(s, 'translation')
      t = s.translation;
    end
    fprintf(f, 'Transform {\r\n translation %g %g %g\r\n children [\r\n', t);
    fprintf(f, 'Shape {\r\n geometry IndexedFaceSet {\r\n  ccw TRUE\r\n  coord Coordinate { point [\r\n');
    fprintf(f, ' %.9g %.9g %.9g,\r\n', s.points');
    fprintf(f, ']\r\n  }\r\n  coordIndex [\r\n');
    fprintf(f, ' %d, %d, %d, -1,\r\n', s.faces');
    fprintf(f, ']\r\n }\r\n}\r\n ]\r\n}\r\n');
  end
  fclose(f);
end
