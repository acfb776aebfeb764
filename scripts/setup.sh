#!/usr/bin/env bash
# Installs what building and testing TandorUpdate needs on a fresh Debian machine.
# Installs only what is missing; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-dev
  nlohmann-json3-dev libcli11-dev
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth socat
  jq time
  # The --json events are checked against their JSON Schema.
  python3-jsonschema
  # The installed program's manual page (generated from --help) and the bash completion's helpers.
  help2man bash-completion
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
