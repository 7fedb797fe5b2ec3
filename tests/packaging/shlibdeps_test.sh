#!/usr/bin/env bash
# A third-party program as the archive builds it: the library packages are
# unpacked as they would be installed, a plain C program is built against them
# with pkg-config (shared and static), and dpkg-shlibdeps gives the shared one
# its dependency on libaddp1 from the package's shlibs file.
# usage: shlibdeps_test.sh PACKAGE_DIR SOURCE_DIR LIBDIR VERSION
set -euo pipefail
debs="$1"
src="$2"
libdir="$3"
version="$4"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

tree="$work/root"
for package in libaddp1 libaddp-dev; do
    dpkg-deb -x "$debs/${package}_${version}_"*.deb "$tree"
done
dpkg-deb -e "$debs/libaddp1_${version}_"*.deb "$tree/DEBIAN"
[[ -e "$tree/usr/$libdir/libaddp.so.1" ]] || fail "libaddp.so.1 is not in /usr/$libdir"

echo "== symbols"
# The symbols file names every function the library exports, and no other.
exported=$(nm -D --defined-only "$tree/usr/$libdir/libaddp.so.1" | awk '$2 == "T" { print $3 }' | sort)
listed=$(sed -n 's/^ \([A-Za-z_0-9]*\)@Base .*/\1/p' "$tree/DEBIAN/symbols" | sort)
if [[ "$exported" != "$listed" ]]; then
    diff <(echo "$exported") <(echo "$listed")
    fail "DEBIAN/symbols differs from the exports (<) of libaddp.so.1"
fi

echo "== pkg-config"
export PKG_CONFIG_LIBDIR="$tree/usr/$libdir/pkgconfig"
# /usr/include and the multiarch directory are the compiler's own: nothing
# but the library is left to name.
flags=$(pkg-config --cflags --libs addp | xargs)
echo "pkg-config --cflags --libs addp: $flags"
[[ "$flags" == "-laddp" ]] || fail "expected plain '-laddp'"
static=$(pkg-config --static --libs addp | xargs)
echo "pkg-config --static --libs addp: $static"

# The unpacked tree stands where /usr would be.
where=(-I"$tree/usr/include" -L"$tree/usr/$libdir")
mkdir -p "$work/debian/thirdparty/usr/bin"
program="$work/debian/thirdparty/usr/bin/uses_addp"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror "$src/tests/packaging/uses_addp.c" "${where[@]}" $flags -o "$program"
LD_LIBRARY_PATH="$tree/usr/$libdir" "$program"

echo "== static"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror -static "$src/tests/packaging/uses_addp.c" "${where[@]}" $static \
    -o "$work/uses_addp_static"
if readelf -d "$work/uses_addp_static" | grep -q 'NEEDED'; then
    fail "the static program still needs shared libraries"
fi
"$work/uses_addp_static"

echo "== dpkg-shlibdeps"
printf 'Source: thirdparty\n\nPackage: thirdparty\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -S"$tree" debian/thirdparty/usr/bin/uses_addp)
echo "$depends"
[[ "$depends" =~ libaddp1\ \(\>=\ ${version//./\\.}\) ]] || fail "no dependency on libaddp1 (>= $version)"
