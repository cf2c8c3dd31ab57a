#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a while, one after the other, on a
# copy of its corpus and prints libFuzzer's final line (cov: = edges).
#   fuzz/tools/long_run.sh BUILD_DIR WORK_DIR SECONDS [TARGET...]
# The grown corpora stay in WORK_DIR/<corpus> (for fuzz/tools/coverage.sh WORK_DIR).
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$1 work=$2 seconds=$3
shift 3
# target corpus dictionary
table=(
  "vehicle_file_fuzz vehicle_file vehicle_file.dict"
  "animation_log_fuzz animation_log -"
  "settings_profile_fuzz settings_profile settings_profile.dict"
  "plugin_server_fuzzer plugin_server -"
  "plugin_link_diff_fuzz plugin_link_diff -"
  "scene_file_fuzz scene_file -"
  "scene_world_fuzz scene_world -"
  "scene_edit_fuzz scene_edit -"
  "scene_library_fuzz scene_library scene_library.dict"
  "scenery_ground_fuzz scenery_ground vrml.dict"
  "road_course_fuzz road_course vrml.dict"
  "vrml_index_fuzz vrml_index vrml.dict"
  "world_guard_fuzz world_guard vrml.dict"
)
mkdir -p "$work"
for row in "${table[@]}"; do
  read -r target corpus dict <<<"$row"
  if [ $# -gt 0 ] && [[ ! " $* " =~ " $target " ]]; then continue; fi
  src=fuzz/corpus/$corpus
  [ "$corpus" = scene_world ] && src=fuzz/corpus/scene_file
  mkdir -p "$work/$corpus" "$work/artifacts/$target"
  cp -n "$src"/* "$work/$corpus"/ 2>/dev/null
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20
        -artifact_prefix="$work/artifacts/$target/")
  [ "$dict" != - ] && args+=(-dict="fuzz/dict/$dict")
  "$build/fuzz/$target" "${args[@]}" "$work/$corpus" >"$work/$target.log" 2>&1
  status=$?
  echo "$target exit=$status $(grep -a -E '#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$work/$target.log" | tail -1)"
done
