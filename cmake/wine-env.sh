# Sourced by the scripts that run Windows programs of a cross build: the headless Wine settings
# and the creation of a Wine prefix. Set WINEPREFIX before calling tandor_wine_prefix.
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ru_RU.UTF-8
# The tool is made for Russian Windows: its ANSI code page (windows-1251) is what the tests expect.
# Wine takes it from LC_ALL even where the Linux locale is not installed; bash, which cannot load
# that locale for itself, would warn about it, so the warning is silenced.
{ export LC_ALL=ru_RU.UTF-8; } 2>/dev/null
unset DISPLAY

# Creates $WINEPREFIX once; two callers at the same time do not both create it.
tandor_wine_prefix() {
  [[ -f "$WINEPREFIX/system.reg" ]] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      wineboot -i </dev/null >/dev/null 2>&1 9>&-
      wineserver -w 9>&-
    fi
  ) 9>"$WINEPREFIX.lock"
}

# Starts Wine's server and its system services for $WINEPREFIX unless a server runs already.
# Started here, with their output going nowhere, they never hold a test runner's output pipe open
# (CTest would wait for it); and a server that stays up spares every program Wine's start-up and
# shut-down. `persist` is wineserver's -p argument: seconds to stay after the last program, or
# empty for as long as it is not killed.
tandor_wine_server() {
  local persist=$1
  (
    flock 9
    # wineserver refuses (exit code 2) when a server for the prefix is already up.
    # The server must not inherit the lock (descriptor 9), or it would hold it for its life.
    if wineserver "-p${persist}" </dev/null >/dev/null 2>&1 9>&-; then
      wine wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$WINEPREFIX.lock"
}
