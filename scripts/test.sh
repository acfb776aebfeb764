#!/usr/bin/env bash
# Checks the formatting of the sources (clang-format), then builds TandorUpdate and runs every
# test: once plainly, once under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz
# targets briefly (scripts/fuzz.sh, about a minute in all; FUZZ_SECONDS=0 skips them), then the
# Windows build under Wine where it is set up.
# Ends with CTest's summary line; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
build_root=${TANDOR_BUILD_ROOT:-build}

run_suite() {
  local name=$1
  shift
  echo "=== ${name} ==="
  cmake -S . -B "${build_root}/${name}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTANDOR_WERROR=ON "$@" >/dev/null
  cmake --build "${build_root}/${name}" -j "${jobs}"
  (cd "${build_root}/${name}" && ctest --output-on-failure -j "${jobs}")
}

# The sources must be as clang-format writes them (the project's .clang-format); checked first, so
# that a formatting slip fails in seconds rather than after the builds.
check_format() {
  echo "=== format ==="
  if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing: run scripts/setup.sh" >&2
    return 1
  fi
  find src tests sim fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
}

check_format
run_suite plain
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite sanitize -DTANDOR_SANITIZE=ON -DTANDOR_BUILD_BENCH=OFF

fuzz_seconds=${FUZZ_SECONDS:-20}
if ((fuzz_seconds > 0)); then
  FUZZ_SECONDS=${fuzz_seconds} scripts/fuzz.sh
fi

if [[ -x scripts/test-windows.sh ]]; then
  scripts/test-windows.sh
fi
