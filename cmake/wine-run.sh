#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine, headless, in the build's own Wine prefix
# (<build folder>/wine-prefix, the build folder being the one that holds the program's
# CMakeCache.txt). TANDOR_WINEPREFIX overrides the prefix. The prefix is created on first use,
# and Wine's server is kept up for 30 s after the last program.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

export WINEPREFIX=${TANDOR_WINEPREFIX:-$(tandor_build_root "$1")/wine-prefix}
tandor_wine_prefix
tandor_wine_server 30
exec wine "$@"
