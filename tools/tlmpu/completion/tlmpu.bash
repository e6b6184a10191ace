# bash completion for tlmpu(1): commands, their options, the common options
# (before or after the command), flag names, and files for --machine.
_tlmpu() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="ports info status watch pli vkl raw vendor reset locks"
  local common="-h --help --version --printer --flags --json --trace --machine --fast"
  local flags="no-vendor-reset skip-printer-checks allow-network check-status none"

  case $prev in
    --machine | --file | --write-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --flags)
      # Names joined by ',': complete the last one.
      local done=""
      [[ $cur == *,* ]] && done=${cur%,*},
      COMPREPLY=($(compgen -P "$done" -W "$flags" -- "${cur##*,}"))
      return
      ;;
    --printer | --every | --count | --field | --write | --read | --timeout | --request | --value | --data)
      return
      ;;
  esac

  # The command is the first word that is neither an option nor an option's value.
  local command="" i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --printer | --flags | --machine) ((i++)) ;;
      -*) ;;
      *)
        command=$word
        break
        ;;
    esac
  done

  local options=""
  case $command in
    watch) options="--every --count --field" ;;
    pli) options="--auto --silent" ;;
    vkl) options="--file" ;;
    raw) options="--write --write-file --read --timeout" ;;
    vendor) options="--request --value --read --set --data" ;;
  esac

  if [[ -z $command && $cur != -* ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
  fi
}
complete -F _tlmpu tlmpu
