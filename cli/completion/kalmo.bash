# bash completion for kalmo: its commands, each command's options, files
# where a file is named, and recipient addresses from the key directory.
#
# The addresses are the names of the public key files (ADDRESS#.pubrsa) in
# the directory `kalmo` would read: --keydir when given, else $KALMO_HOME,
# else a portable copy's own directory, else the user's data directory.
# Nothing is opened or decrypted, so no passphrase is ever asked, and no
# file name is ever evaluated.

_kalmo_key_dir() {
  local i
  for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
    case ${COMP_WORDS[i]} in
      --keydir) printf '%s\n' "${COMP_WORDS[i + 1]}"; return ;;
      --keydir=*) printf '%s\n' "${COMP_WORDS[i]#--keydir=}"; return ;;
    esac
  done
  if [[ $KALMO_HOME == /* ]]; then
    printf '%s\n' "$KALMO_HOME"
    return
  fi
  local exe
  exe=$(command -v kalmo 2>/dev/null)
  if [[ -n $exe && -e ${exe%/*}/kalmo.portable ]]; then
    printf '%s\n' "${exe%/*}"
    return
  fi
  local data=${XDG_DATA_HOME:-}
  [[ $data == /* ]] || data=$HOME/.local/share
  printf '%s\n' "$data/kalmoclipboard/keys"
}

# Appends to COMPREPLY each address that begins with $1, by literal
# comparison: a name is never run through expansion, so a key file named
# x$(command)@y cannot run anything. Only names that follow the address rule
# of a key (letters, digits and . _ + - before the @; letters, digits, - and
# dots after it) are offered, as only those are loaded.
_kalmo_addresses() {
  local prefix=$1 dir file name
  dir=$(_kalmo_key_dir)
  [[ -d $dir ]] || return
  local LC_ALL=C
  for file in "$dir"/*'#.pubrsa'; do
    [[ -f $file ]] || continue
    name=${file##*/}
    name=${name%'#.pubrsa'}
    [[ $name =~ ^[A-Za-z0-9._+-]*@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*$ ]] || continue
    [[ $name == "$prefix"* ]] && COMPREPLY+=("$name")
  done
}

_kalmo() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands='encrypt decrypt keys keygen export import verify backup restore'
  local shared='--keydir --passphrase-file --passphrase-fd -h --help'
  COMPREPLY=()

  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "$commands --help --version -h -V" -- "$cur"))
    return
  fi

  case $prev in
    -r | --recipient | -u | --local-user)
      _kalmo_addresses "$cur"
      return
      ;;
    --keydir)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -i | --input | -o | --output | --subject-out | -R | --recipients-file | --passphrase-file | --qr)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    -s | --subject | -a | --address | -n | --owner | --bits | --passphrase-fd | --split)
      return
      ;;
  esac

  local options
  case ${COMP_WORDS[1]} in
    encrypt) options="$shared -r --recipient -R --recipients-file -S --to-self -s --subject -i --input -o --output --sign -u --local-user --compact --split" ;;
    decrypt) options="$shared -i --input -o --output --subject-out --require-signature" ;;
    keys) options="$shared --long --check" ;;
    keygen) options="$shared -a --address -n --owner --bits" ;;
    export) options="$shared -o --output --qr" ;;
    import) options="$shared -i --input --qr --replace --domain" ;;
    verify) options="$shared" ;;
    backup) options="$shared -o --output" ;;
    restore) options="$shared" ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ ${COMP_WORDS[1]} == encrypt || ${COMP_WORDS[1]} == decrypt || ${COMP_WORDS[1]} == restore ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  elif [[ ${COMP_WORDS[1]} == export || ${COMP_WORDS[1]} == verify || ${COMP_WORDS[1]} == backup ]]; then
    _kalmo_addresses "$cur"
  fi
}

complete -o filenames -F _kalmo kalmo
