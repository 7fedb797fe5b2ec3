#!/usr/bin/env bash
# windows_bundle_test.sh SOURCE_DIR BUILD_DIR DLL_BUILD_DIR
#
# scripts/package-windows as its user runs it: the bundle it makes is opened
# and checked file by file: exactly the files it should hold; each DLL the
# right kind with exactly the export list's names; each addp.def listing
# them; each import library linking the MinGW caller and the caller built as
# Microsoft's compiler builds it, which then import those names; addp.h as
# in the sources; README.txt and LICENSE.txt with Windows line ends, the
# licence with the notices of what is linked in; kavrelctl.exe and
# addpctl.exe in x64/, 64-bit programs that need only Windows' own DLLs,
# named in the README. A further 64-bit program given with --exe lands in
# x64/ and in the README; programs it must not take are
# refused before anything is built. The DLLs are built in DLL_BUILD_DIR/i686
# and DLL_BUILD_DIR/x86_64, where addp_windows_dll_test builds them too, the
# tools in DLL_BUILD_DIR/tools, kept for the next run.
# Exits 77 (skipped) without the cross compilers or lld-link.
set -euo pipefail

source_dir="$1"
build_dir="$2"
dll_build_dir="$3"
# shellcheck source=tests/addp/windows_exports.sh
source "$source_dir/tests/addp/windows_exports.sh"
package="$source_dir/scripts/package-windows"

for tool in i686-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc-posix lld-link; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool not found (Debian packages g++-mingw-w64-i686-posix," \
             "g++-mingw-w64-x86-64-posix, lld)"
        exit 77
    fi
done

rm -rf "$build_dir"
mkdir -p "$build_dir/programs"
version=$(sed -n '/^project(/,/)/s/^[[:space:]]*VERSION[[:space:]]\{1,\}\([0-9][0-9.]*\).*$/\1/p' \
    "$source_dir/CMakeLists.txt")

# run_package ZIP [ARGUMENT...]: scripts/package-windows on the shared DLL
# builds; sets status and output.
run_package() {
    local zip="$1"
    shift
    status=0
    output=$("$package" --x86-build "$dll_build_dir/i686" --x64-build "$dll_build_dir/x86_64" \
        --tools-build "$dll_build_dir/tools" "$@" "$zip" 2>&1) || status=$?
}

# open_zip ZIP DIR: the zip's listing, sorted, and its files unpacked in DIR.
open_zip() {
    local zip="$1" dir="$2"
    mkdir -p "$dir"
    (cd "$dir" && cmake -E tar xf "$zip")
    cmake -E tar tf "$zip" | LC_ALL=C sort
}

check_crlf() { # FILE
    if grep -qv $'\r$' "$1"; then
        fail "$(basename "$1"): a line without Windows' CR LF end"
    fi
}

# ---- The bundle without programs --------------------------------------------
plain_zip="$build_dir/plain.zip"
run_package "$plain_zip"
if [[ $status -ne 0 ]]; then
    echo "$output" >&2
    fail "scripts/package-windows failed with status $status"
    exit 1
fi
[[ "$(tail -n 1 <<<"$output")" == "$plain_zip" ]] ||
    fail "scripts/package-windows did not end by naming $plain_zip: $(tail -n 1 <<<"$output")"

unpacked="$build_dir/plain"
listing=$(open_zip "$plain_zip" "$unpacked")
per_arch=(addp.def addp.dll addp.lib libaddp.dll.a)
expected_listing=$( {
    printf '%s\n' LICENSE.txt README.txt addp.h x64/addpctl.exe x64/kavrelctl.exe
    for folder in x64 x86; do
        printf "%s\n" "${per_arch[@]/#/$folder/}"
    done
} | LC_ALL=C sort)
compare_names "the files of the zip" "$expected_listing" "$listing"

for arch in i686 x86_64; do
    case "$arch" in
        i686) folder=x86 ;;
        *) folder=x64 ;;
    esac
    dir="$unpacked/$folder"
    expected=$(expected_exports "$arch")
    [[ -f "$dir/addp.dll" ]] || continue
    check_pe_kind "$arch" "$dir/addp.dll"
    compare_names "$folder/addp.dll: exported names" "$expected" "$(export_names "$arch" "$dir/addp.dll")"
    compare_names "$folder/addp.def: listed names" "$expected" \
        "$(sed -n '/^EXPORTS$/,$s/^[[:space:]]\{1,\}\([^[:space:];]\{1,\}\)[[:space:]]*$/\1/p' \
            "$dir/addp.def" | sort)"
    grep -qx 'LIBRARY addp.dll' "$dir/addp.def" || fail "$folder/addp.def does not name addp.dll"
    link_callers "$arch" "$build_dir/callers-$folder" "$dir/addp.lib" "$dir/libaddp.dll.a"
done

# The tools: 64-bit programs importing nothing but Windows' own DLLs.
for tool in kavrelctl addpctl; do
    program="$unpacked/x64/$tool.exe"
    [[ -f "$program" ]] || continue
    x86_64-w64-mingw32-objdump -f "$program" | grep -q 'file format pei-x86-64$' ||
        fail "x64/$tool.exe is not a 64-bit Windows program"
    others=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
        grep -viE '^(kernel32|user32|shell32|ws2_32|iphlpapi|msvcrt)\.dll$' || true)
    [[ -z "$others" ]] || fail "x64/$tool.exe needs DLLs beyond Windows' own: $others"
    grep -qF "x64\\$tool.exe" "$unpacked/README.txt" || fail "README.txt does not name x64\\$tool.exe"
done

cmp -s "$unpacked/addp.h" "$source_dir/addp/include/addp.h" ||
    fail "addp.h in the zip differs from addp/include/addp.h"
for text in README.txt LICENSE.txt; do
    check_crlf "$unpacked/$text"
done
grep -qF "Kavrel Ostrim $version for Windows" "$unpacked/README.txt" ||
    fail "README.txt does not name version $version"
# The project's licence, then a notice for each runtime part in the DLL.
for notice in "All rights reserved." "GCC RUNTIME LIBRARY EXCEPTION" "libgcc and libstdc++" \
    "winpthreads" "Copyright (c) 2011-2016 mingw-w64 project" "Lockless Inc." \
    "Copyright (c) 2009-2016 the mingw-w64 project"; do
    grep -qF "$notice" "$unpacked/LICENSE.txt" || fail "LICENSE.txt lacks '$notice'"
done

# ---- Programs -----------------------------------------------------------------
# Two stand-ins for the command-line tools: the C client built for each.
for arch in x86_64 i686; do
    "$arch-w64-mingw32-gcc-posix" -I"$source_dir/addp/include" "$source_dir/tests/addp/windows_client.c" \
        "$dll_build_dir/$arch/addp/libaddp.dll.a" -o "$build_dir/programs/client-$arch.exe"
done
cp "$build_dir/programs/client-x86_64.exe" "$build_dir/programs/addp.dll"
cp "$build_dir/programs/client-x86_64.exe" "$build_dir/programs/client"
cp "$build_dir/programs/client-x86_64.exe" "$build_dir/programs/kavrelctl.exe"

tool_zip="$build_dir/with-program.zip"
run_package "$tool_zip" --exe "$build_dir/programs/client-x86_64.exe"
if [[ $status -ne 0 ]]; then
    echo "$output" >&2
    fail "scripts/package-windows --exe failed with status $status"
else
    listing=$(open_zip "$tool_zip" "$build_dir/with-program")
    compare_names "the files of the zip with a program" \
        "$(printf '%s\nx64/client-x86_64.exe\n' "$expected_listing" | LC_ALL=C sort)" "$listing"
    cmp -s "$build_dir/with-program/x64/client-x86_64.exe" "$build_dir/programs/client-x86_64.exe" ||
        fail "x64/client-x86_64.exe differs from the program given"
    grep -qF 'x64\client-x86_64.exe' "$build_dir/with-program/README.txt" ||
        fail "README.txt does not name x64\\client-x86_64.exe"
fi

# Refused before anything is built, with status 2 and no zip.
# program                  what the refusal says
refusals=$(cat <<'CASES'
client-i686.exe            not a 64-bit Windows program
client                     a Windows program's name ends in .exe
addp.dll                   a Windows program's name ends in .exe
missing.exe                no such file
CASES
)
while read -r program reason; do
    refused_zip="$build_dir/refused.zip"
    run_package "$refused_zip" --exe "$build_dir/programs/$program"
    if [[ $status -ne 2 || "$output" != *"$reason"* || -e "$refused_zip" || "$output" == *"== building"* ]]; then
        fail "--exe $program: wanted status 2 saying '$reason' before building, got $status: $output"
    fi
done <<<"$refusals"
# A program under a name the bundle's own tool has.
run_package "$build_dir/refused.zip" --exe "$build_dir/programs/kavrelctl.exe"
if [[ $status -ne 2 || "$output" != *"x64/kavrelctl.exe is there already"* ]]; then
    fail "a program named kavrelctl.exe: wanted status 2, got $status: $output"
fi
# The same program twice.
run_package "$build_dir/refused.zip" --exe "$build_dir/programs/client-x86_64.exe" \
    --exe "$build_dir/programs/client-x86_64.exe"
if [[ $status -ne 2 || "$output" != *"x64/client-x86_64.exe is there already"* ]]; then
    fail "the same program twice: wanted status 2, got $status: $output"
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the bundle holds exactly its files; its DLLs export the list's names, its import libraries" \
     "link both callers, its tools need only Windows' DLLs, its texts are Windows text; programs" \
     "are taken or refused as they should be"
