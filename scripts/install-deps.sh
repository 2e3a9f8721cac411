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

# The viewer's npm packages, as pinned by its lockfile, whenever the lockfile is newer than
# what is installed.
install_viewer_packages() {
  [ "${CORVANE_VIEW_DEPS:-0}" = 1 ] || return 0
  local viewer
  viewer="$(dirname "$0")/../viewer"
  if [ ! -f "$viewer/node_modules/.package-lock.json" ] ||
     [ "$viewer/package-lock.json" -nt "$viewer/node_modules/.package-lock.json" ]; then
    echo "install-deps: installing the npm packages of viewer/"
    (cd "$viewer" && npm ci --no-audit --no-fund)
  fi
}

# The benchmark's meshes of known topology (bench/topology.py reads them from node_modules;
# they are never committed), as pinned by bench/meshes/package-lock.json.
install_mesh_packages() {
  [ "${CORVANE_BENCH_DEPS:-0}" = 1 ] || return 0
  local meshes
  meshes="$(dirname "$0")/../bench/meshes"
  if [ ! -f "$meshes/node_modules/.package-lock.json" ] ||
     [ "$meshes/package-lock.json" -nt "$meshes/node_modules/.package-lock.json" ]; then
    echo "install-deps: installing the npm packages of bench/meshes/"
    (cd "$meshes" && npm ci --no-audit --no-fund)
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
  install_viewer_packages
  install_mesh_packages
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
install_viewer_packages
install_mesh_packages
build_windows_libraries
