# bash completion for quilmeran: the options, and file names for the three
# operands GRID POINTS RESULT (POINTS may be - for standard input).

_quilmeran() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local options="-q --quiet --progress --no-progress --strict --wrap-longitudes -h --help -V --version --"
  local i
  # After --, every word is a file name.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
    fi
  done
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _quilmeran quilmeran
