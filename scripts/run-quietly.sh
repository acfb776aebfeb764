# Sourced by the scripts: run_quietly runs a command (a configure or build step) with its output
# kept in a log file, and shows the end of that log when the command fails, so that a failing
# build under `set -e` does not end the script without a word.
run_quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"${log}" 2>&1; then
    tail -n 50 "${log}" >&2
    echo "Failed: $*" >&2
    rm -f "${log}"
    return 1
  fi
  rm -f "${log}"
}
