#!/usr/bin/env bash
# The programs' logs, as a support request would carry them: the GUI tests'
# own operator sessions run with QT_LOGGING_RULES, and what they log is
# checked. Runs inside a private network namespace (see tests/netns-run).
# usage: gui_logs_test.sh CONSOLE_TEST MODULE_DIALOGS_TEST WIZARD_TEST
set -uo pipefail
console_test="$1"
dialogs_test="$2"
wizard_test="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
export QT_QPA_PLATFORM=offscreen

# session RULES TEST FUNCTION: runs one test function (in a folder of its
# own) with the logging rules; its whole output goes to $work/log.
session() {
    local rules="$1" test="$2" function="$3"
    mkdir -p "$work/run" && rm -rf "${work:?}/run/"*
    (cd "$work/run" && QT_LOGGING_RULES="$rules" timeout 300 "$test" "$function") >"$work/log" 2>&1
}

# check NAME RULES TEST FUNCTION COUNT PATTERN [ABSENT...]: PATTERN (an
# extended regular expression) on exactly COUNT lines, or on at least one
# when COUNT is "some"; none of the ABSENT texts anywhere.
check() {
    local name="$1" rules="$2" test="$3" function="$4" count="$5" pattern="$6"
    shift 6
    session "$rules" "$test" "$function"
    local status=$? found ok=1
    found=$(grep -cE "$pattern" "$work/log")
    [[ $status -eq 0 ]] || ok=0
    if [[ "$count" == some ]]; then
        [[ $found -ge 1 ]] || ok=0
    else
        [[ $found -eq $count ]] || ok=0
    fi
    local absent
    for absent in "$@"; do
        grep -qF -- "$absent" "$work/log" && ok=0
    done
    if [[ $ok -eq 1 ]]; then
        echo "ok   $name"
    else
        echo "FAIL $name: status $status, $found lines match '$pattern' (want $count)"
        grep -vE '^(PASS|Totals|\*\*\*|Config)' "$work/log" | head -40
        fails=$((fails + 1))
    fi
}

link='read inputs at 127\.0\.0\.1:[0-9]+ failed: '
for row in "silent|time-out: no answer" "refuses|refused by the module \(NAK\)" \
    "bad checksum|bad checksum in the answer" \
    "closes at once|the module closed the connection without answering" \
    "echoes every request|unexpected answer"; do
    # The choice reads once; then five ticks fail before polling stops.
    check "console: ${row%%|*}" "kavrel.link=true" "$console_test" \
        "aModuleThatNeverAnswersLooksDeadAndStops:${row%%|*}" 6 "$link${row#*|}( \(.*\))?$"
done
check "console: polling stops" "kavrel.*=true" "$console_test" \
    "aModuleThatNeverAnswersLooksDeadAndStops:silent" 1 "polling stopped: 5 failed reads in a row"
check "console: off by default" "" "$console_test" \
    "aModuleThatNeverAnswersLooksDeadAndStops:refuses" 0 "failed:"
check "console: another category's rule" "ostrim.device=true" "$console_test" \
    "aModuleThatNeverAnswersLooksDeadAndStops:refuses" 0 "failed:"
check "console: a set the module refuses" "kavrel.link=true" "$console_test" \
    "switchingAnOutput" some "set outputs at 127\.0\.0\.1:[0-9]+ failed: refused by the module \(NAK\)$"

# Add, edit and removal each fail to save once.
check "dialogs: failed saves" "kavrel.list=true" "$dialogs_test" \
    "failedSaveLeavesTheListAsTheFileHoldsIt" 3 "cannot save settings/devices\.txt: Not a directory$"
check "dialogs: off by default" "" "$dialogs_test" \
    "failedSaveLeavesTheListAsTheFileHoldsIt" 0 "cannot save"

# The device refuses the stored password, then a wrong typed one; never a
# password in the log.
device='on 02:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2} failed: result '
check "wizard: refused network step" "ostrim.device=true" "$wizard_test" \
    "aRefusedPasswordCanBeTyped:a wrong password asks again" 2 "set network ${device}[1-9][0-9]*, error " \
    segreta sbagliata vexo
check "wizard: refused restart" "ostrim.*=true" "$wizard_test" \
    "refusedRestartAsksThenReportsTheDeviceError" 2 "restart ${device}1, error 5 x$" altra vexo
check "wizard: off by default" "" "$wizard_test" \
    "refusedRestartAsksThenReportsTheDeviceError" 0 "failed: result"

[[ $fails -eq 0 ]] || { echo "$fails failed"; exit 1; }
