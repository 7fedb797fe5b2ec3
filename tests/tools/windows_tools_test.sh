#!/usr/bin/env bash
# windows_tools_test.sh TOOL SOURCE_DIR BUILD_DIR LINUX_TOOL SIMULATOR
#
# kavrelctl.exe or addpctl.exe (TOOL: kavrelctl or addpctl) as a Windows user
# runs it: cross-built with scripts/build-windows-tools into BUILD_DIR/exe,
# then run under wine64 in a private network namespace (tests/netns-run)
# against the Linux simulator (kavrel-sim or addp-sim). Most cases run the
# same command line through the Linux build of the tool (LINUX_TOOL) as well,
# from the same folder with the same relative paths, and want the same
# standard output, standard error and exit status, Windows' CR LF line ends
# aside. The rest are Windows' own: the launcher's list under
# %LOCALAPPDATA%, arguments and paths holding "città", Ctrl-C.
#
# The Wine prefix lives in BUILD_DIR/wine-prefix and is kept for the next
# run; the two tools' tests share it (CTest runs them one at a time). Exits
# 77 (skipped) when wine64 or the x86_64 cross compiler is missing.
#
# Internally, with --inside TOOL EXE LINUX_TOOL SIMULATOR PREFIX, runs the
# cases inside the namespace that tests/netns-run made.
set -uo pipefail

source "$(dirname "$(readlink -f "$0")")/../support/wine.sh"

# ---- Inside the private namespace ----------------------------------------------
fails=0
sim_pid=""
bg_pid=""
wineserver=""
work=""

# shellcheck disable=SC2317 # run by the EXIT trap
stop_all() {
    [[ -n "$bg_pid" ]] && kill "$bg_pid" 2>/dev/null && wait "$bg_pid" 2>/dev/null
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    if [[ -n "$wineserver" ]]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
    fi
    [[ -n "$work" ]] && rm -rf "$work"
}

fail() {
    echo "FAIL $*"
    fails=$((fails + 1))
}

# wait_for SECONDS COMMAND...: until COMMAND succeeds; false after SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [[ $SECONDS -ge $deadline ]] && return 1
        sleep 0.05
    done
}

# run_exe OUT ERR ARG...: the Windows tool in $here (else $work), its CR LF
# ends made LF; sets status.
run_exe() {
    local out="$1" err="$2"
    shift 2
    (cd "${here:-$work}" && "$wine" "$exe" "$@") >"$out.raw" 2>"$err.raw"
    status=$?
    tr -d '\r' <"$out.raw" >"$out"
    tr -d '\r' <"$err.raw" >"$err"
}

# same NAME ARG...: the Linux and the Windows tool given the same command
# line in the same folder say the same and end the same. Where the usage
# names the launcher's list, each names it its own way (checked apart).
same() {
    local name="$1"
    shift
    (cd "$work" && "$linux_tool" "$@") >"$work/linux.out" 2>"$work/linux.err"
    local linux_status=$?
    run_exe "$work/win.out" "$work/win.err" "$@"
    local file
    for file in "$work/linux.out" "$work/linux.err" "$work/win.out" "$work/win.err"; do
        # shellcheck disable=SC2016 # the usage's own text, not an expansion
        sed -i -e 's|(${XDG_DATA_HOME:-~/.local/share}/$|(LAUNCHER-FOLDER|' \
            -e 's|(%LOCALAPPDATA%\\KavrelManager\\$|(LAUNCHER-FOLDER|' \
            -e 's|KavrelManager/settings/devices.txt)$|LAUNCHER-LIST)|' \
            -e 's|settings\\devices.txt)$|LAUNCHER-LIST)|' "$file"
    done
    # The system's own words for a missing file.
    sed -i -e 's/: File not found$/: No such file or directory/' \
        -e 's/: Path not found$/: No such file or directory/' "$work/win.err"

    if [[ $status -ne $linux_status ]] || ! cmp -s "$work/linux.out" "$work/win.out" ||
        ! cmp -s "$work/linux.err" "$work/win.err"; then
        fail "$name: Linux status $linux_status, Windows $status"
        diff -u --label linux --label windows "$work/linux.out" "$work/win.out" | sed 's/^/    out /'
        diff -u --label linux --label windows "$work/linux.err" "$work/win.err" | sed 's/^/    err /'
    elif [[ ! -s "$work/win.out" && ! -s "$work/win.err" ]]; then
        fail "$name: neither tool said anything (status $status)"
    else
        echo "ok   $name (status $status)"
    fi
}

# expect NAME STATUS STDOUT STDERR-PATTERN -- ARG...: the Windows tool alone.
expect() {
    local name="$1" want_status="$2" want_out="$3" pattern="$4"
    shift 5
    run_exe "$work/win.out" "$work/win.err" "$@"
    local got_out
    got_out=$(cat "$work/win.out")
    if [[ $status -ne $want_status || "$got_out" != "$want_out" ]] ||
        { [[ -z "$pattern" ]] && [[ -s "$work/win.err" ]]; } ||
        { [[ -n "$pattern" ]] && ! grep -qE "$pattern" "$work/win.err"; }; then
        fail "$name: status $status (want $want_status), stdout '$got_out' (want '$want_out')," \
            "stderr: $(cat "$work/win.err")"
    else
        echo "ok   $name"
    fi
}

# ---- kavrelctl ------------------------------------------------------------------
# start_kavrel_sim ARG...: a fresh simulator on a free port; sets port.
start_kavrel_sim() {
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    exec 7>&- 2>/dev/null
    rm -f "$work/sim.in"
    mkfifo "$work/sim.in"
    "$simulator" --port 0 "$@" >"$work/sim.out" 2>&1 <"$work/sim.in" &
    sim_pid=$!
    exec 7>"$work/sim.in"
    port=""
    wait_for 10 grep -q '^kavrel-sim listening on 127.0.0.1:' "$work/sim.out" || {
        echo "kavrel-sim did not start: $(cat "$work/sim.out")"
        exit 1
    }
    port=$(sed -n 's/^kavrel-sim listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
}

# record NAME: one module as KavrelManager writes it (Windows-1252, CR LF).
record() {
    local n
    printf '%s\r\n127.0.0.1\r\n2101\r\n' "$1"
    for n in 1 2 3 4 5; do printf 'IN %s\r\n' $n; done
    for n in 1 2 3 4 5; do printf 'OUT %s\r\n' $n; done
    printf '1000\r\n\r\n'
}

# shellcheck disable=SC2120 # "set --" takes each row's words
kavrelctl_cases() {
    start_kavrel_sim --inputs 01001 --outputs 10000
    # name                     arguments
    while IFS='|' read -r name args; do
        # shellcheck disable=SC2086 # the table's arguments are words
        eval "set -- $args"
        same "$name" "$@"
    done <<CASES
inputs                     |inputs 127.0.0.1 $port
outputs                    |outputs 127.0.0.1 $port
set                        |set 127.0.0.1 $port 01101
outputs after set          |outputs 127.0.0.1 $port --json
set --json                 |set 127.0.0.1 $port 11000 --json
inputs by name             |inputs localhost $port --json
refused                    |inputs 127.0.0.1 1
refused --json             |outputs 127.0.0.1 1 --json
no such host               |inputs no.such.host.invalid 2101
usage: no command          |
usage: bad bits            |set 127.0.0.1 2101 0102x
usage: an address in città |inputs città 2101
usage: unknown option      |inputs 127.0.0.1 2101 --jsn
list --list in città       |list --list città/list.txt
list --json in città       |list --json --list città/accents.txt
list of no file            |list --list città/none.txt --json
list of a folder           |list --list città
list read in part          |list --list città/cut.txt
--version                  |--version
CASES
    start_kavrel_sim --mode nak
    same "refused by the module (NAK)" set 127.0.0.1 "$port" 11111

    # The list here, else the launcher's list under %LOCALAPPDATA%, which
    # Wine keeps in the prefix, in the user's folder.
    local appdata
    appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local"
    mkdir -p "$work/here/settings" "$appdata/KavrelManager/settings"
    record Caldaia >"$work/here/settings/devices.txt"
    record Forno >"$appdata/KavrelManager/settings/devices.txt"
    expect "a Windows path" 0 $'Caldaia\t127.0.0.1\t2101\t1000' '' \
        -- list --list 'here\settings\devices.txt'
    here="$work/here" expect "the list of the working folder" 0 \
        $'Caldaia\t127.0.0.1\t2101\t1000' '' -- list
    expect "the launcher's list" 0 $'Forno\t127.0.0.1\t2101\t1000' '' -- list
    rm -r "$appdata/KavrelManager"
    expect "the launcher's list missing" 1 "" \
        '^kavrelctl: cannot read C:\\users\\[^\\]+\\AppData\\Local\\KavrelManager\\settings\\devices\.txt: no such file$' \
        -- list
    run_exe "$work/win.out" "$work/win.err" --help
    # shellcheck disable=SC1003 # backslashes, not quotes
    if [[ $status -eq 0 ]] && grep -qF '(%LOCALAPPDATA%\KavrelManager\' "$work/win.out" &&
        grep -qF 'settings\devices.txt)' "$work/win.out"; then
        echo "ok   --help names the launcher's list"
    else
        fail "--help names the launcher's list: status $status, $(cat "$work/win.out")"
    fi

    # watch until Ctrl-C: a line at start and at each change, then status 0.
    start_kavrel_sim --inputs 01001 --outputs 10000
    local ts='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}'
    (cd "$work" && exec "$wine" "$exe" watch 127.0.0.1 "$port" --period 20) \
        >"$work/watch.out" 2>"$work/watch.err" &
    bg_pid=$!
    local ok=1
    wait_for 30 grep -q 'inputs 01001' "$work/watch.out" || ok=0
    echo "inputs 11111" >&7
    wait_for 30 grep -q 'inputs 11111' "$work/watch.out" || ok=0
    kill -INT "$bg_pid"
    wait "$bg_pid"
    local watch_status=$?
    bg_pid=""
    mapfile -t lines < <(tr -d '\r' <"$work/watch.out")
    if [[ $ok -eq 1 && $watch_status -eq 0 && ${#lines[@]} -eq 2 && ! -s "$work/watch.err" &&
        "${lines[0]}" =~ ^$ts\ inputs\ 01001\ outputs\ 10000$ &&
        "${lines[1]}" =~ ^$ts\ inputs\ 11111\ outputs\ 10000$ ]]; then
        echo "ok   watch, ended by Ctrl-C"
    else
        fail "watch, ended by Ctrl-C: status $watch_status, lines: $(cat "$work/watch.out")," \
            "stderr: $(cat "$work/watch.err")"
    fi
}

# ---- addpctl --------------------------------------------------------------------
start_addp_sim() {
    "$simulator" --restart-silence 300 --report \
        --device "mac=02:00:00:00:24:01,ip=192.0.2.10,mask=255.255.255.0,gw=192.0.2.1,name=Banco 1,hw=14,password=vexo" \
        --device "mac=02:00:00:00:24:02,ip=198.51.100.20,mask=255.255.255.0,gw=198.51.100.1,dhcp=on,name=Banco 2,hw=14" \
        --device "mac=02:00:00:00:24:03,ip=203.0.113.30,mask=255.255.255.0,gw=203.0.113.1,name=Banco 3,hw=14,refuse=2:7:Configurazione bloccata" \
        >"$work/sim.out" 2>&1 &
    sim_pid=$!
    wait_for 30 grep -q '^addp-sim: ready' "$work/sim.out" || {
        echo "addp-sim did not start: $(cat "$work/sim.out")"
        exit 1
    }
}

# shellcheck disable=SC2120 # "set --" takes each row's words
addpctl_cases() {
    start_addp_sim
    # Ctrl-C ends a long search early: the devices found so far, then 130.
    # First, while the simulator's reports can only be of this search.
    local reports
    reports=$(grep -c '^answers' "$work/sim.out")
    (cd "$work" && exec "$wine" "$exe" discover --quiet-ms 60000 --timeout-ms 60000) \
        >"$work/search.out" 2>"$work/search.err" &
    bg_pid=$!
    local started=$SECONDS
    # The simulator reports a second after it answered the search.
    # shellcheck disable=SC2317 # run by wait_for
    answered() { [[ $(grep -c '^answers' "$work/sim.out") -gt $reports ]]; }
    wait_for 30 answered || fail "the search was not answered: $(cat "$work/sim.out")"
    kill -INT "$bg_pid"
    wait "$bg_pid"
    local search_status=$?
    bg_pid=""
    if [[ $search_status -eq 130 && $((SECONDS - started)) -lt 30 ]] &&
        grep -q '^addpctl: interrupted' "$work/search.err" &&
        [[ $(grep -c '^[0-9]' "$work/search.out") -eq 3 ]]; then
        echo "ok   discover, ended by Ctrl-C"
    else
        fail "discover, ended by Ctrl-C: status $search_status, stdout: $(cat "$work/search.out")," \
            "stderr: $(cat "$work/search.err")"
    fi

    mkdir -p "$work/città"
    printf 'vexo\r\n' >"$work/città/password.txt"
    printf 'wrong\n' >"$work/città/wrong.txt"
    cat >"$work/città/plan.csv" <<'PLAN'
mac,mode,ip,mask,gateway
# the bench of città
02:00:00:00:24:01,static,192.0.2.11,255.255.255.0,192.0.2.1
02:00:00:00:24:02,dhcp,,,
02:00:00:00:24:0f,static,192.0.2.99,255.255.255.0,0.0.0.0
PLAN
    cat >"$work/città/bad.csv" <<'PLAN'
mac,mode,ip,mask,gateway
02:00:00:00:24:01,static,192.0.2.300,255.255.255.0,192.0.2.1
PLAN
    mkdir "$work/città/folder.csv"
    local search=(--quiet-ms 700)
    # name                           arguments
    while IFS='|' read -r name args; do
        eval "set -- $args"
        same "$name" "$@"
    done <<CASES
discover                         |discover ${search[*]}
discover --json                  |discover ${search[*]} --json
discover --csv                   |discover ${search[*]} --csv
info                             |info 02:00:00:00:24:02 ${search[*]}
info --json                      |info 02-00-00-00-24-01 --json ${search[*]}
info of no device                |info 02:00:00:00:24:0e ${search[*]} --timeout-ms 700
set-network, password in città   |set-network 02:00:00:00:24:01 192.0.2.12 255.255.255.0 192.0.2.1 --password-file città/password.txt
set-network, wrong password      |set-network 02:00:00:00:24:01 192.0.2.12 255.255.255.0 192.0.2.1 --password-file città/wrong.txt
set-network refused              |set-network 02:00:00:00:24:03 203.0.113.31 255.255.255.0 203.0.113.1
set-network, no password file    |set-network 02:00:00:00:24:01 192.0.2.12 255.255.255.0 192.0.2.1 --password-file città/none.txt
apply --dry-run, plan in città   |apply --dry-run città/plan.csv ${search[*]}
apply --dry-run --json           |apply --dry-run --json città/plan.csv ${search[*]}
apply, a bad plan                |apply --dry-run città/bad.csv
apply, a folder                  |apply --dry-run città/folder.csv
apply, no plan                   |apply --dry-run città/none.csv
usage: every device              |info FF:FF:FF:FF:FF:FF
usage: unknown command           |frobnicate
--help                           |--help
CASES
    # The plan on standard input, as text piped from another program.
    (cd "$work" && "$linux_tool" apply --dry-run - "${search[@]}" <"$work/città/plan.csv") \
        >"$work/linux.out" 2>&1
    (cd "$work" && sed 's/$/\r/' "città/plan.csv" | "$wine" "$exe" apply --dry-run - "${search[@]}") \
        2>&1 | tr -d '\r' >"$work/win.out"
    if cmp -s "$work/linux.out" "$work/win.out" && [[ -s "$work/win.out" ]]; then
        echo "ok   apply --dry-run of a CR LF plan on standard input"
    else
        fail "apply --dry-run of a CR LF plan on standard input:"
        diff -u --label linux --label windows "$work/linux.out" "$work/win.out" | sed 's/^/    /'
    fi
    # Windows' own device name: refused by name, nothing read from it.
    expect "apply, a device (NUL)" 2 "" \
        "^addpctl: cannot read the plan 'NUL': it is a device, not a file$" \
        -- apply --dry-run NUL

}

inside() {
    tool="$1"
    exe="$2"
    linux_tool="$3"
    simulator="$4"
    local root="$5"
    wine="$(find_wine)"
    # Sockets opened under Wine are the wineserver's: go on only in a
    # namespace that holds nothing but lo.
    local name
    while read -r name; do
        if [[ "$name" != "lo" ]]; then
            echo "windows_tools_test: interface '$name' visible; not a private namespace" >&2
            return 3
        fi
    done < <(ip -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }')

    export WINEPREFIX="$root/prefix" HOME="$root/home" WINEDEBUG=-all
    # No Mono or Gecko installer, no menu entries: a console program needs none.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY ADDP_PASSWORD LOCALAPPDATA
    mkdir -p "$HOME"
    wineserver="$(find_wineserver "$wine")"
    work="$(mktemp -d "${TMPDIR:-/tmp}/windows-tools.XXXXXX")"
    trap stop_all EXIT
    # A server of this prefix still running belongs to another namespace.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        log "creating the Wine prefix (slow the first time)"
        if ! "$wine" wineboot --init >"$root/wineboot.log" 2>&1; then
            cat "$root/wineboot.log" >&2
            echo "FAIL: wineboot could not create the prefix" >&2
            return 1
        fi
    fi
    # One server for every case, kept running until the end (stop_all).
    "$wineserver" -p
    log "$tool cases"
    if [[ "$tool" == kavrelctl ]]; then
        mkdir -p "$work/città"
        record Serra >"$work/città/list.txt"
        { record $'Caldaia \xe9 \x80\t'; } >"$work/città/accents.txt"
        { record A; record B | head -c 40; } >"$work/città/cut.txt"
        kavrelctl_cases
    else
        addpctl_cases
    fi
    log "$tool: $fails case(s) failed"
    [[ $fails -eq 0 ]]
}

if [[ "${1:-}" == "--inside" ]]; then
    shift
    inside "$@"
    exit $?
fi

# ---- Outside: build, then the namespace ----------------------------------------
tool="$1"
source_dir="$2"
build_dir="$3"
linux_tool="$4"
simulator="$5"
prefix=x86_64-w64-mingw32

if ! command -v "$prefix-g++-posix" >/dev/null 2>&1; then
    echo "SKIP: $prefix-g++-posix not found (Debian package g++-mingw-w64-x86-64-posix)"
    exit 77
fi
if ! wine="$(find_wine)" || ! find_wineserver "$wine" >/dev/null; then
    echo "SKIP: wine64 not found (Debian package wine64)"
    exit 77
fi

mkdir -p "$build_dir"
build_log="$build_dir/build-windows-tools.log"
log "building the Windows tools"
if ! "$source_dir/scripts/build-windows-tools" "$build_dir/exe" >"$build_log" 2>&1; then
    cat "$build_log" >&2
    echo "FAIL: the cross build of the tools failed" >&2
    exit 1
fi
exe=$(grep "/$tool\.exe\$" "$build_log" | tail -n 1)
log "built $exe"
mkdir -p "$build_dir/wine-prefix"
"$source_dir/tests/netns-run" -- "$(readlink -f "$0")" --inside "$tool" "$exe" "$linux_tool" \
    "$simulator" "$build_dir/wine-prefix"
status=$?
log "done"
exit $status
