#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the normal build (g++) with all tests;
#   2. the install checks (scripts/test-install.sh): staged install, .deb, lintian;
#   3. a clang build with AddressSanitizer + UndefinedBehaviorSanitizer of the
#      GUI-free cores and their tests, plus short runs of each libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

JOBS=$(nproc)
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)

echo "== normal build =="
cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$JOBS" --timeout 600)

if [ "${ZAVO_SKIP_INSTALL:-0}" != 1 ]; then
  echo "== install: staged install, Debian package, desktop entries =="
  bash scripts/test-install.sh build
fi

if [ "${ZAVO_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "== sanitizer build (clang, ASan+UBSan) =="
  CC=clang CXX=clang++ cmake -S . -B build-asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DZAVO_SANITIZE=ON -DZAVO_FUZZ=ON -DZAVO_GUI=OFF -DZAVO_OCTAVE=OFF -DZAVO_BENCH=OFF
  cmake --build build-asan -j"$JOBS"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$JOBS" --timeout 900 -L 'core|fuzz')
fi
