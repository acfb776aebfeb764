# Sourced by the scripts that run Windows programs of a cross build: the headless Wine settings
# and the creation of a Wine prefix. Set WINEPREFIX before calling tandor_wine_prefix.
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ru_RU.UTF-8
# The tool is made for Russian Windows: its ANSI code page (windows-1251) is what the tests expect.
# Wine takes it from LC_ALL even where the Linux locale is not installed; bash, which cannot load
# that locale for itself, would warn about it, so the warning is silenced.
{ export LC_ALL=ru_RU.UTF-8; } 2>/dev/null
# Headless unless a caller that runs windows asks to keep the display (wine-gui-run.sh).
[[ -n "${TANDOR_KEEP_DISPLAY:-}" ]] || unset DISPLAY

# The CMake build folder that holds `file` (the folder of its CMakeCache.txt).
tandor_build_root() {
  local dir
  dir=$(cd "$(dirname "$1")" && pwd)
  while [[ "$dir" != / ]]; do
    [[ -f "$dir/CMakeCache.txt" ]] && { echo "$dir"; return; }
    dir=$(dirname "$dir")
  done
  echo "no CMake build folder above $1" >&2
  return 2
}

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

# Makes the programs named (e.g. TandorUpdate.exe) open their windows in Wine's virtual desktop
# "TandorTest" of 1024x768; programs they start inherit it. Written once per prefix and program.
tandor_wine_virtual_desktop() {
  local program marker reg
  for program in "$@"; do
    marker="$WINEPREFIX/.tandor-desktop-$program"
    [[ -f "$marker" ]] && continue
    reg=$(mktemp --suffix=.reg)
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s\\Explorer]\r\n"Desktop"="TandorTest"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"TandorTest"="1024x768"\r\n' \
      "$program" >"$reg"
    wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" </dev/null >/dev/null 2>&1
    rm -f "$reg"
    touch "$marker"
  done
}
