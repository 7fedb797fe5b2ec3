#!/usr/bin/env bash
# The demo itself, run inside the private namespace by scripts/demo.
set -euo pipefail
build="$1"
sim="$build/tools/kavrel-sim/kavrel-sim"
ctl="$build/tools/kavrelctl/kavrelctl"

"$sim" --port 2101 --inputs 10010 </dev/null >/dev/null &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null' EXIT
sleep 0.3

run() {
    echo "\$ kavrelctl $*"
    "$ctl" "$@" || true
}
echo "A simulated module listens on 127.0.0.1:2101 (inputs 1 and 4 on)."
echo
run inputs 127.0.0.1 2101
run outputs 127.0.0.1 2101
run set 127.0.0.1 2101 10101
run outputs 127.0.0.1 2101
