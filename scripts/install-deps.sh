#!/usr/bin/env bash
# Installs the Debian packages needed to build and test Corvane, only when some are missing.
set -euo pipefail

packages=(g++ cmake make libboost-program-options-dev libboost-dev libgtest-dev libphat-dev)
# The distributed road and its tests: a Dask cluster on loopback, driven from pytest.
packages+=(python3-numpy python3-pytest python3-dask python3-distributed)
# The Python module and its examples, for Debian's own interpreter /usr/bin/python3.
packages+=(python3-dev pybind11-dev python3-matplotlib)
# `pip install .` offline (setuptools drives the CMake build), tested in a fresh virtual
# environment; the Complex's networkx export, joblib sweeps and the example notebook.
packages+=(python3-venv python3-pip python3-setuptools python3-wheel python3-build)
packages+=(python3-networkx python3-joblib python3-nbclient python3-nbformat python3-ipykernel)
# Progress bars in Python (without tqdm the module draws plain lines).
packages+=(python3-tqdm)
if [ "${CORVANE_FUZZ_DEPS:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev libomp-14-dev)
fi
if [ "${CORVANE_BENCH_DEPS:-0}" = 1 ]; then
  packages+=(python3-scipy time ripser nodejs)
fi
# corvane-view: Node.js bundles its page script; the browser tests drive Chromium.
if [ "${CORVANE_VIEW_DEPS:-0}" = 1 ]; then
  packages+=(nodejs chromium)
fi
if [ "${CORVANE_WINDOWS_DEPS:-0}" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev)
fi

# The npm packages of a folder of the project, as pinned by its lockfile, whenever the lockfile
# is newer than what is installed: the viewer's (CORVANE_VIEW_DEPS=1) and the benchmark's meshes
# of known topology (CORVANE_BENCH_DEPS=1; bench/topology.py reads them from node_modules, they
# are never committed).
install_npm_packages() {
  local wanted=$1 folder
  [ "$wanted" = 1 ] || return 0
  folder="$(dirname "$0")/../$2"
  if [ ! -f "$folder/node_modules/.package-lock.json" ] ||
     [ "$folder/package-lock.json" -nt "$folder/node_modules/.package-lock.json" ]; then
    echo "install-deps: installing the npm packages of $2/"
    (cd "$folder" && npm ci --no-audit --no-fund)
  fi
}

# Debian has no Windows builds of these libraries: they are cross-built once into a cache.
build_windows_libraries() {
  [ "${CORVANE_WINDOWS_DEPS:-0}" = 1 ] || return 0
  bash "$(dirname "$0")/build-windows-deps.sh"
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all required packages are present"
  install_npm_packages "${CORVANE_VIEW_DEPS:-0}" viewer
  install_npm_packages "${CORVANE_BENCH_DEPS:-0}" bench/meshes
  build_windows_libraries
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
install_npm_packages "${CORVANE_VIEW_DEPS:-0}" viewer
install_npm_packages "${CORVANE_BENCH_DEPS:-0}" bench/meshes
build_windows_libraries
