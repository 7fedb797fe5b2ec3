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
    [[ -n "${watch_pid:-}" ]] && kill "$watch_pid" 2>/dev/null && wait "$watch_pid" 2>/dev/null
    [[ -n "${sim_pid:-}" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# start_sim ARGS...: a fresh simulator on a free port; sets $port. Its
# commands are read from $work/sim.in (see sim_says).
start_sim() {
    [[ -n "${sim_pid:-}" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    exec 7>&- 2>/dev/null
    rm -f "$work/sim.in"
    mkfifo "$work/sim.in"
    "$sim" --port 0 "$@" >"$work/sim.out" 2>&1 <"$work/sim.in" &
    exec 7>"$work/sim.in"
    sim_pid=$!
    for _ in $(seq 100); do
        port=$(sed -n 's/^kavrel-sim listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
        [[ -n "$port" ]] && return 0
        sleep 0.02
    done
    echo "simulator did not start: $(cat "$work/sim.out")"
    exit 1
}

# sim_says COMMAND: a command on the simulator's standard input.
sim_says() { echo "$*" >&7; }

# wait_for SECONDS COMMAND...: until COMMAND succeeds; false after SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [[ $SECONDS -ge $deadline ]] && return 1
        sleep 0.05
    done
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
expect "by name"          0 "01001" ''     -- "$ctl" inputs localhost "$port"

# --json: one object a command, with stable keys.
j="{\"address\":\"127.0.0.1\",\"port\":$port"
expect "inputs --json"    0 "$j,\"inputs\":[0,1,0,0,1]}" '' -- "$ctl" inputs 127.0.0.1 "$port" --json
expect "--json outputs"   0 "$j,\"outputs\":[0,1,1,0,1]}" '' -- "$ctl" --json outputs 127.0.0.1 "$port"
expect "set --json"       0 "$j,\"requested\":[1,1,0,0,0],\"outputs\":[1,1,0,0,0],\"confirmed\":true}" '' \
    -- "$ctl" set 127.0.0.1 "$port" 11000 --json

# Each failure has its own message (and, with --json, its own error name).
closed_port=$port
start_sim --mode nak
expect "NAK to a read"    1 ""      'refused by the module \(NAK\)' -- "$ctl" outputs 127.0.0.1 "$port"
expect "NAK to a set"     1 ""      'refused by the module \(NAK\)' -- "$ctl" set 127.0.0.1 "$port" 11111
expect "NAK --json"       1 "{\"address\":\"127.0.0.1\",\"port\":$port,\"error\":\"nak\",\"message\":\"refused by the module (NAK)\"}" \
    'NAK' -- "$ctl" inputs 127.0.0.1 "$port" --json
start_sim --mode bad-checksum
expect "bad checksum"     1 ""      'bad checksum in the answer' -- "$ctl" inputs 127.0.0.1 "$port"
start_sim --mode silent
expect "time-out"         1 ""      "127.0.0.1:$port: time-out: no answer" -- "$ctl" inputs 127.0.0.1 "$port"
start_sim --mode close
expect "closed"           1 ""      'closed the connection without answering' -- "$ctl" inputs 127.0.0.1 "$port"
expect "refused"          1 ""      "127.0.0.1:$closed_port: connection refused" -- "$ctl" inputs 127.0.0.1 "$closed_port"
expect "refused --json"   1 "{\"address\":\"127.0.0.1\",\"port\":$closed_port,\"error\":\"refused\",\"message\":\"connection refused\"}" \
    'connection refused' -- "$ctl" outputs 127.0.0.1 "$closed_port" --json
expect "a name that does not resolve" 1 "" 'no.such.host.invalid:2101: the address names no IPv4 host' \
    -- "$ctl" inputs no.such.host.invalid 2101
start_sim --outputs 00001 --set-mode stuck
expect "set not confirmed" 1 "00001" 'set not confirmed: the module reports other outputs' \
    -- "$ctl" set 127.0.0.1 "$port" 11000
expect "set not confirmed --json" 1 \
    "{\"address\":\"127.0.0.1\",\"port\":$port,\"requested\":[1,1,0,0,0],\"outputs\":[0,0,0,0,1],\"confirmed\":false,\"error\":\"not-confirmed\",\"message\":\"set not confirmed: the module reports other outputs\"}" \
    'set not confirmed' -- "$ctl" set 127.0.0.1 "$port" 11000 --json

expect "no arguments"     2 "" 'usage'   -- "$ctl"
expect "unknown command"  2 "" 'usage'   -- "$ctl" frobnicate 127.0.0.1 2101
expect "missing port"     2 "" 'usage'   -- "$ctl" inputs 127.0.0.1
expect "port not a number" 2 "" 'PORT'   -- "$ctl" inputs 127.0.0.1 21x
expect "port 0"           2 "" 'PORT'    -- "$ctl" inputs 127.0.0.1 0
expect "port too big"     2 "" 'PORT'    -- "$ctl" outputs 127.0.0.1 65536
expect "bits too short"   2 "" 'BITS'    -- "$ctl" set 127.0.0.1 2101 0101
expect "bits not binary"  2 "" 'BITS'    -- "$ctl" set 127.0.0.1 2101 0102x
expect "extra argument"   2 "" 'usage'   -- "$ctl" list extra
expect "unknown option"   2 "" 'unknown option --jsn' -- "$ctl" inputs 127.0.0.1 2101 --jsn
for address in "::1" "300.1.1.1" "1.2.3" "0.0.0.0" "-x.example" "a b" "under_score.example" "" "127.0.0.1:2101"; do
    expect "address '$address'" 2 "" 'ADDRESS must be an IPv4 address or a host name' \
        -- "$ctl" inputs "$address" 2101
done
expect "--period without watch" 2 "" 'watch command only' -- "$ctl" inputs 127.0.0.1 2101 --period 100
expect "--keep-going without watch" 2 "" 'watch command only' -- "$ctl" outputs 127.0.0.1 2101 --keep-going
for period in 0 -5 abc 3600001 ""; do
    expect "--period '$period'" 2 "" 'period' -- "$ctl" watch 127.0.0.1 2101 --period "$period"
done

usage_out=$("$ctl" --help 2>"$work/err"); status=$?
if [[ $status -eq 0 && "$usage_out" == usage:* && "$usage_out" == *"kavrelctl watch ADDRESS PORT"* && ! -s "$work/err" ]]; then
    echo "ok   --help"
else
    echo "FAIL --help: status $status, stdout '$usage_out', stderr $(cat "$work/err")"; fails=$((fails + 1))
fi
expect "-h after a command" 0 "$usage_out" '' -- "$ctl" inputs 127.0.0.1 2101 -h
version=$("$ctl" --version); status=$?
if [[ $status -eq 0 && "$version" =~ ^kavrelctl\ [0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "ok   --version ($version)"
else
    echo "FAIL --version: status $status, '$version'"; fails=$((fails + 1))
fi

# watch: a line at start and at each change, until a signal ends it with 0.
ts='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}'
lines() { [[ $(grep -c . "$1") -ge $2 ]]; }
# watch_case NAME SIGNAL FORMAT LINE1 LINE2 LINE3 -- WATCH-ARGS...: the module
# starts with inputs 01001 and outputs 10000; its inputs change, then its outputs.
watch_case() {
    local name="$1" signal="$2" line1="$3" line2="$4" line3="$5"
    shift 6
    start_sim --inputs 01001 --outputs 10000
    "$ctl" watch 127.0.0.1 "$port" "$@" >"$work/watch.out" 2>"$work/watch.err" &
    watch_pid=$!
    local ok=1
    wait_for 20 lines "$work/watch.out" 1 || ok=0
    sim_says inputs 11111
    wait_for 20 lines "$work/watch.out" 2 || ok=0
    sim_says outputs 00011 # seen at the next tenth poll
    wait_for 30 lines "$work/watch.out" 3 || ok=0
    kill -"$signal" "$watch_pid"
    wait "$watch_pid"
    local status=$?
    watch_pid=
    mapfile -t got <"$work/watch.out"
    if [[ $ok -eq 1 && $status -eq 0 && ${#got[@]} -eq 3 && ! -s "$work/watch.err" &&
          "${got[0]}" =~ ^$line1$ && "${got[1]}" =~ ^$line2$ && "${got[2]}" =~ ^$line3$ ]]; then
        echo "ok   $name"
    else
        echo "FAIL $name: status $status, lines: $(cat "$work/watch.out"), stderr: $(cat "$work/watch.err")"
        fails=$((fails + 1))
    fi
}
watch_case "watch, ended by Ctrl-C" INT \
    "$ts inputs 01001 outputs 10000" "$ts inputs 11111 outputs 10000" "$ts inputs 11111 outputs 00011" \
    -- --period 20
watch_case "watch --json, ended by SIGTERM" TERM \
    "\{\"time\":\"$ts\",\"inputs\":\[0,1,0,0,1\],\"outputs\":\[1,0,0,0,0\]\}" \
    "\{\"time\":\"$ts\",\"inputs\":\[1,1,1,1,1\],\"outputs\":\[1,0,0,0,0\]\}" \
    "\{\"time\":\"$ts\",\"inputs\":\[1,1,1,1,1\],\"outputs\":\[0,0,0,1,1\]\}" \
    -- --json --period=20

# A silent module: five failed polls in a row end watch with 1.
start_sim --mode silent
expect "watch gives up" 1 "" '5 failed polls in a row, giving up' \
    -- "$ctl" watch 127.0.0.1 "$port" --period 10
if [[ $(grep -cE "^kavrelctl: $ts 127.0.0.1:$port: time-out: no answer \([1-5] of 5 failed in a row\)$" "$work/err") -eq 5 ]]; then
    echo "ok   watch names each failed poll"
else
    echo "FAIL watch names each failed poll: $(cat "$work/err")"; fails=$((fails + 1))
fi
# ... unless --keep-going; a module that answers again is shown again.
"$ctl" watch 127.0.0.1 "$port" --period 10 --keep-going --json >"$work/watch.out" 2>"$work/watch.err" &
watch_pid=$!
keep_ok=1
wait_for 30 grep -q '(6 failed in a row)' "$work/watch.err" || keep_ok=0
sim_says mode normal
wait_for 20 grep -q '"inputs":\[0,0,0,0,0\]' "$work/watch.out" || keep_ok=0
kill -TERM "$watch_pid"
wait "$watch_pid"
status=$?
watch_pid=
if [[ $keep_ok -eq 1 && $status -eq 0 &&
      $(grep -c "\"error\":\"timeout\",\"message\":\"time-out: no answer\",\"failedInARow\":6}" "$work/watch.out") -eq 1 ]]; then
    echo "ok   watch --keep-going"
else
    echo "FAIL watch --keep-going: status $status, out: $(cat "$work/watch.out"), err: $(cat "$work/watch.err")"
    fails=$((fails + 1))
fi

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
# list --json: the module's texts as UTF-8 (the list holds Windows-1252),
# quotes, backslashes and control characters escaped.
{ record $'Caldaia \xe9 \x80\t' | sed 's/^IN 2\r$/IN "2"\\\r/'; } >"$work/other/accents.txt"
names_in='["IN 1","IN \"2\"\\","IN 3","IN 4","IN 5"]'
names_out='["OUT 1","OUT 2","OUT 3","OUT 4","OUT 5"]'
expect "list --json"             0 "{\"file\":\"$work/other/accents.txt\",\"complete\":true,\"modules\":[{\"name\":\"Caldaia é €\\u0009\",\"address\":\"127.0.0.1\",\"port\":\"2101\",\"pollPeriod\":\"1000\",\"inputNames\":$names_in,\"outputNames\":$names_out}]}" '' \
    -- "$ctl" list --json --list "$work/other/accents.txt"
expect "list --json of no file"  1 "{\"file\":\"/nonexistent/list.txt\",\"error\":\"no such file\"}" 'no such file' \
    -- "$ctl" --json list --list /nonexistent/list.txt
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
sixty_json='{"file":"'"$cases/sixty"'","complete":false,"modules":[{"name":"M0",'
expect "sixty modules --json"    1 "$sixty_json" 'read only in part' \
    -- bash -c "set -o pipefail; timeout 20 '$ctl' list --json --list '$cases/sixty' | cut -c1-${#sixty_json}"
expect "CR-only line ends"       1 "$(line A)" 'read only in part; left out: unfinished text at the end' -- list "$cases/cr-only"
expect "garbage"                 1 "" 'read only in part; left out: .*unfinished text at the end' -- list "$cases/garbage"
expect "a cut record"            1 "$(line A)" 'read only in part; left out: unfinished text at the end' -- list "$cases/cut"

# expect_clean ARGS...: as expect, and nothing on stderr is a control character.
expect_clean() {
    expect "$@"
    if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$work/err"; then
        echo "FAIL $1: a control character on stderr: $(od -c "$work/err" | head -5)"
        fails=$((fails + 1))
    fi
}

# Names written by an attacker or in Windows-1252: the text mode shows them as
# UTF-8 with every control character, tab and the C1 controls of the five
# undefined bytes included, as '?'; JSON escapes the same characters.
hostile="$work/hostile"
mkdir -p "$hostile/città" "$hostile/"$'citt\xe0'
{
    record $'esc\x1b[31mred\x07'
    record $'tab\there'
    record $'citt\xe0'
    record $'undefined \x81\x8d\x8f\x90\x9d'
    record $'cr\rbell'
} >"$hostile/names.txt"
shown="$(line 'esc?[31mred?')"$'\n'"$(line 'tab?here')"$'\n'"$(line 'città')"$'\n'"$(line 'undefined ?????')"$'\n'"$(line 'cr?bell')"
expect "hostile names, text"     0 "$shown" '' -- "$ctl" list --list "$hostile/names.txt"
record $'undefined \x90\x9d' >"$hostile/undefined.txt"
plain_in='["IN 1","IN 2","IN 3","IN 4","IN 5"]'
module_json() { printf '{"name":"%s","address":"127.0.0.1","port":"2101","pollPeriod":"1000","inputNames":%s,"outputNames":%s}' "$1" "$plain_in" "$names_out"; }
expect "undefined bytes, --json" 0 "{\"file\":\"$hostile/undefined.txt\",\"complete\":true,\"modules\":[$(module_json 'undefined \u0090\u009d')]}" '' \
    -- "$ctl" list --json --list "$hostile/undefined.txt"
# A path is given back as it was given; in JSON a byte that is not UTF-8 is U+FFFD.
record A >"$hostile/città/devices.txt"
record A >"$hostile/"$'citt\xe0'/devices.txt
expect "a UTF-8 path, --json"    0 "{\"file\":\"$hostile/città/devices.txt\",\"complete\":true,\"modules\":[$(module_json A)]}" '' \
    -- "$ctl" list --json --list "$hostile/città/devices.txt"
expect "a Latin-1 path, --json"  0 "{\"file\":\"$hostile/citt�/devices.txt\",\"complete\":true,\"modules\":[$(module_json A)]}" '' \
    -- "$ctl" list --json --list "$hostile/"$'citt\xe0'/devices.txt
# An overlong NUL and a UTF-16 surrogate are not UTF-8 either: a U+FFFD a byte.
mkdir -p "$hostile/"$'nul\xc0\x80sur\xed\xa0\x80'
record A >"$hostile/"$'nul\xc0\x80sur\xed\xa0\x80'/devices.txt
expect "overlong and surrogate bytes in a path, --json" 0 "{\"file\":\"$hostile/nul��sur���/devices.txt\",\"complete\":true,\"modules\":[$(module_json A)]}" '' \
    -- "$ctl" list --json --list "$hostile/"$'nul\xc0\x80sur\xed\xa0\x80'/devices.txt
# Option values and file names echoed in messages show control characters as '?'.
expect_clean "a hostile list name"   1 "" 'cannot read /nonexistent/\?\[2J\?: no such file' \
    -- "$ctl" list --list $'/nonexistent/\x1b[2J\r'
expect_clean "a hostile command"     2 "" "unknown command 'frob\?\[31m'" -- "$ctl" $'frob\x1b[31m' 127.0.0.1 2101
expect_clean "a hostile option"      2 "" 'unknown option --jsn\?' -- "$ctl" inputs 127.0.0.1 2101 $'--jsn\x07'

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
