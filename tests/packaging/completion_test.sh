#!/usr/bin/env bash
# The bash completions of kavrelctl and addpctl, driven as bash drives them:
# the words typed so far, the cursor in the last one. Skipped (77) without the
# bash-completion package, whose helpers they use.
# usage: completion_test.sh COMPLETION_DIR
set -uo pipefail
dir="$1"
if [[ ! -r /usr/share/bash-completion/bash_completion ]]; then
    echo "bash-completion is not installed"
    exit 77
fi
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1091
source "$dir/kavrelctl"
# shellcheck disable=SC1091
source "$dir/addpctl"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/devices.txt" "$work/password" "$work/plan.csv"
cd "$work" || exit 1

# complete LINE: the sorted completions bash offers with the cursor at the end
# of LINE (a line ending in a space completes a new, empty word).
complete_line() {
    local line="$1"
    read -r -a COMP_WORDS <<<"$line"
    [[ "$line" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$line"
    COMP_POINT=${#line}
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

failures=0
# line | completions expected
while IFS='|' read -r line expected; do
    [[ -z "$line" ]] && continue
    got=$(complete_line "$line")
    if [[ "$got" != "$expected" ]]; then
        echo "FAIL: '$line' completed to '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
done <<'CASES'
kavrelctl |inputs list outputs set watch
kavrelctl s|set
kavrelctl --|--help --json --list --version
kavrelctl --list |devices.txt password plan.csv
kavrelctl --list dev|devices.txt
kavrelctl --list devices.txt l|list
kavrelctl watch 192.0.2.1 2101 --|--help --json --keep-going --period --version
kavrelctl watch 192.0.2.1 2101 --period |
kavrelctl set 192.0.2.1 2101 |
addpctl |apply discover info reboot set-dhcp set-network
addpctl set-|set-dhcp set-network
addpctl --password-file |devices.txt password plan.csv
addpctl --password-file password r|reboot
addpctl --magic 44494749 d|discover
addpctl set-dhcp 02:00:00:00:00:01 |off on
addpctl set-dhcp 02:00:00:00:00:01 o|off on
addpctl set-dhcp |
addpctl discover --|--csv --help --json --magic --password-file --quiet-ms --timeout-ms --version
addpctl apply |plan.csv
addpctl apply --|--dry-run --force --help --jobs --json --magic --no-reboot --password-file --quiet-ms --timeout-ms --version
addpctl --dry-run a|apply
addpctl reboot --|--help --magic --password-file --version
addpctl --timeout-ms |
CASES
[[ $failures -eq 0 ]] && echo "ok"
exit $((failures > 0))
