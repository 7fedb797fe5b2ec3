#!/usr/bin/env bash
# check_windows_dll.sh SOURCE_DIR BUILD_DIR
#
# Cross-builds the discovery library as a 32-bit Windows DLL and checks it
# without running it:
#  - a PE32 image for i386;
#  - its export table holds exactly the 16 decorated standard-call names
#    (underscore, name, @ and the argument bytes), each pointing at the
#    function of that name, and nothing else;
#  - it needs only system DLLs (the C++ and thread runtimes are linked in);
#  - a C program built against addp.h and the import library imports exactly
#    those 16 names from addp.dll.
# Exits 77 (skipped) when the mingw-w64 i686 cross compiler is missing.
set -euo pipefail

source_dir="$1"
build_dir="$2"
prefix=i686-w64-mingw32

for tool in $prefix-gcc-posix $prefix-g++-posix $prefix-objdump $prefix-nm $prefix-dlltool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool not found (Debian package g++-mingw-w64-i686-posix)"
        exit 77
    fi
done

# The names Windows programs import, with the bytes of arguments on 32 bits.
expected=$(sort <<'NAMES'
_ADDPOpen@4
_ADDPClose@4
_ADDPGetLastError@4
_ADDPGetLastErrorMessage@12
_ADDPStartSyncSearch@4
_ADDPStartSyncSearchEx@12
_ADDPStartAsyncSearchCallback@12
_ADDPStartAsyncSearchMessage@16
_ADDPStartAsyncSearchEvent@8
_ADDPGetSearchResultCount@4
_ADDPGetSearchResults@12
_ADDPStopSearch@4
_ADDPGetDeviceInfo@12
_ADDPRebootDevice@12
_ADDPSetNetwork@24
_ADDPSetDHCP@16
NAMES
)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

compare_names() { # what got
    local what="$1" got="$2"
    if [[ "$got" != "$expected" ]]; then
        fail "$what differ from the expected names:"
        diff <(echo "$expected") <(echo "$got") | sed 's/^/    /' >&2 || true
    fi
}

mkdir -p "$build_dir"
build_log="$build_dir/build-windows-dll.log"
if ! "$source_dir/scripts/build-windows-dll" "$build_dir" >"$build_log" 2>&1; then
    cat "$build_log" >&2
    echo "FAIL: the cross build failed" >&2
    exit 1
fi
dll=$(tail -n 1 "$build_log")
implib="$(dirname "$dll")/libaddp.dll.a"
echo "built $dll"

dump=$($prefix-objdump -p "$dll")

if ! grep -q 'file format pei-i386' <<<"$dump" || ! grep -q '(PE32)' <<<"$dump"; then
    fail "$dll is not a 32-bit i386 PE image"
fi

# Export table: the name table, and the address table with as many entries
# (an export by ordinal only would have an address but no name).
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
    sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')
names=$(awk '{ print $2 }' <<<"$exports" | sort)
compare_names "exported names" "$names"
addresses=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$dump" |
    sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] +base\[ *[0-9]*\] *\([0-9a-f]*\) Export RVA$/\1 \2/p')
if [[ $(grep -c . <<<"$addresses") -ne 16 ]]; then
    fail "the export address table has $(grep -c . <<<"$addresses") entries, not 16"
fi

# Each name points at the function of that name: export RVA + image base is
# the address of the symbol with the same decorated name.
image_base=$(sed -n 's/^ImageBase[[:space:]]*\([0-9a-f]*\)$/\1/p' <<<"$dump")
symbols=$($prefix-nm "$dll")
while read -r ordinal name; do
    [[ -n "$name" ]] || continue
    rva=$(awk -v o="$ordinal" '$1 == o { print $2 }' <<<"$addresses")
    symbol=$(awk -v n="$name" '$3 == n && $2 == "T" { print $1 }' <<<"$symbols")
    if [[ -z "$rva" || -z "$symbol" ]]; then
        fail "$name: no address ($rva) or no symbol ($symbol)"
    elif ((0x$image_base + 0x$rva != 0x$symbol)); then
        fail "$name is exported at RVA $rva, but the function is at $symbol (base $image_base)"
    fi
done <<<"$exports"

# Only system DLLs: the runtimes of the cross compiler are not on a user's machine.
dlls=$(sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' <<<"$dump" | tr '[:upper:]' '[:lower:]' | sort -u)
for imported in $dlls; do
    case "$imported" in
        kernel32.dll | user32.dll | ws2_32.dll | iphlpapi.dll | msvcrt.dll) ;;
        *) fail "$dll needs $imported" ;;
    esac
done

# A C program against the header and the import library.
client="$build_dir/windows_client.exe"
rm -f "$client"
if $prefix-gcc-posix -std=c11 -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Werror \
    -I"$source_dir/wizard/addp" "$source_dir/tests/addp/windows_client.c" \
    "$implib" -o "$client"; then
    imports=$($prefix-objdump -p "$client" |
        sed -n '/^[[:space:]]*DLL Name: addp.dll$/,/^$/p' |
        sed -n 's/^[[:space:]]*[0-9a-f]\{1,\}[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}\(_ADDP.*\)$/\1/p' |
        sort)
    compare_names "names the client imports from addp.dll" "$imports"
else
    fail "a C program against addp.h and $implib does not build"
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "$dll exports exactly the 16 decorated names; a C client imports them by those names"
