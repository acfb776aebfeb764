#!/usr/bin/env bash
# The main job: a full upgrade of the simulated device. Builds what is missing (tandor-update and
# tandor-sim, in build/plain), starts tandor-sim with the sample device on a temporary port
# registry, runs `tandor-update update --yes` against it with the long waits shortened, then stops
# the simulator, which prints its verdict on the device: partitions equal to the package files,
# NV items, EFS files, Wi-Fi MAC and calibration files as before the upgrade, the new firmware
# running. Exits with tandor-update's status, or 1 when the verdict finds a difference.
#
# TANDOR_TIME_SCALE (default 0.01) shortens the pauses of both programs; TANDOR_DEMO_LANG (en or
# ru, default en) picks the language of the tool's texts.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/run-quietly.sh

build="${TANDOR_BUILD_ROOT:-build}/plain"
scale=${TANDOR_TIME_SCALE:-0.01}
lang=${TANDOR_DEMO_LANG:-en}

if [[ ! -f "${build}/build.ninja" ]]; then
  run_quietly cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
echo "Building tandor-update and tandor-sim..."
run_quietly cmake --build "${build}" --target tandor-update tandor-sim tandor_package -j "$(nproc)"
package=$(sed -n 's/^TANDOR_PACKAGE_DIR:PATH=//p' "${build}/CMakeCache.txt")
[[ -n "${package}" ]] || package="${build}/package"

work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n "${sim_pid}" ]] && kill "${sim_pid}" 2>/dev/null && wait "${sim_pid}" 2>/dev/null
  rm -rf "${work}"
}
trap cleanup EXIT

"${build}/sim/pty/tandor-sim" --registry "${work}/ports" --dump "${work}/device.json" \
  --time-scale "${scale}" --verdict "${package}" >"${work}/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [[ -n "$(ls -A "${work}/ports" 2>/dev/null)" ]] && break
  sleep 0.1
done

echo "Upgrading the simulated device (time scale ${scale})..."
status=0
# The simulated device's backup stays with the demo, not among the user's saved backups.
TANDOR_PORT_REGISTRY="${work}/ports" TANDOR_TIME_SCALE="${scale}" XDG_STATE_HOME="${work}/state" \
  "${build}/src/cli/tandor-update" update --yes --lang "${lang}" --work-dir "${work}/tool" ||
  status=$?

# The tool ends right after it has reset the device; the device then boots its firmware. Its
# verdict is taken once it is back on its diagnostic port (or after 10 s).
for _ in $(seq 100); do
  ls "${work}/ports" 2>/dev/null | grep -q "Diag Interface" && break
  sleep 0.1
done

kill -TERM "${sim_pid}"
sim_status=0
wait "${sim_pid}" || sim_status=$?
sim_pid=
echo
sed -n '/^Device verdict:/,$p' "${work}/sim.log"
if ((status == 0 && sim_status != 0)); then
  status=1
fi
exit "${status}"
