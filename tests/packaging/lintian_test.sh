#!/usr/bin/env bash
# The packages pass the archive's checks: lintian finds no error and no
# warning (informational and pedantic tags are printed, not failed on).
# Skipped (77) when lintian is not installed.
# usage: lintian_test.sh PACKAGE_DIR
set -euo pipefail
dir="$1"
if ! command -v lintian >/dev/null 2>&1; then
    echo "lintian is not installed (scripts/test installs it)"
    exit 77
fi
mapfile -t packages < <(find "$dir" -maxdepth 1 \( -name '*.deb' -o -name '*.ddeb' \) | sort)
if [[ ${#packages[@]} -lt 5 ]]; then
    echo "expected the packages in $dir, found: ${packages[*]:-none}"
    exit 1
fi
# --pedantic -I shows everything, so that the log says what is left;
# only errors and warnings fail.
status=0
lintian --pedantic -I --show-overrides --fail-on error,warning "${packages[@]}" >"$dir/lintian.log" 2>&1 ||
    status=$?
grep -v '^running with root privileges' "$dir/lintian.log" || true
if [[ $status -ne 0 ]]; then
    echo "lintian: errors or warnings above (exit status $status)"
fi
exit $status
