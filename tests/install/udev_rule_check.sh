# shellcheck shell=bash
# A udev rule file checked without udev (udevadm verify exists from systemd 254 on only):
#   udev_rule_syntax_errors FILE
#       prints one line per line of FILE that udev would not take: a key it does not know, an
#       operator the key does not take, a value without quotes, a GOTO without its LABEL;
#   udev_rule_apply FILE SUBSYSTEM ACTION PARENT...
#       runs FILE's rules on the event of a tty (or other) device whose parents, nearest first,
#       have the attributes PARENT ("name=value" lines) and prints what the rules gave it: its
#       tags, then the properties they set that are not their own marks (NAME=value), on one line.
# Only the keys this project's rules use are applied: ACTION, SUBSYSTEM, ENV, ATTRS, TAG, GOTO
# and LABEL; as udev does, every ATTRS key of a rule must match on one and the same parent, and
# a rule's assignments take effect only when all its matches hold.

_udev_item='^[[:space:]]*([A-Z_]+)(\{([^}]*)\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"([^"]*)"[[:space:]]*(,|$)'
_udev_match_keys=" ACTION DEVPATH KERNEL KERNELS NAME SYMLINK SUBSYSTEM SUBSYSTEMS DRIVER DRIVERS ATTR ATTRS SYSCTL ENV CONST TAG TAGS TEST PROGRAM RESULT "
_udev_assign_keys=" NAME SYMLINK OWNER GROUP MODE TAG ENV ATTR SYSCTL RUN LABEL GOTO IMPORT OPTIONS SECLABEL "
_udev_keys_with_attribute=" ATTR ATTRS SYSCTL ENV CONST IMPORT SECLABEL "

# Calls `handler KEY ATTRIBUTE OPERATOR VALUE` for each item of a rule line; false when the line
# is not a list of items.
_udev_items() {
  local line=$1 handler=$2
  [[ ${line} =~ ^[[:space:]]*$ ]] && return 1
  while [[ -n ${line} ]]; do
    [[ ${line} =~ ${_udev_item} ]] || return 1
    "${handler}" "${BASH_REMATCH[1]}" "${BASH_REMATCH[3]}" "${BASH_REMATCH[4]}" "${BASH_REMATCH[5]}"
    line=${line:${#BASH_REMATCH[0]}}
    [[ ${BASH_REMATCH[6]} == "," && -z ${line//[[:space:]]/} ]] && return 1
  done
  return 0
}

# The lines of FILE that are rules (comments and blank lines left out), continuations joined.
_udev_rule_lines() {
  local line joined=""
  while IFS= read -r line || [[ -n ${line} ]]; do
    if [[ ${line} == *\\ ]]; then
      joined+=${line%\\}
      continue
    fi
    line=${joined}${line}
    joined=""
    [[ ${line} =~ ^[[:space:]]*(#|$) ]] && continue
    printf '%s\n' "${line}"
  done <"$1"
}

_udev_syntax_item() {
  local key=$1 attribute=$2 operator=$3
  local kind=" match "
  [[ ${operator} == "==" || ${operator} == "!=" ]] || kind=" assign "
  if [[ ${kind} == " match " && ${_udev_match_keys} != *" ${key} "* ]] ||
    [[ ${kind} == " assign " && ${_udev_assign_keys} != *" ${key} "* ]]; then
    _udev_problems+=("${key} does not take ${operator}")
  fi
  if [[ ${_udev_keys_with_attribute} == *" ${key} "* && -z ${attribute} &&
    ${key} != IMPORT && ${key} != SECLABEL ]]; then
    _udev_problems+=("${key} needs {name}")
  fi
  [[ ${key} == GOTO ]] && _udev_gotos+=("$4")
  [[ ${key} == LABEL ]] && _udev_labels+=("$4")
  return 0
}

udev_rule_syntax_errors() {
  local line number=0
  _udev_gotos=()
  _udev_labels=()
  while IFS= read -r line; do
    number=$((number + 1))
    _udev_problems=()
    _udev_items "${line}" _udev_syntax_item || _udev_problems+=("not a list of KEY op \"value\"")
    local problem
    for problem in "${_udev_problems[@]}"; do
      echo "rule ${number}: ${problem}: ${line}"
    done
  done < <(_udev_rule_lines "$1")
  local goto
  for goto in "${_udev_gotos[@]}"; do
    [[ " ${_udev_labels[*]} " == *" ${goto} "* ]] || echo "GOTO \"${goto}\" has no LABEL"
  done
}

# The value of attribute $2 in the "name=value" lines $1; false when it has none.
_udev_attribute() {
  local line
  while IFS= read -r line; do
    [[ ${line%%=*} == "$2" ]] && printf '%s' "${line#*=}" && return 0
  done <<<"$1"
  return 1
}

# Whether `value` matches the udev pattern (shell glob; "|" separates alternatives).
_udev_glob() {
  local value=$1 pattern alternative
  [[ -z $2 ]] && { [[ -z ${value} ]]; return; }
  IFS='|' read -ra pattern <<<"$2"
  for alternative in "${pattern[@]}"; do
    # shellcheck disable=SC2053
    [[ ${value} == ${alternative} ]] && return 0
  done
  return 1
}

_udev_collect_item() {
  _udev_rule_items+=("$1" "$2" "$3" "$4")
}

# Whether all the ATTRS items of the rule match on one parent.
_udev_attrs_match() {
  local parent i value found
  for parent in "${_udev_parents[@]}"; do
    found=1
    for ((i = 0; i < ${#_udev_rule_items[@]}; i += 4)); do
      [[ ${_udev_rule_items[i]} == ATTRS ]] || continue
      # Only == is applied to ATTRS here.
      if [[ ${_udev_rule_items[i + 2]} != "==" ]] ||
        ! value=$(_udev_attribute "${parent}" "${_udev_rule_items[i + 1]}") ||
        ! _udev_glob "${value}" "${_udev_rule_items[i + 3]}"; then
        found=0
        break
      fi
    done
    ((found)) && return 0
  done
  return 1
}

udev_rule_apply() {
  local file=$1 subsystem=$2 action=$3
  shift 3
  _udev_parents=("$@")
  local -A env=()
  local tags="" skip_to="" line i key attribute operator value matches has_attrs
  while IFS= read -r line; do
    _udev_rule_items=()
    _udev_items "${line}" _udev_collect_item || return 1
    if [[ -n ${skip_to} ]]; then
      [[ ${_udev_rule_items[0]} == LABEL && ${_udev_rule_items[3]} == "${skip_to}" ]] && skip_to=""
      continue
    fi
    matches=1
    has_attrs=0
    for ((i = 0; i < ${#_udev_rule_items[@]}; i += 4)); do
      key=${_udev_rule_items[i]} attribute=${_udev_rule_items[i + 1]}
      operator=${_udev_rule_items[i + 2]} value=${_udev_rule_items[i + 3]}
      [[ ${operator} == "==" || ${operator} == "!=" ]] || continue
      local actual=""
      case ${key} in
        ACTION) actual=${action} ;;
        SUBSYSTEM) actual=${subsystem} ;;
        ENV) actual=${env[${attribute}]:-} ;;
        ATTRS)
          has_attrs=1
          continue
          ;;
        *) return 1 ;;
      esac
      local equal=0
      _udev_glob "${actual}" "${value}" && equal=1
      [[ ${operator} == "==" ]] && ((equal == 0)) && matches=0
      [[ ${operator} == "!=" ]] && ((equal == 1)) && matches=0
    done
    ((has_attrs)) && ! _udev_attrs_match && matches=0
    ((matches)) || continue
    for ((i = 0; i < ${#_udev_rule_items[@]}; i += 4)); do
      key=${_udev_rule_items[i]} attribute=${_udev_rule_items[i + 1]}
      operator=${_udev_rule_items[i + 2]} value=${_udev_rule_items[i + 3]}
      [[ ${operator} == "==" || ${operator} == "!=" ]] && continue
      case ${key} in
        ENV) env[${attribute}]=${value} ;;
        TAG) tags+="${tags:+ }${value}" ;;
        GOTO) skip_to=${value} ;;
        LABEL) ;;
        *) return 1 ;;
      esac
    done
  done < <(_udev_rule_lines "${file}")
  local result=${tags} name
  for name in $(printf '%s\n' "${!env[@]}" | sort); do
    [[ ${name} == TANDOR_UPDATE_* ]] && continue
    result+="${result:+ }${name}=${env[${name}]}"
  done
  printf '%s\n' "${result}"
}
