#!/usr/bin/env bash
# The command-line contract of kavrelctl, against kavrel-sim. Runs inside a
# private network namespace (see tests/netns-run).
# usage: kavrelctl_test.sh KAVRELCTL KAVREL_SIM
set -uo pipefail
ctl="$1"
sim="$2"
work=$(mktemp -d)
fails=0

cleanup() {
    [[ -n "${sim_pid:-}" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# start_sim ARGS...: a fresh simulator on a free port; sets $port.
start_sim() {
    [[ -n "${sim_pid:-}" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    "$sim" --port 0 "$@" >"$work/sim.out" 2>&1 </dev/null &
    sim_pid=$!
    for _ in $(seq 100); do
        port=$(sed -n 's/^kavrel-sim listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
        [[ -n "$port" ]] && return 0
        sleep 0.02
    done
    echo "simulator did not start: $(cat "$work/sim.out")"
    exit 1
}

# expect NAME STATUS STDOUT STDERR-PATTERN -- COMMAND...
# An empty STDERR-PATTERN asks for nothing on stderr.
expect() {
    local name="$1" status="$2" out="$3" errpat="$4"
    shift 5
    local got_out got_status
    got_out=$("$@" 2>"$work/err")
    got_status=$?
    local err_ok=1
    if [[ -z "$errpat" ]]; then
        [[ -s "$work/err" ]] && err_ok=0
    else
        grep -qE "$errpat" "$work/err" || err_ok=0
    fi
    if [[ "$got_status" != "$status" || "$got_out" != "$out" || $err_ok -eq 0 ]]; then
        echo "FAIL $name: status $got_status (want $status), stdout '$got_out' (want '$out'), stderr: $(cat "$work/err")"
        fails=$((fails + 1))
    else
        echo "ok   $name"
    fi
}

start_sim --inputs 01001 --outputs 10000
expect "inputs"           0 "01001" ''     -- "$ctl" inputs 127.0.0.1 "$port"
expect "outputs"          0 "10000" ''     -- "$ctl" outputs 127.0.0.1 "$port"
expect "set"              0 "01101" ''     -- "$ctl" set 127.0.0.1 "$port" 01101
expect "outputs after set" 0 "01101" ''    -- "$ctl" outputs 127.0.0.1 "$port"
expect "no module there"  1 ""      'no valid answer' -- "$ctl" inputs 127.0.0.1 1

start_sim --outputs 00001 --set-mode stuck
expect "set not confirmed" 1 "00001" 'other outputs' -- "$ctl" set 127.0.0.1 "$port" 11000

start_sim --mode nak
expect "refused read"     1 ""      'no valid answer' -- "$ctl" outputs 127.0.0.1 "$port"
expect "refused set"      1 ""      'did not confirm' -- "$ctl" set 127.0.0.1 "$port" 11111

expect "no arguments"     2 "" 'usage'   -- "$ctl"
expect "unknown command"  2 "" 'usage'   -- "$ctl" frobnicate 127.0.0.1 2101
expect "missing port"     2 "" 'usage'   -- "$ctl" inputs 127.0.0.1
expect "port not a number" 2 "" 'PORT'   -- "$ctl" inputs 127.0.0.1 21x
expect "port 0"           2 "" 'PORT'    -- "$ctl" inputs 127.0.0.1 0
expect "port too big"     2 "" 'PORT'    -- "$ctl" outputs 127.0.0.1 65536
expect "bits too short"   2 "" 'BITS'    -- "$ctl" set 127.0.0.1 2101 0101
expect "bits not binary"  2 "" 'BITS'    -- "$ctl" set 127.0.0.1 2101 0102x
expect "extra argument"   2 "" 'usage'   -- "$ctl" list extra

mkdir -p "$work/home/settings"
printf 'Caldaia\r\n127.0.0.1\r\n2101\r\n' >"$work/home/settings/devices.txt"
for i in 1 2 3 4 5; do printf 'IN %s\r\n' $i >>"$work/home/settings/devices.txt"; done
for i in 1 2 3 4 5; do printf 'OUT %s\r\n' $i >>"$work/home/settings/devices.txt"; done
printf '1000\r\n\r\n' >>"$work/home/settings/devices.txt"
expect "list" 0 $'Caldaia\t127.0.0.1\t2101\t1000' '' -- bash -c "cd '$work/home' && '$ctl' list"
expect "list without file" 1 "" 'cannot read' -- bash -c "cd '$work' && '$ctl' list"

[[ $fails -eq 0 ]] || { echo "$fails failed"; exit 1; }
