#compdef quarvel-cli
# zsh completion for quarvel-cli: commands, options, control names, preset
# numbers, files and the cameras present (asked of `quarvel-cli list` when
# --device is completed, with the --demo and --backend already typed). A
# camera's name and serial number are data: compadd quotes them, nothing
# expands or runs them.

@QUARVEL_COMPLETION_TABLE@

_quarvel_cli_cameras() {
    local line id name node serial
    local -a fields values descriptions
    for line in ${(f)"$("$program" "${listing[@]}" list 2>/dev/null </dev/null)"}; do
        fields=("${(@ps:\t:)line}")
        (( ${#fields} >= 6 )) || continue
        id=$fields[2] name=$fields[3] node=$fields[5] serial=$fields[6]
        values+=("$id") descriptions+=("$id  $name")
        [[ $node == - ]] || { values+=("$node"); descriptions+=("$node  $name"); }
        [[ $serial == - ]] || { values+=("$serial"); descriptions+=("$serial  $name"); }
        values+=("$name") descriptions+=("$name")
    done
    compadd -l -d descriptions -a values
}

_quarvel_cli_complete_kind() {
    case $1 in
        (CAMERA) _quarvel_cli_cameras ;;
        (FILE) _files ;;
        (DIRECTORY) _files -/ ;;
        (READABLE) compadd -a _quarvel_cli_readable ;;
        (WRITABLE) compadd -a _quarvel_cli_writable ;;
        (PRESET) compadd -a _quarvel_cli_presets ;;
        (BACKEND) compadd -a _quarvel_cli_backends ;;
        (COMMAND) _describe -t commands 'quarvel-cli command' _quarvel_cli_commands ;;
        (*) _message -e "${1:l}" ;;
    esac
}

_quarvel-cli() {
    local program=${words[1]/#\~/$HOME}
    [[ $program != */* || -x $program ]] || program=quarvel-cli
    local command pending ended _quarvel_cli_kind w
    local -a args listing _quarvel_cli_reply
    _quarvel_cli_walk "${(@)words[2,CURRENT-1]}"

    local cur=${words[CURRENT]}
    if [[ -n $pending ]]; then
        _quarvel_cli_complete_kind $pending
        return
    fi
    if [[ -z $ended && $cur == --*=* ]]; then
        if _quarvel_cli_value_kind "$command" "${cur%%=*}" && [[ -n $_quarvel_cli_kind ]]; then
            compset -P '*='
            _quarvel_cli_complete_kind $_quarvel_cli_kind
        fi
        return
    fi
    if [[ -z $ended && $cur == -* ]]; then
        local -a options
        _quarvel_cli_options ''
        options=("${(@)_quarvel_cli_reply%%=*}")
        if [[ -n $command ]]; then
            _quarvel_cli_offered "$command" "${(@)args[1,1]}"
            options+=("${(@)_quarvel_cli_reply%%=*}")
        fi
        compadd -a options
        return
    fi
    if [[ -z $command ]]; then
        _quarvel_cli_complete_kind COMMAND
        return
    fi
    _quarvel_cli_words "$command"
    local -a forms=("${_quarvel_cli_reply[@]}")
    (( ${#forms} > 0 )) || return 1
    if [[ $forms[1] == \=* ]]; then
        (( ${#args} == 0 )) && _quarvel_cli_complete_kind ${forms[1]#=}
    elif (( ${#args} == 0 )); then
        local -a actions=("${(@)forms%%=*}")
        compadd -a actions
    elif (( ${#args} == 1 )); then
        for w in $forms; do
            [[ $w == "$args[1]="* ]] && _quarvel_cli_complete_kind ${w#*=}
        done
    fi
}

_quarvel-cli "$@"
