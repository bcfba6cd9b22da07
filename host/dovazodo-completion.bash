# Bash completion of dovazodo. The subcommands and options come from the
# program's own definitions (the hidden `dovazodo help-all`), so this file
# never needs to follow them; positional arguments and values complete as
# file names.
_dovazodo() {
    local cur=${COMP_WORDS[COMP_CWORD]} definitions command="" word i
    COMPREPLY=()
    definitions=$("${COMP_WORDS[0]}" help-all 2>/dev/null) || return 0
    # help-all puts each subcommand alone on a line.
    local subcommands
    subcommands=$(awk 'NF == 1' <<<"$definitions")
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if grep -qxF -- "$word" <<<"$subcommands"; then
            command=$word
            break
        fi
    done
    if [[ $cur == -* ]]; then
        local options
        options=$(awk -v c="${command:-dovazodo}" '$1 == c && $2 ~ /^-/ { print $2 }' <<<"$definitions")
        [[ -n $command ]] && options+=$'\n--help'
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command || $command == help ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    fi
}
complete -o default -F _dovazodo dovazodo
