# shellcheck shell=bash
# Sourced by the tests of the Windows DLLs and of the Windows bundle: the
# export list (addp/exports.txt) as each DLL must show it, the readers of the
# tables they check, and the callers they link.
# Needs source_dir set; counts failures in $failures.
: "${source_dir:?}"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expected_exports ARCH: the names the DLL exports, sorted: on 32 bits the
# decorated standard-call names (_ADDPOpen@4), on 64 bits the plain ones.
expected_exports() {
    awk -v arch="$1" '!/^[ \t]*(#|$)/ && $2 != "-" {
        if (arch == "i686") print "_" $1 "@" $2; else print $1
    }' "$source_dir/addp/exports.txt" | sort
}

# stdcall_functions: "SYMBOL=BYTES ..." of the 32-bit DLL, for stdcall_returns.awk.
stdcall_functions() {
    awk '!/^[ \t]*(#|$)/ && $2 != "-" { printf "_%s@%s=%s ", $1, $2, $2 }' \
        "$source_dir/addp/exports.txt"
}

# compare_names WHAT EXPECTED GOT
compare_names() {
    local what="$1" expected="$2" got="$3"
    if [[ "$got" != "$expected" ]]; then
        fail "$what differ from the expected names:"
        diff <(echo "$expected") <(echo "$got") | sed 's/^/    /' >&2 || true
    fi
}

# mingw_prefix ARCH
mingw_prefix() {
    echo "$1-w64-mingw32"
}

# export_names ARCH DLL: the names of the DLL's export table, sorted.
export_names() {
    "$(mingw_prefix "$1")-objdump" -p "$2" |
        sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort
}

# imported_names ARCH PROGRAM: what PROGRAM imports from addp.dll, sorted.
imported_names() {
    "$(mingw_prefix "$1")-objdump" -p "$2" |
        sed -n '/^[[:space:]]*DLL Name: addp.dll$/,/^$/p' |
        sed -n 's/^[[:space:]]*[0-9a-f]\{1,\}[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}\(_\{0,1\}ADDP.*\)$/\1/p' |
        sort
}

# check_pe_kind ARCH FILE: fails unless FILE is a PE32 image for i386 (i686) or a
# PE32+ image for x86-64 (x86_64).
check_pe_kind() {
    local arch="$1" file="$2" format kind dump
    case "$arch" in
        i686) format=pei-i386 kind=PE32 ;;
        *) format=pei-x86-64 kind=PE32+ ;;
    esac
    dump=$("$(mingw_prefix "$arch")-objdump" -p "$file" 2>&1) || true
    if ! grep -q "file format $format\$" <<<"$dump" || ! grep -qF "($kind)" <<<"$dump"; then
        fail "$file is not a $kind image ($format)"
    fi
}

# link_callers ARCH WORK_DIR LIBRARY...: links both callers against each
# import library and checks that each program imports from addp.dll exactly
# the names the DLL exports:
#   windows_client.c, built as MinGW builds it (gcc, addp.h), linked by GNU ld;
#   msvc_client.c, built as Microsoft's compiler builds it (clang for the
#   *-pc-windows-msvc target, addp.h's __stdcall declarations, no C runtime),
#   linked by lld-link, the linker that reads and writes what Microsoft's
#   does. On 32 bits lld-link asks for /SAFESEH unless told not to, and
#   dlltool's import libraries hold code with no safe-exception mark: they
#   are linked with /safeseh:no, addp.lib without it.
# Skips the second caller, saying so, when clang or lld-link is missing.
link_callers() {
    local arch="$1" work="$2"
    shift 2
    local prefix expected library base program target machine safeseh
    prefix=$(mingw_prefix "$arch")
    expected=$(expected_exports "$arch")
    case "$arch" in
        i686) target=i686-pc-windows-msvc machine=x86 ;;
        *) target=x86_64-pc-windows-msvc machine=x64 ;;
    esac
    mkdir -p "$work"
    local lld_link clang_ok=1
    lld_link=$(command -v lld-link || command -v lld-link-14 || true)
    if [[ -z "$lld_link" ]] || ! command -v clang >/dev/null 2>&1; then
        echo "skipped the MSVC-style caller on $arch: clang or lld-link not found (Debian packages clang, lld)"
        clang_ok=0
    elif ! clang --target="$target" -ffreestanding -std=c11 -Wall -Wextra -Wpedantic -Werror \
        -O1 -I"$source_dir/addp/include" -c "$source_dir/tests/addp/msvc_client.c" \
        -o "$work/msvc_client.obj"; then
        fail "$arch: msvc_client.c does not build for $target with addp.h"
        clang_ok=0
    fi

    for library in "$@"; do
        base=$(basename "$library")
        program="$work/windows_client-$base.exe"
        rm -f "$program"
        if "$prefix-gcc-posix" -std=c11 -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Werror \
            -I"$source_dir/addp/include" "$source_dir/tests/addp/windows_client.c" \
            "$library" -o "$program"; then
            compare_names "$arch: names windows_client.exe (MinGW) imports through $base" \
                "$expected" "$(imported_names "$arch" "$program")"
        else
            fail "$arch: a MinGW C program against addp.h and $base does not link"
        fi

        [[ $clang_ok -eq 1 ]] || continue
        program="$work/msvc_client-$base.exe"
        rm -f "$program"
        safeseh=()
        if [[ "$machine" == x86 && "$base" == *.dll.a ]]; then
            safeseh=(/safeseh:no)
        fi
        if "$lld_link" /nologo /machine:$machine /subsystem:console /nodefaultlib \
            /entry:msvcClientEntry "${safeseh[@]}" /out:"$program" \
            "$work/msvc_client.obj" "$library"; then
            compare_names "$arch: names msvc_client.exe (lld-link) imports through $base" \
                "$expected" "$(imported_names "$arch" "$program")"
        else
            fail "$arch: a program built as by Microsoft's compiler does not link against $base"
        fi
    done
}
