#!/usr/bin/env bash
# The installation of tandor-update on Linux, from a finished build: `cmake --install` into a
# temporary prefix gives the program, its manual page, the bash and zsh completions and the udev
# rule, each checked for what it has to do; the .deb that CPack builds holds the same files under
# /usr, and its program runs.
#
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

# shellcheck source=tests/install/udev_rule_check.sh
source "${here}/udev_rule_check.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "--- $*"; }

# Runs a command quietly; on failure shows its output and stops the test.
run() {
  local log=${work}/last.log
  if ! "$@" >"${log}" 2>&1; then
    cat "${log}" >&2
    echo "FAIL: $*" >&2
    exit 1
  fi
}

step "cmake --install into a temporary prefix"
prefix=${work}/prefix
run cmake --install "${build}" --prefix "${prefix}"
program=${prefix}/bin/tandor-update
man_page=${prefix}/share/man/man1/tandor-update.1.gz
bash_completion=${prefix}/share/bash-completion/completions/tandor-update
zsh_completion=${prefix}/share/zsh/site-functions/_tandor-update
rule=${prefix}/lib/udev/rules.d/70-tandor-update.rules
for file in "${program}" "${man_page}" "${bash_completion}" "${zsh_completion}" "${rule}"; do
  [[ -f ${file} ]] || fail "not installed: ${file#"${prefix}"/}"
done
((failures == 0)) || exit 1

step "the program"
version=$("${program}" --version)
[[ ${version} == "tandor-update "* ]] || fail "--version printed: ${version}"
help=$("${program}" --help)

# The commands and the long options, as --help and each command's --help list them.
commands=$(awk '/^Subcommands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }' <<<"${help}")
[[ -n ${commands} ]] || fail "no commands in --help"
# The long options of the "Options:" section of a help text.
listed_options() {
  awk '/^Options:/ { listed = 1; next } /^[A-Z]/ { listed = 0 } listed { print $1 }' |
    grep -oE -- '--[a-z][a-z-]+' | sort -u
}
common_options=$(listed_options <<<"${help}")
declare -A command_options
for command in ${commands}; do
  command_options[${command}]=$("${program}" "${command}" --help | listed_options)
done

step "the manual page"
page_text=${work}/page.txt
if command -v man >/dev/null; then
  MANWIDTH=100 man -l "${man_page}" >"${page_text}" 2>"${work}/man.err" || fail "man -l failed"
  if [[ -s ${work}/man.err ]]; then
    fail "man -l warned: $(cat "${work}/man.err")"
  fi
elif command -v nroff >/dev/null; then
  gzip -dc "${man_page}" | nroff -man >"${page_text}" || fail "nroff failed"
else
  gzip -dc "${man_page}" >"${page_text}"
fi
if command -v groff >/dev/null; then
  warnings=$(gzip -dc "${man_page}" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z ${warnings} ]] || fail "groff warns about the manual page: ${warnings}"
fi
gzip -dc "${man_page}" | grep -q '^\.TH TANDOR-UPDATE "1"' || fail "the manual page has no .TH header"
for word in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES TANDOR_PORT_REGISTRY \
  70-tandor-update.rules ${commands} ${common_options}; do
  grep -qF -- "${word}" "${page_text}" || fail "the manual page lacks ${word}"
done

step "the bash completion"
# The words bash offers after the words given (the last one is the word being completed).
complete_words() {
  bash -c 'source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tandor_update
    printf "%s\n" "${COMPREPLY[@]}"' _ "${bash_completion}" "$@" | sort
}
expect_words() {
  local expected=$1
  shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ')
  [[ ${got} == "${expected} " ]] || fail "bash completes '$*' to '${got}', not '${expected}'"
}
registered=$(bash -c 'source "$1"; complete -p tandor-update' _ "${bash_completion}")
[[ ${registered} == *"-F _tandor_update tandor-update" ]] || fail "bash: ${registered}"
expect_words "$(sort <<<"${commands}" | tr '\n' ' ' | sed 's/ $//')" tandor-update ""
expect_words "detect doctor" tandor-update d
expect_words "--lang --log" tandor-update --l
expect_words "en ru" tandor-update --lang ""
expect_words "doctor" tandor-update --work-dir /tmp --wait 5 doc
mkdir -p "${work}/backups/one" "${work}/backups/two"
expect_words "${work}/backups/one ${work}/backups/two" tandor-update restore "${work}/backups/"
expect_words "${work}/backups/one" tandor-update update --from-backup "${work}/backups/o"
# Every command is offered its own options and the common ones.
for command in ${commands}; do
  offered=$(complete_words tandor-update "${command}" --)
  for option in ${common_options} ${command_options[${command}]}; do
    grep -qxF -- "${option}" <<<"${offered}" || fail "bash offers ${command} no ${option}"
  done
done

step "the zsh completion"
head -1 "${zsh_completion}" | grep -qx '#compdef tandor-update' || fail "zsh: no #compdef line"
if command -v zsh >/dev/null; then
  zsh -n "${zsh_completion}" || fail "zsh finds the completion's syntax wrong"
fi
all_command_options=$(printf '%s\n' "${command_options[@]}")
for word in ${commands} ${common_options} ${all_command_options}; do
  grep -qF -- "${word}" "${zsh_completion}" || fail "the zsh completion lacks ${word}"
done

step "the udev rule"
if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify --resolve-names=never "${rule}" || fail "udevadm verify rejects the rule"
else
  echo "(udevadm verify is not available: the rule's syntax is checked line by line)"
fi
udev_rule_syntax_errors "${rule}" >"${work}/syntax.txt" || true
[[ ! -s ${work}/syntax.txt ]] || fail "the udev rule's syntax: $(cat "${work}/syntax.txt")"
# Which ports get the logged-in user's access and are kept from ModemManager. A device is its
# event's subsystem and action, then the attributes of the devices above the tty, nearest first
# (the interface, then the USB device), one "name=value" a line.
check_port() {
  local expected=$1 name=$2 subsystem=$3 action=$4
  shift 4
  local result
  result=$(udev_rule_apply "${rule}" "${subsystem}" "${action}" "$@")
  [[ ${result} == "${expected}" ]] || fail "udev rule, ${name}: '${result}', not '${expected}'"
}
telnova=$'idVendor=1e0e\nidProduct=9001\nmanufacturer=TELNOVA\nproduct=TELNOVA Mobile'
port="uaccess ID_MM_DEVICE_IGNORE=1"
check_port "${port}" "normal firmware, the diagnostic interface" tty add \
  $'interface=TELNOVA Mobile Diag Interface\nbInterfaceNumber=00' "${telnova}"
check_port "${port}" "normal firmware, DIAG in upper case" tty add \
  $'interface=Mobile DIAG Interface\nbInterfaceNumber=00' "${telnova}"
check_port "" "normal firmware, another interface" tty add \
  $'interface=TELNOVA Mobile Modem\nbInterfaceNumber=02' "${telnova}"
check_port "" "normal firmware, an interface without a string" tty add \
  $'bInterfaceNumber=03' "${telnova}"
check_port "${port}" "boot downloader" tty add $'bInterfaceNumber=00' \
  $'idVendor=05c6\nidProduct=9008\nmanufacturer=Qualcomm CDMA Technologies MSM\nproduct=QHSUSB__BULK'
check_port "${port}" "boot downloader without strings" tty add $'bInterfaceNumber=00' \
  $'idVendor=05c6\nidProduct=9008'
check_port "${port}" "flash programmer" tty change $'bInterfaceNumber=00' \
  $'idVendor=05c6\nidProduct=9008\nproduct=Qualcomm HS-USB Diagnostics 9008'
check_port "${port}" "a download port named QDLoader" tty add $'bInterfaceNumber=00' \
  $'idVendor=1e0e\nidProduct=9008\nproduct=Qualcomm HS-USB QDLoader 9008'
check_port "" "another maker's diagnostic port" tty add \
  $'interface=DIAG\nbInterfaceNumber=00' $'idVendor=2c7c\nidProduct=0125\nproduct=EC25'
check_port "" "the device going away" tty remove \
  $'interface=TELNOVA Mobile Diag Interface\nbInterfaceNumber=00' "${telnova}"
check_port "" "the USB interface itself" usb add \
  $'interface=TELNOVA Mobile Diag Interface\nbInterfaceNumber=00' "${telnova}"

step "the .deb"
run cpack -G DEB --config "${build}/CPackConfig.cmake" -B "${work}/deb"
debs=("${work}"/deb/tandor-update_*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no tandor-update_*.deb"
deb=${debs[0]}
dpkg-deb -c "${deb}" | awk '{ print $NF }' >"${work}/listing.txt"
for file in ./usr/bin/tandor-update ./usr/share/man/man1/tandor-update.1.gz \
  ./usr/share/bash-completion/completions/tandor-update \
  ./usr/share/zsh/vendor-completions/_tandor-update \
  ./usr/lib/udev/rules.d/70-tandor-update.rules; do
  grep -qxF -- "${file}" "${work}/listing.txt" || fail "the .deb lacks ${file}"
done
[[ $(dpkg-deb -f "${deb}" Package) == tandor-update ]] || fail "the .deb's package name"
[[ $(dpkg-deb -f "${deb}" Depends) == *libc6* ]] || fail "the .deb names no libc6 dependency"
dpkg-deb -x "${deb}" "${work}/root"
[[ $("${work}/root/usr/bin/tandor-update" --version) == "${version}" ]] ||
  fail "the packaged program's --version differs from the built one's"
cmp -s "${work}/root/usr/lib/udev/rules.d/70-tandor-update.rules" \
  "${source_dir}/src/cli/install/70-tandor-update.rules" || fail "the .deb's rule differs"

if ((failures > 0)); then
  echo "${failures} check(s) failed" >&2
  exit 1
fi
echo "The installation and the .deb hold what they must."
