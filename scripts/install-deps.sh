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
  # the Python package (python/): tests, data frames and plots
  python3-pytest python3-numpy python3-pandas python3-matplotlib python3-setuptools python3-pip
  # the compiled Python module over the cores (zavo.core)
  pybind11-dev python3-pybind11
  # videos of replays
  ffmpeg
  # reading FMUs (zip)
  libzip-dev
  # running GUI tests without a screen
  xvfb xauth
  # studies: progress bars and a one-node Slurm for the Slurm engine's tests
  python3-tqdm slurm-wlm munge
  # install checks: manual pages, the Debian package, desktop entries
  python3 man-db file dpkg-dev lintian desktop-file-utils libxml2-utils
  qt6-qpa-plugins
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
