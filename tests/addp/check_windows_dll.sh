#!/usr/bin/env bash
# check_windows_dll.sh SOURCE_DIR BUILD_DIR
#
# Cross-builds the discovery library as the 32-bit and the 64-bit Windows DLL
# and checks each without running it (no 32-bit code runs here):
#  - a PE32 image for i386, or a PE32+ image for x86-64;
#  - its export table holds exactly the functions of addp/exports.txt that
#    Windows has, and nothing else, each pointing at the function of that
#    name: on 32 bits the decorated standard-call names (underscore, name, @
#    and the argument bytes), on 64 bits (one calling convention, no
#    decoration) the plain names;
#  - on 32 bits, every way out of each exported function removes the bytes
#    its name promises (stdcall_returns.awk over objdump -d);
#  - it needs only system DLLs (the C++ and thread runtimes are linked in);
#  - a MinGW C program and one built as Microsoft's compiler builds it, each
#    linked against the dlltool import library (libaddp.dll.a) and against
#    addp.lib, import exactly those names from addp.dll.
# wine_api_test.sh runs the 64-bit DLL. A DLL whose cross compiler is missing
# is left out; exits 77 (skipped) when both are.
set -euo pipefail

source_dir="$1"
build_dir="$2"
# shellcheck source=tests/addp/windows_exports.sh
source "$source_dir/tests/addp/windows_exports.sh"

# check_dll ARCH
check_dll() {
    local arch="$1"
    local prefix dir expected count
    prefix=$(mingw_prefix "$arch")
    dir="$build_dir/$arch"
    expected=$(expected_exports "$arch")
    count=$(grep -c . <<<"$expected")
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
    local dll out dump
    dll=$(tail -n 1 "$build_log")
    out=$(dirname "$dll")
    echo "built $dll"
    check_pe_kind "$arch" "$dll"
    dump=$("$prefix-objdump" -p "$dll")

    # Export table: the name table, and the address table with as many
    # entries (an export by ordinal only would have an address but no name).
    local exports addresses
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')
    compare_names "$arch: exported names" "$expected" "$(export_names "$arch" "$dll")"
    addresses=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] +base\[ *[0-9]*\] *\([0-9a-f]*\) Export RVA$/\1 \2/p')
    if [[ $(grep -c . <<<"$addresses") -ne $count ]]; then
        fail "$arch: the export address table has $(grep -c . <<<"$addresses") entries, not $count"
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

    # Standard call: each function removes its own arguments, as many bytes
    # as its decoration names, on every way out.
    if [[ "$arch" == i686 ]]; then
        if ! "$prefix-objdump" -d --no-show-raw-insn "$dll" |
            awk -v functions="$(stdcall_functions)" -f "$source_dir/tests/addp/stdcall_returns.awk"; then
            fail "$arch: a function does not remove the bytes its name promises"
        fi
    fi

    # Only system DLLs: the runtimes of the cross compiler are not on a user's machine.
    local dlls imported
    dlls=$(sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' <<<"$dump" | tr '[:upper:]' '[:lower:]' | sort -u)
    for imported in $dlls; do
        case "$imported" in
            kernel32.dll | user32.dll | ws2_32.dll | iphlpapi.dll | msvcrt.dll) ;;
            *) fail "$arch: $dll needs $imported" ;;
        esac
    done

    # Callers as MinGW and as Microsoft's tools build them, through each
    # import library the build makes.
    local libraries=("$out/libaddp.dll.a")
    if [[ -f "$out/addp.lib" ]]; then
        libraries+=("$out/addp.lib")
    else
        echo "skipped addp.lib on $arch: not built (lld-link not found; Debian package lld)"
    fi
    link_callers "$arch" "$dir/callers" "${libraries[@]}"
    return 0
}

checked=0
if check_dll i686; then
    checked=$((checked + 1))
fi
if check_dll x86_64; then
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
echo "each DLL built exports exactly the functions of addp/exports.txt (decorated on 32 bits," \
     "plain on 64), every 32-bit one removes its arguments as its name says, and callers built" \
     "by MinGW and as by Microsoft's tools import them by those names"
