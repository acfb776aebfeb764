#!/usr/bin/env bash
# Cross-builds TandorUpdate for Windows with MinGW-w64 into build/windows and runs its tests under
# Wine, headless, in a Wine prefix inside that build folder. GoogleTest is built from Debian's
# sources with the same toolchain into build/windows/googletest. The firmware package comes from
# the host build in build/plain (its demo package, or the folder it was configured with), which
# is configured and made first where needed: the Windows build has no demo package generator.
# Checks that no program needs a MinGW runtime DLL. The tests that open windows (CTest label
# "gui": TandorUpdate.exe's dialog, and a whole upgrade of tandor-sim through the Wine bridge, with
# the host build's tandor-sim and tandor-wine-bridge) run afterwards under Xvfb; their screenshot
# and logs stay in build/windows/artifacts. Ends with CTest's summary line; exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/run-quietly.sh

jobs=$(nproc)
build_root=${TANDOR_BUILD_ROOT:-build}
build="${build_root}/windows"
toolchain="$PWD/cmake/mingw-w64.cmake"
gtest_src=/usr/src/googletest
gtest_prefix="$PWD/${build}/googletest"

echo "=== windows ==="
host="${build_root}/plain"
if [[ ! -f "${host}/CMakeCache.txt" ]]; then
  run_quietly cmake -S . -B "${host}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDOR_WERROR=ON
fi
run_quietly cmake --build "${host}" --target tandor_package tandor-sim tandor-wine-bridge \
  -j "${jobs}"
package_dir=$(sed -n 's/^TANDOR_PACKAGE_DIR:PATH=//p' "${host}/CMakeCache.txt")
package_dir=$(realpath "${package_dir:-${host}/package}")

if [[ ! -f "${gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake" ]]; then
  run_quietly cmake -S "${gtest_src}" -B "${build}/googletest-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="${toolchain}" \
    -DCMAKE_INSTALL_PREFIX="${gtest_prefix}" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  run_quietly cmake --build "${build}/googletest-build" -j "${jobs}"
  run_quietly cmake --install "${build}/googletest-build"
fi

run_quietly cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDOR_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="${toolchain}" -DGTest_DIR="${gtest_prefix}/lib/cmake/GTest" \
  -DTANDOR_PACKAGE_DIR="${package_dir}" -DTANDOR_HOST_TOOLS_DIR="$(realpath "${host}")"
cmake --build "${build}" -j "${jobs}"

# Statically linked programs import system DLLs only; a MinGW runtime DLL would be missing on a
# user's machine.
runtime_dlls='libstdc\+\+-6\.dll|libgcc_s_[a-z0-9_]*\.dll|libwinpthread-1\.dll|libssp-0\.dll'
programs=0
found_runtime=0
while IFS= read -r -d '' program; do
  programs=$((programs + 1))
  if x86_64-w64-mingw32-objdump -p "${program}" | grep -iE "DLL Name: (${runtime_dlls})"; then
    echo "${program} needs a MinGW runtime DLL" >&2
    found_runtime=1
  fi
done < <(find "${build}" -name '*.exe' -not -path '*/googletest-build/*' \
  -not -path '*/CMakeFiles/*' -not -path '*/wine-prefix/*' -print0)
if ((programs == 0 || found_runtime)); then
  echo "Windows programs checked: ${programs}; a MinGW runtime DLL or no program found" >&2
  exit 1
fi
echo "Windows programs checked: ${programs}, none needs a MinGW runtime DLL"

source cmake/wine-env.sh
export WINEPREFIX="$PWD/${build}/wine-prefix"
unset TANDOR_WINEPREFIX
tandor_wine_prefix
wineserver -k 2>/dev/null || true
tandor_wine_server ""
trap 'wineserver -k || true' EXIT

(cd "${build}" && ctest --output-on-failure -j "${jobs}" -LE gui)

# The windows need a display, and Wine's server must be started with it: the headless one ends
# first, and the GUI tests start their own (cmake/wine-gui-run.sh).
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: run scripts/setup.sh" >&2
  exit 1
fi
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
(cd "${build}" &&
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -L gui)
