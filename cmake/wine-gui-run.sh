#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine with a display, for the tests that open
# windows (CTest label "gui"). Like wine-run.sh otherwise: the build's own Wine prefix
# (TANDOR_WINEPREFIX overrides it), created on first use.
#
# Needs DISPLAY (an X server; on CI: xvfb-run -a -s "-screen 0 1024x768x24" ...); without one it
# exits with 77, which CTest counts as skipped. The programs run in a virtual desktop of Wine
# ("TandorTest", 1024x768): with no window manager on the display it gives the windows their
# title bars and fixed places, and programs started by a test share it, so the test can find
# their windows. Wine's server is started here, with the display, unless one runs already; a
# server started by a headless run has no display to give, so scripts/test-windows.sh ends the
# headless server before the GUI tests.
set -euo pipefail
display=${DISPLAY:-}
export TANDOR_KEEP_DISPLAY=1
source "$(dirname "$0")/wine-env.sh"
if [[ -z "$display" ]]; then
  echo "wine-gui-run.sh: no DISPLAY; skipped (run under xvfb-run)" >&2
  exit 77
fi

export WINEPREFIX=${TANDOR_WINEPREFIX:-$(tandor_build_root "$1")/wine-prefix}
tandor_wine_prefix
tandor_wine_server 30
tandor_wine_virtual_desktop "$(basename "$1")"
exec wine "$@"
