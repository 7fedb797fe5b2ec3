#!/usr/bin/env bash
# Builds the Debian packages of BUILD_DIR into OUT_DIR, as scripts/package does.
# usage: build_packages.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$1"
out="$2"
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
ls -1 "$out"/*.deb "$out"/*.ddeb
