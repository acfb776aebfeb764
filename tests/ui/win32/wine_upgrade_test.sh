#!/usr/bin/env bash
# A whole upgrade under Wine: TandorUpdate.exe, started with its test-only switch
# /autotest-update, upgrades tandor-sim through the Wine bridge with the firmware package it
# carries. Passes when the program ends by itself with the success result shown and confirmed,
# and the simulator's verdict on the device (every partition written with the package, NV items,
# EFS files, Wi-Fi MAC and calibration as before, the new firmware running) is good.
#
#   wine_upgrade_test.sh BUILD_DIR HOST_TOOLS_DIR PACKAGE_DIR OUT_DIR
#
# BUILD_DIR: the MinGW build (TandorUpdate.exe, wine_port_agent.exe, its wine-prefix);
# HOST_TOOLS_DIR: a host build with tandor-sim and tandor-wine-bridge; OUT_DIR: where the logs and
# the dump go (kept as CI artefacts). Needs DISPLAY (Xvfb); without it exits 77 (skipped).
# TANDOR_TIME_SCALE (default 0.1) shortens the long waits of both the tool and the simulator.
set -euo pipefail
build=$(realpath "$1") host=$(realpath "$2") package=$(realpath "$3") out=$4
display=${DISPLAY:-}
export TANDOR_KEEP_DISPLAY=1
source "$(dirname "$0")/../../../cmake/wine-env.sh"
if [[ -z "$display" ]]; then
  echo "wine_upgrade_test.sh: no DISPLAY; skipped (run under xvfb-run)" >&2
  exit 77
fi
scale=${TANDOR_TIME_SCALE:-0.1}
tool_seconds=900
ready_seconds=120
return_seconds=60

export WINEPREFIX=${TANDOR_WINEPREFIX:-$build/wine-prefix}
tandor_wine_prefix
tandor_wine_server 30
tandor_wine_virtual_desktop TandorUpdate.exe

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
registry="$out/registry"
# A backup left by an earlier run would turn this run into a repair.
rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/TandorUpdate

sim_pid="" bridge_pid=""
stop() {
  local pid=$1
  [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null && wait "$pid"
}
cleanup() {
  local status=$?
  stop "$bridge_pid" || true
  stop "$sim_pid" || true
  if ((status != 0)); then
    for log in sim bridge tool; do
      echo "--- last lines of $out/$log.log"
      tail -n 25 "$out/$log.log" 2>/dev/null || true
    done
  fi
  exit "$status"
}
trap cleanup EXIT

wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}
registry_has_com7() { compgen -G "$registry/*(COM7)" >/dev/null; }
bridge_ready() { grep -q '^ready$' "$out/bridge.log"; }

# The simulator judges the device itself when it ends (--verdict: exit 1 when anything differs).
if ! "$host/sim/pty/tandor-sim" --help | grep -q -- --verdict; then
  echo "$host/sim/pty/tandor-sim has no --verdict: build a tandor-sim that has" >&2
  exit 1
fi
"$host/sim/pty/tandor-sim" --registry "$registry" --dump "$out/dump.json" --time-scale "$scale" \
  --verdict "$package" >"$out/sim.log" 2>&1 &
sim_pid=$!
"$host/sim/wine_bridge/tandor-wine-bridge" --registry "$registry" --wineprefix "$WINEPREFIX" \
  --agent "$build/sim/wine_bridge/wine_port_agent.exe" >"$out/bridge.log" 2>&1 &
bridge_pid=$!
wait_for "$ready_seconds" bridge_ready || { echo "the bridge did not start" >&2; exit 1; }
wait_for "$ready_seconds" registry_has_com7 || { echo "the device did not appear" >&2; exit 1; }

started=$SECONDS
status=0
TANDOR_TIME_SCALE=$scale timeout "$tool_seconds" \
  wine "$build/src/ui/win32/TandorUpdate.exe" /autotest-update >"$out/tool.log" 2>&1 || status=$?
echo "TandorUpdate.exe ended with $status after $((SECONDS - started)) s (time scale $scale)"
if ((status != 0)); then
  echo "expected the success result (0) shown and the dialog closed by itself" >&2
  exit 1
fi
grep -q "autotest: confirming the message box" "$out/tool.log" ||
  { echo "no result box was confirmed" >&2; exit 1; }

# Closing put the device through its after-download steps once more: let it come back up.
wait_for "$return_seconds" registry_has_com7 ||
  { echo "the device did not come back after the close" >&2; exit 1; }
stop "$bridge_pid"
bridge_pid=""
grep '^bridge:' "$out/bridge.log"
sim_status=0
stop "$sim_pid" || sim_status=$?
sim_pid=""
sed -n '/^Device verdict:/,$p' "$out/sim.log"
if ((sim_status != 0)); then
  echo "the simulator's verdict failed (exit $sim_status)" >&2
  exit 1
fi
