#!/usr/bin/env bash
# wine_api_test.sh SOURCE_DIR BUILD_DIR ADDP_SIM
#
# Runs the discovery library's C API as Windows programs use it: cross-builds
# the 64-bit addp.dll and wine_api_test.exe (C, against addp.h and the DLL's
# import library), then, in a private network namespace each, starts the
# simulated devices with ADDP_SIM and runs the program under Wine:
#   one-address    the namespace's lo has 127.0.0.1 only;
#   two-addresses  lo also has 127.0.0.2 (tests/netns-run --extra-addr).
# Wine gets a prefix of its own in a temporary directory, created inside the
# first namespace, so its wineserver (which owns the sockets) lives there too.
# Exits 77 (skipped) when wine64 or the x86_64 cross compiler is missing.
#
# Internally, with --pass NAME PREFIX_DIR OUT_DIR ADDP_SIM, runs one pass
# inside the namespace that tests/netns-run made.
set -euo pipefail

source "$(dirname "$(readlink -f "$0")")/../support/wine.sh"

# ---- One pass, inside the private namespace ------------------------------------
# What stop_pass ends; it also runs when a pass gives up early.
sim_pid=""
wineserver=""

# shellcheck disable=SC2317 # run by the EXIT trap
stop_pass() {
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
    if [[ -n "$wineserver" ]]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
    fi
}

run_pass() {
    local pass="$1" root="$2" out="$3" sim="$4"
    local wine status=0
    wine="$(find_wine)"

    # Sockets opened under Wine are the wineserver's: refuse to go on unless
    # this namespace holds nothing but lo.
    local name
    while read -r name; do
        if [[ "$name" != "lo" ]]; then
            echo "wine_api_test: interface '$name' visible; not a private namespace" >&2
            return 3
        fi
    done < <(ip -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }')

    export WINEPREFIX="$root/prefix" HOME="$root/home" WINEDEBUG=-all
    # No Mono or Gecko installer, no menu entries: a console program needs none.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY
    mkdir -p "$HOME"
    wineserver="$(find_wineserver "$wine")"
    trap stop_pass EXIT
    # A server of this prefix still running would be the previous pass's,
    # making its sockets in that pass's namespace.
    stop_pass

    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        log "creating the Wine prefix (slow the first time)"
        if ! "$wine" wineboot --init >"$out/wineboot.log" 2>&1; then
            cat "$out/wineboot.log" >&2
            echo "FAIL: wineboot could not create the prefix" >&2
            return 1
        fi
        log "prefix ready"
    fi

    # The devices wine_api_test.c expects (kDevices), one whose answers are too
    # long to keep and one that never answers.
    local sim_log="$out/addp-sim-$pass.log"
    "$sim" --restart-silence 3000 \
        --device "mac=02:00:00:00:11:01,ip=192.0.2.10,mask=255.255.255.0,gw=192.0.2.1,name=Banco 1,hw=14,password=vexo" \
        --device "mac=02:00:00:00:11:02,ip=198.51.100.20,mask=255.255.255.0,gw=198.51.100.1,dhcp=on,name=Banco 2,hw=14,password=vexo" \
        --device "mac=02:00:00:00:11:03,ip=203.0.113.30,mask=255.255.255.0,gw=203.0.113.1,name=Banco 3,hw=14,password=vexo,refuse=2:7:Configurazione bloccata" \
        --device "mac=02:00:00:00:11:04,ip=192.0.2.40,mask=255.255.255.0,gw=192.0.2.1,name=Banco 4,hw=14,password=vexo,misbehave=flood" \
        --device "mac=02:00:00:00:11:05,ip=192.0.2.50,mask=255.255.255.0,gw=192.0.2.1,name=Troppo lungo,misbehave=oversize" \
        --device "mac=02:00:00:00:11:0f,ip=192.0.2.15,mask=255.255.255.0,gw=192.0.2.1,name=Muto,misbehave=silent" \
        >"$sim_log" 2>&1 &
    sim_pid=$!
    # Ready once it says so (it has bound its socket and joined the group).
    local tries=0
    until grep -q '^addp-sim: ready' "$sim_log"; do
        if ! kill -0 "$sim_pid" 2>/dev/null || ((++tries > 300)); then
            cat "$sim_log" >&2
            echo "FAIL: addp-sim did not start" >&2
            return 1
        fi
        sleep 0.1
    done

    log "pass $pass"
    "$wine" "$out/wine_api_test.exe" "$pass" || status=$?
    log "pass $pass ended with $status"
    return "$status"
}

if [[ "${1:-}" == "--pass" ]]; then
    shift
    run_pass "$@"
    exit $?
fi

# ---- Outside: build, then one namespace per pass -------------------------------
source_dir="$1"
build_dir="$2"
sim="$3"
prefix=x86_64-w64-mingw32

for tool in "$prefix-gcc-posix" "$prefix-g++-posix" "$prefix-dlltool"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool not found (Debian package g++-mingw-w64-x86-64-posix)"
        exit 77
    fi
done
if ! wine="$(find_wine)" || ! find_wineserver "$wine" >/dev/null; then
    echo "SKIP: wine64 not found (Debian package wine64)"
    exit 77
fi
log "using $wine ($("$wine" --version 2>/dev/null || echo 'version unknown'))"

mkdir -p "$build_dir"
build_log="$build_dir/build-windows-dll.log"
if ! "$source_dir/scripts/build-windows-dll" --arch x86_64 "$build_dir/dll" >"$build_log" 2>&1; then
    cat "$build_log" >&2
    echo "FAIL: the 64-bit cross build failed" >&2
    exit 1
fi
dll=$(tail -n 1 "$build_log")
log "built $dll"

out="$build_dir/run"
rm -rf "$out"
mkdir -p "$out"
cp "$dll" "$out/"
if ! "$prefix-gcc-posix" -std=c11 -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Werror \
    -D_WIN32_WINNT=0x0601 -I"$source_dir/addp/include" \
    "$source_dir/tests/addp/wine_api_test.c" "$(dirname "$dll")/libaddp.dll.a" -liphlpapi \
    -o "$out/wine_api_test.exe"; then
    echo "FAIL: wine_api_test.c does not build against addp.h and the import library" >&2
    exit 1
fi

root="$(mktemp -d "${TMPDIR:-/tmp}/addp-wine.XXXXXX")"
trap 'rm -rf "$root"' EXIT

netns_run="$source_dir/tests/netns-run"
self="$(readlink -f "$0")"
status=0
"$netns_run" -- "$self" --pass one-address "$root" "$out" "$sim" || status=1
"$netns_run" --extra-addr 127.0.0.2 -- "$self" --pass two-addresses "$root" "$out" "$sim" ||
    status=1
log "done"
exit $status
