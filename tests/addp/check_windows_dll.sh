#!/usr/bin/env bash
# check_windows_dll.sh SOURCE_DIR BUILD_DIR
#
# Cross-builds the discovery library as the 32-bit and the 64-bit Windows DLL
# and checks each without running it:
#  - a PE32 image for i386, or a PE32+ image for x86-64;
#  - its export table holds exactly the 16 names and nothing else, each
#    pointing at the function of that name: on 32 bits the decorated
#    standard-call names (underscore, name, @ and the argument bytes), on 64
#    bits (one calling convention, no decoration) the plain names;
#  - it needs only system DLLs (the C++ and thread runtimes are linked in);
#  - a C program built against addp.h and the import library imports exactly
#    those 16 names from addp.dll.
# wine_api_test.sh runs the 64-bit DLL. A DLL whose cross compiler is missing
# is left out; exits 77 (skipped) when both are.
set -euo pipefail

source_dir="$1"
build_dir="$2"

# The names Windows programs import, with the bytes of arguments on 32 bits.
decorated=$(sort <<'NAMES'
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
plain=$(sed 's/^_//; s/@[0-9]*$//' <<<"$decorated" | sort)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

compare_names() { # what expected got
    local what="$1" expected="$2" got="$3"
    if [[ "$got" != "$expected" ]]; then
        fail "$what differ from the expected names:"
        diff <(echo "$expected") <(echo "$got") | sed 's/^/    /' >&2 || true
    fi
}

# check_dll ARCH FORMAT PE_KIND EXPECTED_NAMES
check_dll() {
    local arch="$1" format="$2" kind="$3" expected="$4"
    local prefix="$arch-w64-mingw32" dir="$build_dir/$arch"
    local tool
    for tool in "$prefix-gcc-posix" "$prefix-g++-posix" "$prefix-objdump" "$prefix-nm" "$prefix-dlltool"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped the $arch DLL: $tool not found"
            return 1
        fi
    done

    mkdir -p "$dir"
    local build_log="$dir/build-windows-dll.log"
    if ! "$source_dir/scripts/build-windows-dll" --arch "$arch" "$dir" >"$build_log" 2>&1; then
        cat "$build_log" >&2
        fail "the $arch cross build failed"
        return 0
    fi
    local dll implib dump
    dll=$(tail -n 1 "$build_log")
    implib="$(dirname "$dll")/libaddp.dll.a"
    echo "built $dll"
    dump=$("$prefix-objdump" -p "$dll")

    if ! grep -q "file format $format\$" <<<"$dump" || ! grep -qF "($kind)" <<<"$dump"; then
        fail "$dll is not a $kind image ($format)"
    fi

    # Export table: the name table, and the address table with as many
    # entries (an export by ordinal only would have an address but no name).
    local exports names addresses
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')
    names=$(awk '{ print $2 }' <<<"$exports" | sort)
    compare_names "$arch: exported names" "$expected" "$names"
    addresses=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] +base\[ *[0-9]*\] *\([0-9a-f]*\) Export RVA$/\1 \2/p')
    if [[ $(grep -c . <<<"$addresses") -ne 16 ]]; then
        fail "$arch: the export address table has $(grep -c . <<<"$addresses") entries, not 16"
    fi

    # Each name points at the function of that name: export RVA + image base
    # is the address of the symbol with the same (decorated) name.
    local image_base symbols ordinal name rva symbol
    image_base=$(sed -n 's/^ImageBase[[:space:]]*\([0-9a-f]*\)$/\1/p' <<<"$dump")
    symbols=$("$prefix-nm" "$dll")
    while read -r ordinal name; do
        [[ -n "$name" ]] || continue
        rva=$(awk -v o="$ordinal" '$1 == o { print $2 }' <<<"$addresses")
        symbol=$(awk -v n="$name" '$3 == n && $2 == "T" { print $1 }' <<<"$symbols")
        if [[ -z "$rva" || -z "$symbol" ]]; then
            fail "$arch: $name: no address ($rva) or no symbol ($symbol)"
        elif ((0x$image_base + 0x$rva != 0x$symbol)); then
            fail "$arch: $name is exported at RVA $rva, but the function is at $symbol (base $image_base)"
        fi
    done <<<"$exports"

    # Only system DLLs: the runtimes of the cross compiler are not on a user's machine.
    local dlls imported
    dlls=$(sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' <<<"$dump" | tr '[:upper:]' '[:lower:]' | sort -u)
    for imported in $dlls; do
        case "$imported" in
            kernel32.dll | user32.dll | ws2_32.dll | iphlpapi.dll | msvcrt.dll) ;;
            *) fail "$arch: $dll needs $imported" ;;
        esac
    done

    # A C program against the header and the import library.
    local client="$dir/windows_client.exe" imports
    rm -f "$client"
    if "$prefix-gcc-posix" -std=c11 -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Werror \
        -I"$source_dir/addp/include" "$source_dir/tests/addp/windows_client.c" \
        "$implib" -o "$client"; then
        imports=$("$prefix-objdump" -p "$client" |
            sed -n '/^[[:space:]]*DLL Name: addp.dll$/,/^$/p' |
            sed -n 's/^[[:space:]]*[0-9a-f]\{1,\}[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}\(_\{0,1\}ADDP.*\)$/\1/p' |
            sort)
        compare_names "$arch: names the client imports from addp.dll" "$expected" "$imports"
    else
        fail "$arch: a C program against addp.h and $implib does not build"
    fi
    return 0
}

checked=0
if check_dll i686 pei-i386 PE32 "$decorated"; then
    checked=$((checked + 1))
fi
if check_dll x86_64 pei-x86-64 PE32+ "$plain"; then
    checked=$((checked + 1))
fi
if [[ $checked -eq 0 ]]; then
    echo "SKIP: no mingw-w64 cross compiler (Debian packages g++-mingw-w64-i686-posix," \
         "g++-mingw-w64-x86-64-posix)"
    exit 77
fi
if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "each DLL built exports exactly the 16 names (decorated on 32 bits, plain on 64);" \
     "a C client imports them by those names"
