#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine, headless, in the build's own Wine prefix
# (<build folder>/wine-prefix, the build folder being the one that holds the program's
# CMakeCache.txt). TANDOR_WINEPREFIX overrides the prefix. The prefix is created on first use.
set -euo pipefail

program=$1
find_build_root() {
  local dir
  dir=$(cd "$(dirname "$1")" && pwd)
  while [[ "$dir" != / ]]; do
    [[ -f "$dir/CMakeCache.txt" ]] && { echo "$dir"; return; }
    dir=$(dirname "$dir")
  done
  echo "wine-run.sh: no CMake build folder above $1" >&2
  exit 2
}

export WINEPREFIX=${TANDOR_WINEPREFIX:-$(find_build_root "$program")/wine-prefix}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
unset DISPLAY

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  # Two tests starting at once must not both create the prefix.
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      wineboot -i </dev/null >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
