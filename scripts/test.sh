#!/usr/bin/env bash
# Builds TandorUpdate and runs every test: once plainly, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets briefly (scripts/fuzz.sh, about a minute in
# all; FUZZ_SECONDS=0 skips them), then the Windows build under Wine where it is set up.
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
