#!/usr/bin/env bash
# netns_guard_test.sh PROGRAM NETNS_RUN
# A socket-opening test program started by hand refuses to run. It is tried in
# a fresh namespace of its own (unshare, without tests/netns-run), so even a
# guard that failed could reach nothing; then through tests/netns-run, where
# it starts (asked only to list its tests).
set -euo pipefail
program="$1"
netns_run="$2"
flags=(--net)
[[ "$(id -u)" -eq 0 ]] || flags+=(--user --map-root-user)

status=0
out="$(unshare "${flags[@]}" -- "$program" --gtest_list_tests 2>&1)" || status=$?
if [[ $status -ne 2 || "$out" != *"refusing to run"* ]]; then
    echo "FAIL: outside tests/netns-run it ran (status $status): $out" >&2
    exit 1
fi
# A variable copied from another namespace does not let it in either.
status=0
out="$(KAVREL_PRIVATE_NETNS='net:[4026531840]' unshare "${flags[@]}" -- "$program" --gtest_list_tests 2>&1)" || status=$?
if [[ $status -ne 2 ]]; then
    echo "FAIL: a borrowed namespace name let it run (status $status): $out" >&2
    exit 1
fi
"$netns_run" -- "$program" --gtest_list_tests >/dev/null
echo "refused outside, started inside"
