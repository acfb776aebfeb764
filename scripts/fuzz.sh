#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for a bounded time, starting from the seeds in fuzz/corpus/<target>.
#   FUZZ_SECONDS  seconds per target (default 20)
# Exits non-zero when a target finds a crash; its log and the crashing input stay in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
build_root=${TANDOR_BUILD_ROOT:-build}
build_dir="${build_root}/fuzz"
targets=(xml_doc_fuzz download_config_fuzz frame_parser_fuzz profile_fuzz)

if ! command -v clang++ >/dev/null; then
  echo "Installing clang"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    clang libclang-rt-dev
fi

echo "=== fuzz (${seconds} s per target) ==="
cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DTANDOR_WERROR=ON -DTANDOR_SANITIZE=ON -DTANDOR_BUILD_FUZZ=ON \
  -DTANDOR_BUILD_TESTS=OFF -DTANDOR_BUILD_BENCH=OFF >/dev/null
cmake --build "${build_dir}" -j "$(nproc)" --target "${targets[@]}"

failed=0
for target in "${targets[@]}"; do
  corpus="${build_dir}/corpus/${target}"
  mkdir -p "${corpus}" "${build_dir}/artifacts/${target}"
  cp -n fuzz/corpus/"${target}"/* "${corpus}/" 2>/dev/null || true
  log="${build_dir}/${target}.log"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "${build_dir}/fuzz/${target}" -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="${build_dir}/artifacts/${target}/" "${corpus}" >"${log}" 2>&1; then
    echo "${target}: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second\(s\)' "${log}" | tail -1)"
  else
    echo "${target}: FAILED (log ${log})"
    tail -n 40 "${log}"
    failed=1
  fi
done
exit "${failed}"
