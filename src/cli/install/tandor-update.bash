# bash completion for tandor-update: its commands, the options every command takes, each
# command's own options, and folders or files where an option or argument names one.

_tandor_update() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="update detect backup restore backups station doctor"
  local options="--help --version --lang --wait --work-dir --verbose --log --json --yes --design-waits --port --trace-link"

  case $prev in
    --lang)
      mapfile -t COMPREPLY < <(compgen -W "en ru" -- "$cur")
      return
      ;;
    --wait)
      return
      ;;
    --work-dir | --from-backup)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --log | --trace-link | --port | --results)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac

  # The command is the first word that is neither an option nor an option's value.
  local command="" word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --lang | --wait | --work-dir | --log | --from-backup | --port | --trace-link | --results) ((i++)) ;;
      -*) ;;
      *)
        command=$word
        break
        ;;
    esac
  done

  if [[ $cur == -* ]]; then
    case $command in
      update) options+=" --from-backup --all" ;;
      station) options+=" --results" ;;
      restore) options+=" --check --remove" ;;
      detect) options+=" --all" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  case $command in
    "") mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur") ;;
    backup | restore) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
  esac
}

complete -F _tandor_update tandor-update
