# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for introtool: its commands, each command's options, and files or folders where an
# option or argument names one. Needs nothing of the bash-completion package.

_introtool() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  local commands="init pack inspect verify texts record convert"
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${COMP_WORDS[1]}
  local options= slots="farewell altered integrity logo"
  case $command in
    init) options="--from --help" ;;
    pack) options="--exe --texts --target --farewell --altered --integrity --logo --out --release-dir --dither --help" ;;
    texts) options="--help" ;;
    inspect) options="--render --help" ;;
    verify) options="--help" ;;
    record) options="--out --key-at-frame --key-at-ms --key --frames --snapshots --heap-limit --video --size --fps --snapshots-scaled --help" ;;
    convert) options="--slot --dither --help" ;;
    *) return ;;
  esac
  options+=" --quiet --verbose"

  # The value of the option before the cursor.
  case $prev in
    --exe | --texts | --from | --farewell | --altered | --integrity | --logo | --video)
      _introtool_files -f "$cur"
      return
      ;;
    --release-dir | --render)
      _introtool_files -d "$cur"
      return
      ;;
    --out | -o)
      # pack writes a program file (a folder for the web), record a folder.
      if [[ $command == record || " ${COMP_WORDS[*]} " == *" web "* ]]; then _introtool_files -d "$cur"; else _introtool_files -f "$cur"; fi
      return
      ;;
    --slot)
      COMPREPLY=($(compgen -W "$slots" -- "$cur"))
      return
      ;;
    --target)
      COMPREPLY=($(compgen -W "linux windows web" -- "$cur"))
      return
      ;;
    --size)
      COMPREPLY=($(compgen -W "1280x960 640x480 1920x1440 960x720" -- "$cur"))
      return
      ;;
    --fps)
      COMPREPLY=($(compgen -W "70.086 60 50 30" -- "$cur"))
      return
      ;;
    --key) COMPREPLY=($(compgen -W "break" -- "$cur")) && return ;;
    --key-at-frame | --key-at-ms | --frames | --heap-limit) return ;;  # a number: nothing to offer
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # Arguments: program files, pictures, release files; verify's second argument is a folder.
  if [[ $command == init ]]; then
    _introtool_files -d "$cur"
    return
  fi
  if [[ $command == verify ]]; then
    local i args=0
    for ((i = 2; i < COMP_CWORD; i++)); do [[ ${COMP_WORDS[i]} == -* ]] || ((args++)); done
    if ((args == 1)); then
      _introtool_files -d "$cur"
      return
    fi
  fi
  _introtool_files -f "$cur"
}

# COMPREPLY: the files (-f) or folders (-d) that start with $2, names with spaces kept whole.
_introtool_files() {
  local IFS=$'\n'
  COMPREPLY=($(compgen "$1" -- "$2"))
  compopt -o filenames 2>/dev/null
  [[ $1 == -d ]] && compopt -o nospace 2>/dev/null
  return 0
}

complete -F _introtool introtool
