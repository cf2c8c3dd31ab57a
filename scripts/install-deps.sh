#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs; only those not yet installed.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake ninja-build pkg-config git clang clang-format
  libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # cores
  libxml2-dev
  # compressed worlds (view)
  zlib1g-dev
  # desktop programs
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-declarative-dev
  libgl-dev libgl1-mesa-dri libglu1-mesa-dev
  libcoin-dev libsimage-dev
  libsdl2-dev
  # MATLAB/Octave functions
  octave octave-dev
  # regenerating the pictures of the scene object library (data/library/tools)
  python3-pil
  # running GUI tests without a screen
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
