#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine, headless, in the build's own Wine prefix
# (<build folder>/wine-prefix, the build folder being the one that holds the program's
# CMakeCache.txt). TANDOR_WINEPREFIX overrides the prefix. The prefix is created on first use,
# and Wine's server is kept up for 30 s after the last program.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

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

export WINEPREFIX=${TANDOR_WINEPREFIX:-$(find_build_root "$1")/wine-prefix}
tandor_wine_prefix
tandor_wine_server 30
exec wine "$@"
