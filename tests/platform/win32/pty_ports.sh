#!/usr/bin/env bash
# Test fixture: two pseudo-terminals joined by socat, mapped as Wine COM ports, so that a test
# program under Wine can talk from one port to the other.
#   pty_ports.sh start <wine prefix> <state folder> <port number> <peer port number>
#   pty_ports.sh stop  <wine prefix> <state folder> <port number> <peer port number>
# TANDOR_WINEPREFIX overrides the prefix, as for wine-run.sh.
set -euo pipefail
action=$1 state=$3 port=$4 peer=$5
source "$(dirname "$0")/../../../cmake/wine-env.sh"
export WINEPREFIX=${TANDOR_WINEPREFIX:-$2}
dosdevices="$WINEPREFIX/dosdevices"

stop() {
  if [[ -f "$state/socat.pid" ]]; then
    kill "$(cat "$state/socat.pid")" 2>/dev/null || true
    rm -f "$state/socat.pid"
  fi
  rm -f "$dosdevices/com${port}" "$dosdevices/com${peer}"
}

start() {
  stop
  tandor_wine_prefix
  mkdir -p "$state"
  rm -f "$state/port" "$state/peer"
  socat "PTY,link=$state/port,raw,echo=0" "PTY,link=$state/peer,raw,echo=0" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$state/socat.pid"
  for _ in $(seq 100); do
    [[ -e "$state/port" && -e "$state/peer" ]] && break
    sleep 0.05
  done
  if [[ ! -e "$state/port" || ! -e "$state/peer" ]]; then
    echo "pty_ports.sh: socat made no pseudo-terminals" >&2
    stop
    exit 1
  fi
  # A link in dosdevices is a COM port for Wine at once.
  ln -sfn "$(readlink -f "$state/port")" "$dosdevices/com${port}"
  ln -sfn "$(readlink -f "$state/peer")" "$dosdevices/com${peer}"
}

"$action"
