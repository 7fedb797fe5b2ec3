#!/usr/bin/env bash
# stdcall_returns_test.sh SOURCE_DIR BUILD_DIR
#
# The check that each exported function of the 32-bit DLL removes its own
# arguments (stdcall_returns.awk) finds what it must: a 32-bit DLL of
# functions whose ways out are known (stdcall_returns_fixture.s) is checked
# function by function, and each verdict and its reason are compared with
# the table below. Exits 77 (skipped) without the i686 cross compiler.
set -euo pipefail

source_dir="$1"
build_dir="$2"
prefix=i686-w64-mingw32
for tool in "$prefix-gcc-posix" "$prefix-objdump"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool not found (Debian package g++-mingw-w64-i686-posix)"
        exit 77
    fi
done

mkdir -p "$build_dir"
dll="$build_dir/stdcall_returns_fixture.dll"
"$prefix-gcc-posix" -nostdlib -shared -o "$dll" "$source_dir/tests/addp/stdcall_returns_fixture.s"
disassembly="$build_dir/stdcall_returns_fixture.txt"
"$prefix-objdump" -d --no-show-raw-insn "$dll" >"$disassembly"

# symbol                  bytes  verdict  what the report must say
cases=$(cat <<'CASES'
_twoReturns@8             8      ok       2 ret, each pops 8 bytes
_callsCdecl@4             4      ok       1 ret, each pops 4 bytes (_callsCdecl@4)
_tailJumpRight@4          4      ok       (_tailJumpRight@4, _pops4@4)
_pingPong@8               8      ok       (_pingPong@8, _pongPing@8)
_callerCleans@4           4      FAIL     in _callerCleans@4: ret pops 0 bytes, not 4
_oneWrongReturn@12        12     FAIL     in _oneWrongReturn@12: ret pops 8 bytes, not 12
_pops4@4                  8      FAIL     in _pops4@4: ret pops 4 bytes, not 8
_tailJumpWrong@8          8      FAIL     in _pops4@4: ret pops 4 bytes, not 8
_jumpsToColdPart@4        4      FAIL     in _jumpsToColdPart@4.cold: ret pops 0 bytes, not 4
_landingPad@4             4      FAIL     in _landingPad@4.cold: ret pops 8 bytes, not 4
_jumpsThroughRegister@4   4      FAIL     jmp *%eax: a jump that cannot be followed
_neverReturns@4           4      FAIL     no ret anywhere in _neverReturns@4
_notThere@4               4      FAIL     _notThere@4: no such function in the image
CASES
)

failures=0
while read -r symbol bytes verdict expected; do
    status=0
    report=$(awk -v functions="$symbol=$bytes" -f "$source_dir/tests/addp/stdcall_returns.awk" \
        "$disassembly") || status=$?
    case "$verdict" in
        ok) want_status=0 ;;
        *) want_status=1 ;;
    esac
    if [[ $status -ne $want_status || "$report" != "$verdict $symbol"* || "$report" != *"$expected"* ]]; then
        echo "FAIL: $symbol as $bytes bytes: wanted $verdict (exit $want_status) saying '$expected'," \
             "got exit $status:" >&2
        echo "    ${report//$'\n'/$'\n'    }" >&2
        failures=$((failures + 1))
    else
        echo "$report"
    fi
done <<<"$cases"

# Several functions at once: one wrong makes the whole check fail.
status=0
awk -v functions="_twoReturns@8=8 _callerCleans@4=4 _pops4@4=4" \
    -f "$source_dir/tests/addp/stdcall_returns.awk" "$disassembly" >/dev/null || status=$?
if [[ $status -ne 1 ]]; then
    echo "FAIL: one wrong function among three: exit $status, not 1" >&2
    failures=$((failures + 1))
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
echo "the check found every wrong way out and passed every right one"
