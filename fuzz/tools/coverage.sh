#!/usr/bin/env bash
# Line coverage that each fuzz target's corpus reaches in the library it tests.
#   fuzz/tools/coverage.sh [CORPUS_ROOT] [TARGET...]
# Builds the targets with clang's source-based coverage into build-cov/ (no
# sanitizers), runs each one once over its corpus (CORPUS_ROOT/<name>, by
# default fuzz/corpus/<name>) and prints llvm-cov's line share of the
# library's own sources. Needs llvm-profdata and llvm-cov (Debian: llvm-14).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
corpus_root=${1:-$root/fuzz/corpus}
shift || true

# target  corpus folder  library sources (files or folders, tests excluded)
table=(
  "vehicle_file_fuzz vehicle_file model/vehicle_file.cpp"
  "animation_log_fuzz animation_log shell/animation_export.cpp"
  "settings_profile_fuzz settings_profile shell/settings.cpp"
  "plugin_server_fuzzer plugin_server pluginlink"
  "plugin_link_diff_fuzz plugin_link_diff pluginlink"
  "scene_file_fuzz scene_file scene_generator/scene_file.cpp"
  "scene_world_fuzz scene_world scene_generator/world_writer.cpp"
  "scene_edit_fuzz scene_edit scene_generator/editor/editor_ops.cpp"
  "scene_library_fuzz scene_library scene_generator/scene_library.cpp"
  "scenery_ground_fuzz scenery_ground ground/scenery_reader.cpp"
  "road_course_fuzz road_course ground/road_course.cpp"
  "vrml_index_fuzz vrml_index view/vrml_index.cpp"
  "world_guard_fuzz world_guard view/world_guard.cpp"
)

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B build-cov "${gen[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DZAVO_FUZZ=ON -DZAVO_GUI=OFF -DZAVO_OCTAVE=OFF -DZAVO_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null

wanted=("$@")
printf '%-24s %8s %8s %7s\n' target lines covered share
for row in "${table[@]}"; do
  read -r target corpus sources <<<"$row"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " =~ " $target " ]]; then continue; fi
  cmake --build build-cov -j"${JOBS:-2}" --target "$target" >/dev/null
  exe=build-cov/fuzz/$target
  dir=$corpus_root/$corpus
  [ -d "$dir" ] || dir=$root/fuzz/corpus/scene_file  # scene_world_fuzz starts from the scene seeds
  work=$(mktemp -d)
  LLVM_PROFILE_FILE="$work/%p.profraw" "$exe" -runs=0 "$dir" >/dev/null 2>&1 || true
  llvm-profdata merge -sparse "$work"/*.profraw -o "$work/merged.profdata"
  # Rows of the library's own sources (tests, tools and headers left out).
  llvm-cov report "$exe" -instr-profile="$work/merged.profdata" |
    awk -v t="$target" -v src="$sources" '
      BEGIN { n = split(src, want, " ") }
      $1 ~ /\.cpp$/ && $1 !~ /\/tests\// && $1 !~ /^fuzz\// {
        name = $1; sub(/^(\.\.\/)+/, "", name)
        for (k = 1; k <= n; ++k)
          if (index(name, want[k]) == 1) { lines += $8; missed += $9; break }
      }
      END { printf "%-24s %8d %8d %6.1f%%\n", t, lines, lines - missed, lines ? 100 * (lines - missed) / lines : 0 }'
  rm -rf "$work"
done
