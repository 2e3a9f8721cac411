#!/usr/bin/env bash
# Builds the libraries of the Windows cross build that Debian ships for Linux only, into a
# prefix outside the work tree: Boost's headers and Boost.Program_options from Debian's Boost
# source package, GoogleTest from the sources of libgtest-dev, PHAT's headers. Each part is
# rebuilt only when the Debian version it comes from or the cross compiler changes. The prefix
# is where cmake/mingw-w64-x86_64.cmake looks.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane/windows"
prefix="$cache/x86_64-w64-mingw32"
target=x86_64-w64-mingw32
compiler="$target-g++-posix"
jobs="${JOBS:-$(nproc)}"
mkdir -p "$prefix/include" "$prefix/lib" "$cache"
workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT

source_version() { dpkg-query -W -f='${source:Package}=${source:Version}' "$1"; }
compiler_version="$(dpkg-query -W -f='${Version}' "g++-mingw-w64-x86-64-posix")"
boost_package="$(dpkg-query -W -f='${Depends}' libboost-dev | sed 's/[ ,(].*//')"

# Runs `build` for part $1 unless its stamp already records $2.
build_once() {
  local part="$1" version="$2" build="$3"
  local stamp="$prefix/.built-$part"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
    echo "build-windows-deps: $part is cached ($version)"
    return
  fi
  echo "build-windows-deps: building $part ($version)"
  "$build"
  echo "$version" >"$stamp"
}

# apt-get with a private source list and private state, so the system's configuration stays
# as it is; the deb-src line is the archive the host's package came from.
private_apt() {
  apt-get -q -o Dir::Etc::sourcelist="$cache/apt/sources.list" -o Dir::Etc::sourceparts=- \
    -o Dir::State::Lists="$cache/apt/lists" -o Dir::Cache="$cache/apt/cache" \
    -o APT::Sandbox::User=root "$@"
}

fetch_boost_source() {
  local version archive
  version="$(dpkg-query -W -f='${Version}' "$boost_package")"
  archive="$(apt-cache madison "$boost_package" |
    awk -F' *[|] *' -v v="$version" '$2 == v { print $3; exit }')"
  if [ -z "$archive" ]; then
    echo "build-windows-deps: no archive lists $boost_package $version; run apt-get update" >&2
    exit 1
  fi
  read -r uri suite_component _ <<<"$archive"
  mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial"
  echo "deb-src $uri ${suite_component%%/*} ${suite_component#*/}" >"$cache/apt/sources.list"
  private_apt update >/dev/null
  private_apt source --download-only "$(source_version "$boost_package")" >/dev/null
}

build_boost() {
  mkdir -p "$workdir/source"
  (cd "$workdir/source" && fetch_boost_source)
  # The download was checked against the archive's signed index; the uploader's key is not
  # on the machine, so dpkg-source's own signature check only warns: keep it for failures.
  dpkg-source -q -x "$workdir"/source/*.dsc "$workdir/boost" >"$workdir/unpack.log" 2>&1 ||
    { cat "$workdir/unpack.log" >&2; exit 1; }
  # The source package keeps each library's headers in its own folder; together they are the
  # boost/ tree that the Linux package installs.
  rm -rf "$prefix/include/boost"
  local headers
  for headers in "$workdir"/boost/libs/{,numeric/}*/include/boost; do
    cp -r "$headers" "$prefix/include/"
  done
  mkdir -p "$workdir/objects"
  find "$workdir/boost/libs/program_options/src" -name '*.cpp' -print0 |
    xargs -0 -P "$jobs" -I{} sh -c '"$0" -std=c++17 -O2 -DBOOST_PROGRAM_OPTIONS_STATIC_LINK \
      -DBOOST_BIND_GLOBAL_PLACEHOLDERS -I"$1" -c "$2" -o "$3/$(basename "$2" .cpp).o"' \
      "$compiler" "$prefix/include" {} "$workdir/objects"
  rm -f "$prefix/lib/libboost_program_options.a"
  "$target-ar" rcs "$prefix/lib/libboost_program_options.a" "$workdir"/objects/*.o
}

build_googletest() {
  cmake -S /usr/src/googletest -B "$workdir/googletest" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    >/dev/null
  cmake --build "$workdir/googletest" -j "$jobs" >/dev/null
  cmake --install "$workdir/googletest" >/dev/null
}

copy_phat() {
  rm -rf "$prefix/include/phat"
  cp -r /usr/include/phat "$prefix/include/"
}

build_once boost "$(source_version "$boost_package") $compiler_version" build_boost
build_once googletest "$(source_version libgtest-dev) $compiler_version" build_googletest
build_once phat "$(source_version libphat-dev)" copy_phat
