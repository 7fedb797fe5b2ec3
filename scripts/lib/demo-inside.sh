#!/usr/bin/env bash
# The demo itself, run inside the private namespace by scripts/demo.
set -euo pipefail
build="$1"
what="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
sim="$build/tools/kavrel-sim/kavrel-sim"
ctl="$build/tools/kavrelctl/kavrelctl"
addp_sim="$build/tools/addp-sim/addp-sim"
addpctl="$build/tools/addpctl/addpctl"

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done' EXIT

# Simulated device servers on the discovery group: products of several kinds,
# with locally administered MACs and documentation-range addresses; "Reparto 4"
# has its own password ("altra"), so it refuses the wizard's and the wizard
# asks for it.
"$addp_sim" --restart-silence 3000 \
    --device mac=02:00:00:3A:10:21,ip=192.0.2.20,mask=255.255.255.0,gw=192.0.2.1,name=Magazzino,hw=14 \
    --device mac=02:00:00:3A:10:22,ip=192.0.2.35,mask=255.255.255.0,gw=192.0.2.1,dhcp=on,name=Linea\ nord,hw=1 \
    --device "mac=02:00:00:3A:10:23,ip=192.0.2.41,mask=255.255.255.0,gw=192.0.2.1,name=Ufficio,product=Ostrim Connect Wi-SP" \
    --device mac=02:00:00:3A:10:24,ip=192.0.2.52,mask=255.255.255.0,gw=192.0.2.1,name=Reparto\ 4,hw=9,password=altra \
    </dev/null >/dev/null &
pids+=($!)

# Two simulated modules; the first one's inputs change every couple of seconds.
ip addr replace 127.0.0.2/8 dev lo
"$sim" --port 2101 --inputs 10010 --outputs 00100 --wander 2000 </dev/null >/dev/null &
pids+=($!)
"$sim" --address 127.0.0.2 --port 2101 --inputs 01100 --outputs 10001 </dev/null >/dev/null &
pids+=($!)
sleep 0.3

# The two simulated modules on an MQTT broker of this private network.
demo_bridge() {
    local bridge="$build/tools/kavrel-bridge/kavrel-bridge"
    if [[ ! -x "$bridge" ]] || ! command -v mosquitto >/dev/null || ! command -v mosquitto_sub >/dev/null; then
        echo "(kavrel-bridge or mosquitto is not installed: no MQTT demo)"
        return
    fi
    local dir="$build/demo/bridge"
    mkdir -p "$dir"
    printf 'listener 1883 127.0.0.1\nallow_anonymous true\npersistence false\n' >"$dir/mosquitto.conf"
    {
        printf 'Caldaia\r\n127.0.0.1\r\n2101\r\nTermostato\r\nPressione\r\nFiamma\r\nAllarme\r\nPorta\r\n'
        printf 'Bruciatore\r\nPompa\r\nValvola\r\nVentola\r\nSirena\r\n1000\r\n\r\n'
        printf 'Serra nord\r\n127.0.0.2\r\n2101\r\nUmidit\xe0\r\nPioggia\r\nVento\r\nLuce\r\nLivello\r\n'
        printf 'Irrigazione\r\nFinestre\r\nRiscaldam.\r\nLuci\r\nNebbia\r\n500\r\n\r\n'
    } >"$dir/devices.txt"
    mosquitto -c "$dir/mosquitto.conf" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        (exec 3<>/dev/tcp/127.0.0.1/1883) 2>/dev/null && break
        sleep 0.05
    done
    echo "A broker on this private network; kavrel-bridge puts both modules on it:"
    echo
    echo "\$ kavrel-bridge --list devices.txt --no-discovery &"
    "$bridge" --list "$dir/devices.txt" --no-discovery 2>/dev/null &
    pids+=($!)
    echo "\$ mosquitto_sub -t 'kavrel/#' -v"
    mosquitto_sub -h 127.0.0.1 -t 'kavrel/#' -v -W 3 2>/dev/null | head -40 || true
    echo "\$ mosquitto_sub -t kavrel/caldaia/output/2 -v & mosquitto_pub -t kavrel/caldaia/output/2/set -m ON"
    mosquitto_sub -h 127.0.0.1 -t kavrel/caldaia/output/2 -v -W 3 -C 2 2>/dev/null &
    local watcher=$!
    sleep 0.3
    mosquitto_pub -h 127.0.0.1 -t kavrel/caldaia/output/2/set -m ON || true
    wait "$watcher" || true
    echo
}

# A fleet of 50 more device servers, each silent for 2 to 4 s after its
# restart: apply switches all of them to DHCP side by side, then a second run
# finds nothing left to do.
demo_fleet() {
    local fleet="$build/demo/fleet.csv" i start end
    # On a terminal apply shows one live progress line; elsewhere a line per
    # device as it starts, which the demo leaves out.
    fleet_apply() {
        if [[ -t 2 ]]; then
            "$addpctl" --quiet-ms 1000 apply "$fleet" | tail -n 3 || true
        else
            "$addpctl" --quiet-ms 1000 apply "$fleet" 2> >(grep -v ' of 50, ' >&2) | tail -n 3 || true
        fi
    }
    "$addp_sim" --devices 50 --restart-silence 2000-4000 </dev/null >/dev/null &
    pids+=($!)
    echo "mac,mode,ip,mask,gateway" >"$fleet"
    for ((i = 0; i < 50; i++)); do
        printf '02:00:00:00:00:%02X,dhcp,,,\n' "$i" >>"$fleet"
    done
    sleep 0.3
    echo "50 more device servers, each silent for 2 to 4 s after a restart; a plan"
    echo "switches all of them to DHCP (50 rows of 02:00:00:00:00:NN,dhcp,,,):"
    echo
    echo "\$ addpctl apply fleet.csv | tail -n 3"
    start=$(date +%s%N)
    fleet_apply
    end=$(date +%s%N)
    echo "(50 devices set, restarted and back in $(((end - start) / 1000000)) ms: side by side," \
         "not one after another)"
    echo
    echo "Run again, the devices already have their settings: nothing is sent, nothing restarts."
    echo "\$ addpctl apply fleet.csv | tail -n 3"
    fleet_apply
}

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
    echo "Simulated device servers answer discovery on this private network:"
    echo
    echo "\$ addpctl discover --quiet-ms 1000"
    "$addpctl" discover --quiet-ms 1000 || true
    echo
    echo "A plan for many device servers starts from what answers:"
    echo
    plan="$build/demo/plan.csv"
    mkdir -p "$build/demo"
    echo "\$ addpctl discover --csv --quiet-ms 1000 > plan.csv"
    "$addpctl" discover --csv --quiet-ms 1000 >"$plan" || true
    cat "$plan"
    echo "\$ addpctl apply --dry-run --quiet-ms 1000 plan.csv"
    "$addpctl" apply --dry-run --quiet-ms 1000 "$plan" || true
    echo
    demo_fleet
    echo
    demo_bridge
fi
[[ "$what" == tools ]] && exit 0

have_display() { [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; }

run_manager() {
    # A working folder whose module list names the simulated modules.
    local home="$build/demo/manager"
    mkdir -p "$home/settings"
    {
        printf 'Caldaia\r\n127.0.0.1\r\n2101\r\nTermostato\r\nPressione\r\nFiamma\r\nAllarme\r\nPorta\r\n'
        printf 'Bruciatore\r\nPompa\r\nValvola\r\nVentola\r\nSirena\r\n1000\r\n\r\n'
        printf 'Serra nord\r\n127.0.0.2\r\n2101\r\nUmidit\xe0\r\nPioggia\r\nVento\r\nLuce\r\nLivello\r\n'
        printf 'Irrigazione\r\nFinestre\r\nRiscaldam.\r\nLuci\r\nNebbia\r\n500\r\n\r\n'
        printf 'Spento\r\n127.0.0.3\r\n2101\r\nIN 1\r\nIN 2\r\nIN 3\r\nIN 4\r\nIN 5\r\n'
        printf 'OUT 1\r\nOUT 2\r\nOUT 3\r\nOUT 4\r\nOUT 5\r\n500\r\n\r\n'
    } >"$home/settings/devices.txt"
    if ! have_display; then
        echo "No display here: rendering KavrelManager's windows to PNG files instead."
        QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/manager-shots" "$build/demo/screenshots" 2>/dev/null
        return
    fi
    echo "KavrelManager starts in $home."
    echo "Choose 'Caldaia' (inputs change by themselves) or 'Serra nord' in the list;"
    echo "'Spento' has no module behind it and stops after five failed polls."
    (cd "$home" && "$build/manager/console/KavrelManager")
}

run_wizard() {
    if ! have_display; then
        echo "No display here: rendering OstrimDeviceWiz's pages to PNG files instead."
        # In a namespace of its own: its simulated devices are not the demo's.
        QT_QPA_PLATFORM=offscreen "$root/tests/netns-run" -- \
            "$build/tools/screenshots/wizard-shots" "$build/demo/screenshots" 2>/dev/null
        return
    fi
    echo "OstrimDeviceWiz finds four simulated device servers. 'Reparto 4' has"
    echo "another password: the wizard asks for it (type 'altra'); the others take"
    echo "the settings and restart."
    "$build/wizard/pages/OstrimDeviceWiz"
}

[[ "$what" == all || "$what" == manager ]] && run_manager
[[ "$what" == all || "$what" == wizard ]] && run_wizard
exit 0
