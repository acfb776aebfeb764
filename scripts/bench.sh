#!/usr/bin/env bash
# The performance report. Builds in release mode with the full-size demo package (build/bench),
# then runs:
#   - bench/link_bench: the host's cost per byte (CRC-16, HDLC escaping, frame building, parsing,
#     the additive checksum), random and all-0x7E data, median of 5 repetitions;
#   - bench/upgrade_bench: each transfer method, the NV backup and restore and the whole mode-0
#     upgrade on the simulator's link model (virtual clock), against their protocol bounds;
#   - bench/devices_bench: `update --all` over 1, 2, 4 and 8 simulated devices in one process
#     (virtual clock), against one device's time; and over 1 and 8 with the design's waits;
#   - the real programs: `tandor-update update --yes` against `tandor-sim` over pseudo-terminals,
#     no link model and no device turnaround, on the system clock (the device waits shortened by
#     TANDOR_TIME_SCALE, 0.01 by default, which leaves the transfer itself alone): MB/s of image
#     data and CPU seconds per 100 MB.
# Prints one table (figure, value, unit, bound, ratio) and writes the same rows as
# build/bench/results.json, a list of objects with those five keys. For a rate the ratio is
# value / bound (1 is the bound reached); for a time it is value / bound (1 is no time lost),
# except the two whole-upgrade rows with adaptive and design waits, whose ratio is bound / value.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/run-quietly.sh

build="${TANDOR_BUILD_ROOT:-build}/bench"
scale=${TANDOR_TIME_SCALE:-0.01}
for tool in jq /usr/bin/time; do
  command -v "${tool}" >/dev/null || {
    echo "${tool} is missing: run scripts/setup.sh" >&2
    exit 1
  }
done

if [[ ! -f "${build}/build.ninja" ]]; then
  run_quietly cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTANDOR_DEMO_PACKAGE_FULL_SIZE=ON -DTANDOR_BUILD_TESTS=OFF
fi
echo "Building the benchmarks and the programs (release, full-size package)..." >&2
run_quietly cmake --build "${build}" --target link_bench upgrade_bench devices_bench tandor-update tandor-sim \
  tandor_package -j "$(nproc)"

work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n "${sim_pid}" ]] && kill "${sim_pid}" 2>/dev/null && wait "${sim_pid}" 2>/dev/null
  rm -rf "${work}"
}
trap cleanup EXIT
rows="${work}/rows.jsonl"

# One row: figure, value, unit, bound and ratio (null where there is none).
row() {
  jq -cn --arg figure "$1" --argjson value "$2" --arg unit "$3" --argjson bound "$4" \
    --argjson ratio "$5" \
    '{figure: $figure, value: $value, unit: $unit, bound: $bound, ratio: $ratio}'
}

machine="$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
machine+=", $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)"
echo "Machine: ${machine}; load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# --- Host cost per byte
echo "Host cost per byte (link_bench)..." >&2
"${build}/bench/link_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"${work}/link.json" 2>/dev/null
jq -c '
  def mbs: .bytes_per_second / 1e6;
  [.benchmarks[] | select(.aggregate_name == "median")] as $runs
  | ($runs[] | select(.run_name == "BM_CopyBlock") | mbs) as $memory
  | {
      "BM_Crc16": ["host CRC-16", 1000],
      "BM_HdlcEscape": ["host HDLC escaping", null],
      "BM_BuildStreamWriteFrame": ["host stream-write frame building (1 KiB block)", 1000],
      "BM_BuildFrame": ["host request frame building (1 KiB block)", 1000],
      "BM_ParseFrame": ["host reply parsing (ParseFrame)", null],
      "BM_UnframeRaw": ["host raw reply unframing (UnframeRaw)", null],
      "BM_HdlcUnescape": ["host HDLC unescaping", null],
      "BM_AdditiveChecksum": ["host additive checksum (128 KiB block)", $memory],
      "BM_CopyBlock": ["host memory copy of a 128 KiB block (memory speed)", null]
    } as $figures
  | $runs[]
  | (.run_name | split("/")) as $name
  | $figures[$name[0]] as $figure
  | select($figure != null)
  | {
      figure: ($figure[0] + (if $name[1] == null then "" elif $name[1] == "1" then ", all 0x7E"
                             else ", random data" end)),
      value: mbs, unit: "MB/s", bound: $figure[1],
      ratio: (if $figure[1] == null then null else mbs / $figure[1] end)
    }' "${work}/link.json" >>"${rows}"

# --- The upgrade on the link model
echo "Transfers, NV and the whole upgrade on the link model (upgrade_bench)..." >&2
"${build}/bench/upgrade_bench" >>"${rows}"

# --- Several devices at once
echo "update --all over 1, 2, 4 and 8 simulated devices (devices_bench)..." >&2
"${build}/bench/devices_bench" >>"${rows}"
"${build}/bench/devices_bench" --design-waits 1 8 >>"${rows}"

# --- The real programs over pseudo-terminals
echo "tandor-update against tandor-sim over pseudo-terminals..." >&2
package=$(sed -n 's/^TANDOR_PACKAGE_DIR:PATH=//p' "${build}/CMakeCache.txt")
[[ -n "${package}" ]] || package="${build}/package"
# Every line of the simulator with the time it was printed.
stamp() {
  while IFS= read -r line; do
    printf '%s %s\n' "$(date +%s.%N)" "${line}"
  done
}
mkdir -p "${work}/tmp"
# No link model, and a device that answers at once: what is left is the host and the terminal.
jq '.timing.reply_delay_ms = 0' sim/sample_state.json >"${work}/state.json"
"${build}/sim/pty/tandor-sim" --registry "${work}/ports" --state "${work}/state.json" \
  --time-scale "${scale}" > >(stamp >"${work}/sim.log") 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [[ -n "$(ls -A "${work}/ports" 2>/dev/null)" ]] && break
  sleep 0.1
done
start=$(date +%s.%N)
TMPDIR="${work}/tmp" TANDOR_LOCK_DIR="${work}/tmp" TANDOR_PORT_REGISTRY="${work}/ports" TANDOR_TIME_SCALE="${scale}" \
  /usr/bin/time -f '%U %S' -o "${work}/cpu" \
  "${build}/src/cli/tandor-update" update --yes --work-dir "${work}/tool" \
  >"${work}/tool.log" 2>&1 || {
    echo "tandor-update failed:" >&2
    tail -5 "${work}/tool.log" >&2
    exit 1
  }
end=$(date +%s.%N)
kill -TERM "${sim_pid}"
wait "${sim_pid}" || true
sim_pid=
first=$(awk '/ image opened / {print $1; exit}' "${work}/sim.log")
last=$(awk '/ image written / {t = $1} END {print t}' "${work}/sim.log")
bytes=$(awk '/ image written / {sum += $(NF - 1)} END {print sum}' "${work}/sim.log")
cpu=$(awk '{print $1 + $2}' "${work}/cpu")
# The rate is measured from the first image opened to the last image written.
if [[ -z "${first}" || -z "${last}" ]] ||
  ! awk -v a="${first}" -v z="${last}" 'BEGIN {exit !(z > a)}'; then
  echo "The simulator's log shows no image transfer (no \"image opened\" and \"image written\"" \
    "lines in order): no rate to give. The end of its log:" >&2
  tail -n 20 "${work}/sim.log" >&2
  exit 1
fi
rate=$(awk -v b="${bytes}" -v a="${first}" -v z="${last}" \
  'BEGIN {printf "%.4f", b / (z - a) / 1e6}')
row "real programs over pseudo-terminals: image data (${bytes} bytes, CHECKSUMDL)" \
  "${rate}" "MB/s" 100 "$(awk -v r="${rate}" 'BEGIN {printf "%.4f", r / 100}')" >>"${rows}"
row "real programs: tandor-update CPU time per 100 MB of image data (whole run)" \
  "$(awk -v c="${cpu}" -v b="${bytes}" 'BEGIN {printf "%.4f", c / (b / 1e8)}')" "s" null null \
  >>"${rows}"
row "real programs: whole upgrade, wall time (device waits x ${scale})" \
  "$(awk -v a="${start}" -v z="${end}" 'BEGIN {printf "%.3f", z - a}')" "s" null null >>"${rows}"

# --- The report
jq -s '.' "${rows}" >"${build}/results.json"
echo
echo "Machine: ${machine}; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
jq -r '[.figure, .value, .unit, (.bound // "-"), (.ratio // "-")] | @tsv' "${rows}" |
  awk -F '\t' '
    function number(x) { return x == "-" ? x : sprintf("%.4g", x) }
    BEGIN { printf "%-100s %12s %-5s %12s %8s\n", "figure", "value", "unit", "bound", "ratio" }
    { printf "%-100s %12s %-5s %12s %8s\n", $1, number($2), $3, number($4), number($5) }'
echo "Written: ${build}/results.json"
