#!/usr/bin/env bash
# The development package as another program meets it: the library and
# development components are installed into a fresh prefix, then a plain C
# program is built against them with pkg-config and with find_package, and run.
# usage: dev_package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
src="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

for component in libaddp libaddp-dev; do
    cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
libdir=$(dirname "$(find "$prefix" -name 'libaddp.so.1' | head -n 1)")
export LD_LIBRARY_PATH="$libdir"

echo "== pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs addp | xargs)
echo "pkg-config --cflags --libs addp: $flags"
# Plain paths, as a build log should show them.
if [[ "$flags" != "-I$prefix/include -L$libdir -laddp" ]]; then
    echo "FAIL: expected -I$prefix/include -L$libdir -laddp"
    exit 1
fi
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror -pedantic "$src/tests/packaging/uses_addp.c" $flags -o "$prefix/uses_addp"
"$prefix/uses_addp"

echo "== find_package"
mkdir -p "$prefix/project"
cat >"$prefix/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(uses_addp C)
find_package(addp 0.1 CONFIG REQUIRED)
add_executable(uses_addp "$src/tests/packaging/uses_addp.c")
target_link_libraries(uses_addp PRIVATE addp::addp)
CMAKE
cmake -S "$prefix/project" -B "$prefix/project/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_STANDARD=11 >/dev/null
cmake --build "$prefix/project/build" >/dev/null
"$prefix/project/build/uses_addp"
