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

# record NAME: one module as KavrelManager writes it.
record() {
    local n
    printf '%s\r\n127.0.0.1\r\n2101\r\n' "$1"
    for n in 1 2 3 4 5; do printf 'IN %s\r\n' $n; done
    for n in 1 2 3 4 5; do printf 'OUT %s\r\n' $n; done
    printf '1000\r\n\r\n'
}
line() { printf '%s\t127.0.0.1\t2101\t1000' "$1"; }

# Which list: --list FILE, else settings/devices.txt here, else the launcher's.
# The commands run with an empty home, so no list of this machine is seen.
mkdir -p "$work/home/settings" "$work/other" "$work/nohome" "$work/xdg/KavrelManager/settings" \
    "$work/nohome2/.local/share/KavrelManager/settings"
record Caldaia >"$work/home/settings/devices.txt"
record Serra >"$work/other/list.txt"
record Pompa >"$work/xdg/KavrelManager/settings/devices.txt"
record Forno >"$work/nohome2/.local/share/KavrelManager/settings/devices.txt"
here() { (cd "$1" && shift && env -u XDG_DATA_HOME HOME="$work/nohome" "$@"); }
expect "list"                    0 "$(line Caldaia)" '' -- here "$work/home" "$ctl" list
expect "list --list FILE"        0 "$(line Serra)"   '' -- here "$work/home" "$ctl" list --list "$work/other/list.txt"
expect "--list FILE list"        0 "$(line Serra)"   '' -- here "$work/home" "$ctl" --list "$work/other/list.txt" list
expect "--list=FILE"             0 "$(line Serra)"   '' -- here "$work/home" "$ctl" list --list="$work/other/list.txt"
expect "--list FILE alone"       0 "$(line Serra)"   '' -- here "$work/home" "$ctl" --list "$work/other/list.txt"
expect "the launcher's list"     0 "$(line Forno)"   '' -- bash -c "cd '$work' && env -u XDG_DATA_HOME HOME='$work/nohome2' '$ctl' list"
expect "XDG_DATA_HOME's list"    0 "$(line Pompa)"   '' -- bash -c "cd '$work' && XDG_DATA_HOME='$work/xdg' HOME='$work/nohome2' '$ctl' list"
expect "list without file"       1 "" "cannot read $work/nohome/.local/share/KavrelManager/settings/devices.txt: no such file" \
    -- here "$work" "$ctl" list
expect "--list of no file"       1 "" 'cannot read /nonexistent/list.txt: no such file' \
    -- here "$work" "$ctl" list --list /nonexistent/list.txt
expect "--list without FILE"     2 "" 'needs a FILE' -- "$ctl" list --list
expect "--list with inputs"      2 "" 'list command only' -- "$ctl" --list "$work/other/list.txt" inputs 127.0.0.1 2101

# Files a real user ends up with: each is named, none makes kavrelctl wait.
# (The timeout only guards against a hang; nothing waits on it.)
cases="$work/cases"
mkdir -p "$cases"
chmod 755 "$work" "$cases"
mkfifo "$cases/fifo"
ln -s /dev/zero "$cases/zero"
mkdir "$cases/folder"
fifty=""
for i in $(seq 0 59); do
    record "M$i" >>"$cases/sixty"
    [[ $i -lt 50 ]] && fifty+="$(line "M$i")"$'\n'
done
fifty="${fifty%$'\n'}"
{ record A; record B | tr -d '\n'; } >"$cases/cr-only"
head -c 3000 /dev/urandom | tr -d '\n' >"$cases/garbage"
{ record A; record B | head -c 40; } >"$cases/cut"
list() { timeout 20 "$ctl" list --list "$1"; }
expect "a FIFO"                  1 "" 'not a regular file but a FIFO' -- list "$cases/fifo"
expect "a link to /dev/zero"     1 "" 'not a regular file but a device' -- list "$cases/zero"
expect "a folder"                1 "" 'not a regular file but a folder' -- list "$cases/folder"
expect "sixty modules"           1 "$fifty" 'read only in part; left out: 10 modules beyond the limit of 50 \(KavrelManager keeps the original as .*/sixty.bak when it first saves\)' \
    -- list "$cases/sixty"
expect "CR-only line ends"       1 "$(line A)" 'read only in part; left out: unfinished text at the end' -- list "$cases/cr-only"
expect "garbage"                 1 "" 'read only in part; left out: .*unfinished text at the end' -- list "$cases/garbage"
expect "a cut record"            1 "$(line A)" 'read only in part; left out: unfinished text at the end' -- list "$cases/cut"

# Permissions matter only to an ordinary user: these run as nobody.
nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
if "${nobody[@]}" true 2>/dev/null; then
    record A >"$cases/unreadable"; chmod 000 "$cases/unreadable"
    record A >"$cases/readonly"; chmod 444 "$cases/readonly"
    expect "unreadable (000), as nobody" 1 "" 'cannot read .*/unreadable: Permission denied' \
        -- timeout 20 "${nobody[@]}" "$ctl" list --list "$cases/unreadable"
    expect "read-only (444), as nobody"  0 "$(line A)" '' \
        -- timeout 20 "${nobody[@]}" "$ctl" list --list "$cases/readonly"
else
    echo "skip the cases as the user nobody: cannot become nobody here"
fi

[[ $fails -eq 0 ]] || { echo "$fails failed"; exit 1; }
