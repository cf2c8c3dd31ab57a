function hobnik_bench(world)
  % Times hobnik on a world (by default the generated 300 x 300 terrain):
  % 100,000 queries at random points, one call per query and one vectorised call.
  %   octave-cli --eval "addpath('<build>/elevation'); addpath('bench'); hobnik_bench('grid300.wrl')"
  % (the CMake target run_hobnik_bench writes the world and runs this).
  tic;
  R = hobnik(world);
  printf('load: %.3f s\n', toc);
  n = 100000;
  rand('state', 1);
  x = R(1) + (R(2) - R(1)) * rand(n, 1);
  y = R(3) + (R(4) - R(3)) * rand(n, 1);
  z = zeros(n, 1);
  % Wall time and processor time (the two differ on a busy machine).
  tic;
  c = cputime();
  for k = 1:n
    z(k) = hobnik(x(k), y(k));
  end
  report('one call per query', n, toc, cputime() - c);
  tic;
  c = cputime();
  Z = hobnik(x, y);
  report('one vectorised call', n, toc, cputime() - c);
  if ~isequal(Z, z)
    error('vectorised and single queries differ');
  end
end

function report(what, n, wall, cpu)
  printf('%s: %d queries in %.3f s (%.0f queries/s), processor %.3f s (%.0f queries/s)\n', ...
         what, n, wall, n / wall, cpu, n / max(cpu, 1e-9));
end
