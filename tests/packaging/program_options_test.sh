#!/usr/bin/env bash
# --help and --version of every program: both print to standard output and
# exit 0 at once. The GUIs run with no display at all, so a window they tried
# to open would end them with an error instead.
# usage: program_options_test.sh VERSION NAME=PATH...
set -uo pipefail
version="$1"
shift
failures=0
check() {
    local name="$1" what="$2" output="$3" status="$4" expected="$5"
    if [[ $status -ne 0 ]]; then
        echo "FAIL: $name $what: exit status $status"
        failures=$((failures + 1))
    elif ! grep -qE "$expected" <<<"$output"; then
        echo "FAIL: $name $what printed: $output"
        failures=$((failures + 1))
    fi
}
for pair in "$@"; do
    name="${pair%%=*}"
    path="${pair#*=}"
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$path" --version </dev/null 2>&1)
    check "$name" --version "$output" $? "^$name $version\$"
    for option in --help -h; do
        output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$path" "$option" </dev/null 2>&1)
        check "$name" "$option" "$output" $? "^usage: $name "
    done
done
[[ $failures -eq 0 ]] && echo "ok: $# programs"
exit $((failures > 0))
