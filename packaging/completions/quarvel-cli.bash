# bash completion for quarvel-cli                           -*- shell-script -*-
#
# Commands, options, control names, preset numbers, files and the cameras
# present (asked of `quarvel-cli list` when --device is completed, with the
# --demo and --backend already typed). A camera's name and serial number are
# data: they are matched and quoted here, never expanded or run.

@QUARVEL_COMPLETION_TABLE@

# Adds the words of `candidates` that start with the word being completed,
# quoted for the command line unless the user opened a quote.
_quarvel_cli_add() {
    local typed=$cur c q
    case $typed in
        \'* | \"*) typed=${typed:1} q= ;;
        *) typed=${typed//\\/} q=1 ;;
    esac
    for c in "${candidates[@]}"; do
        [[ $c == "$typed"* ]] || continue
        if [[ -n $q ]]; then
            printf -v c '%q' "$c"
        fi
        COMPREPLY+=("$c")
    done
}

# The cameras present: their unique ID, node, serial number and name, from
# the tab-separated lines of `quarvel-cli list`.
_quarvel_cli_cameras() {
    local index id name backend node serial
    local -a candidates=()
    while IFS=$'\t' read -r index id name backend node serial; do
        [[ -n $id ]] || continue
        candidates+=("$id")
        [[ $node == - ]] || candidates+=("$node")
        [[ $serial == - || -z $serial ]] || candidates+=("$serial")
        candidates+=("$name")
    done < <("$program" "${listing[@]}" list 2>/dev/null </dev/null)
    _quarvel_cli_add
}

# Completes a value of the kind.
_quarvel_cli_complete_kind() {
    local -a candidates=()
    case $1 in
        CAMERA) _quarvel_cli_cameras ;;
        FILE) _filedir ;;
        DIRECTORY) _filedir -d ;;
        READABLE) candidates=("${_quarvel_cli_readable[@]}") ;;
        WRITABLE) candidates=("${_quarvel_cli_writable[@]}") ;;
        PRESET) candidates=("${_quarvel_cli_presets[@]}") ;;
        BACKEND) candidates=("${_quarvel_cli_backends[@]}") ;;
        COMMAND) candidates=("${_quarvel_cli_commands[@]}") ;;
    esac
    ((${#candidates[@]} == 0)) || _quarvel_cli_add
}

_quarvel_cli() {
    local cur prev words cword split
    _init_completion -s -n : || return

    # The program as typed (a build tree's too); the one on PATH when it is
    # not there.
    local program=${words[0]}
    [[ $program != "~/"* ]] || program=$HOME/${program#"~/"}
    [[ $program != */* || -x $program ]] || program=quarvel-cli

    # The words before this one: the command, its words, and the options that
    # choose the cameras `list` shows.
    local command pending ended _quarvel_cli_kind w
    local -a args listing _quarvel_cli_reply
    _quarvel_cli_walk "${words[@]:1:cword-1}"

    if [[ $split == true ]]; then
        _quarvel_cli_value_kind "$command" "$prev" && _quarvel_cli_complete_kind "$_quarvel_cli_kind"
        __ltrim_colon_completions "$cur"
        return
    fi
    if [[ -n $pending ]]; then
        _quarvel_cli_complete_kind "$pending"
        __ltrim_colon_completions "$cur"
        return
    fi
    if [[ -z $ended && $cur == -* ]]; then
        local -a candidates=()
        _quarvel_cli_options ''
        candidates=("${_quarvel_cli_reply[@]%%=*}")
        if [[ -n $command ]]; then
            _quarvel_cli_offered "$command" "${args[@]:0:1}"
            candidates+=("${_quarvel_cli_reply[@]%%=*}")
        fi
        _quarvel_cli_add
        return
    fi
    if [[ -z $command ]]; then
        _quarvel_cli_complete_kind COMMAND
        return
    fi

    # The command's words: its actions and the word after each, or its first
    # word's kind.
    _quarvel_cli_words "$command"
    local -a forms=("${_quarvel_cli_reply[@]}") candidates=()
    ((${#forms[@]} > 0)) || return
    if [[ ${forms[0]} == =* ]]; then
        ((${#args[@]} == 0)) && _quarvel_cli_complete_kind "${forms[0]#=}"
    elif ((${#args[@]} == 0)); then
        candidates=("${forms[@]%%=*}")
        _quarvel_cli_add
    elif ((${#args[@]} == 1)); then
        for w in "${forms[@]}"; do
            [[ $w == "${args[0]}="* ]] && _quarvel_cli_complete_kind "${w#*=}"
        done
    fi
    __ltrim_colon_completions "$cur"
} &&
    complete -F _quarvel_cli quarvel-cli

# ex: filetype=sh
