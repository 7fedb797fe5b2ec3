#!/usr/bin/env bash
# The demo itself, run inside the private namespace by scripts/demo.
set -euo pipefail
build="$1"
what="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
sim="$build/tools/kavrel-sim/kavrel-sim"
ctl="$build/tools/kavrelctl/kavrelctl"

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done' EXIT

# Two simulated modules; the first one's inputs change every couple of seconds.
ip addr replace 127.0.0.2/8 dev lo
"$sim" --port 2101 --inputs 10010 --outputs 00100 --wander 2000 </dev/null >/dev/null &
pids+=($!)
"$sim" --address 127.0.0.2 --port 2101 --inputs 01100 --outputs 10001 </dev/null >/dev/null &
pids+=($!)
sleep 0.3

if [[ "$what" == all || "$what" == tools ]]; then
    run() {
        echo "\$ kavrelctl $*"
        "$ctl" "$@" || true
    }
    echo "A simulated module listens on 127.0.0.1:2101."
    echo
    run inputs 127.0.0.1 2101
    run outputs 127.0.0.1 2101
    run set 127.0.0.1 2101 10101
    run outputs 127.0.0.1 2101
    echo
fi
[[ "$what" == tools ]] && exit 0

# A working folder whose module list names the simulated modules.
home="$build/demo/manager"
mkdir -p "$home/settings"
{
    printf 'Caldaia\r\n127.0.0.1\r\n2101\r\nTermostato\r\nPressione\r\nFiamma\r\nAllarme\r\nPorta\r\n'
    printf 'Bruciatore\r\nPompa\r\nValvola\r\nVentola\r\nSirena\r\n1000\r\n\r\n'
    printf 'Serra nord\r\n127.0.0.2\r\n2101\r\nUmidit\xe0\r\nPioggia\r\nVento\r\nLuce\r\nLivello\r\n'
    printf 'Irrigazione\r\nFinestre\r\nRiscaldam.\r\nLuci\r\nNebbia\r\n500\r\n\r\n'
    printf 'Spento\r\n127.0.0.3\r\n2101\r\nIN 1\r\nIN 2\r\nIN 3\r\nIN 4\r\nIN 5\r\n'
    printf 'OUT 1\r\nOUT 2\r\nOUT 3\r\nOUT 4\r\nOUT 5\r\n500\r\n\r\n'
} >"$home/settings/devices.txt"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display here: rendering the windows to PNG files instead."
    QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/manager-shots" "$build/demo/screenshots" 2>/dev/null
    exit 0
fi
echo "KavrelManager starts in $home."
echo "Choose 'Caldaia' (inputs change by themselves) or 'Serra nord' in the list;"
echo "'Spento' has no module behind it and stops after five failed polls."
cd "$home"
"$build/manager/console/KavrelManager"
