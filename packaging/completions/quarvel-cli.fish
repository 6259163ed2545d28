# fish completion for quarvel-cli: commands, options, control names, preset
# numbers, files and the cameras present (asked of `quarvel-cli list` when
# --device is completed, with the --demo and --backend already typed). A
# camera's name and serial number are data: fish quotes what it inserts, and
# nothing here expands or runs them.

@QUARVEL_COMPLETION_TABLE@

# The kind of value an option of the command (or of the program) takes: prints
# it ("" for a flag); false for no such option.
function __quarvel_cli_value_kind -a command option
    for c in $command ''
        for w in (__quarvel_cli_options $c)
            if test "$w" = "$option"
                echo
                return 0
            else if test (string split -m1 = -- $w)[1] = "$option"
                string split -m1 = -- $w | tail -n 1
                return 0
            end
        end
        test -n "$c"; or break
    end
    return 1
end

# What the word at the cursor is, one a line: "COMMAND", "ACTION" or the kind
# of the command's word ("READABLE", "PRESET", "FILE", ...; empty while an
# option or its value is typed), the command, its action (for a command of
# actions, once typed), then the options that choose the cameras `list`
# shows.
function __quarvel_cli_state
    set -l tokens (commandline -opc)
    set -l command
    set -l args
    set -l listing
    set -l ended
    set -l pending
    set -l i 2
    while test $i -le (count $tokens)
        set -l w $tokens[$i]
        set i (math $i + 1)
        if test -n "$ended"; or not string match -q -- '-?*' $w
            if test -z "$command"
                set command $w
            else
                set -a args $w
            end
            continue
        end
        if test "$w" = --
            set ended 1
            continue
        end
        switch $w
            case --demo
                set -a listing --demo
            case '--backend=?*'
                set -a listing $w
            case --backend
                if test $i -le (count $tokens)
                    set -a listing --backend=$tokens[$i]
                end
        end
        if not string match -q -- '*=*' $w; and begin
                string match -q -- '--*' $w; or test (string length -- $w) -eq 2
            end
            set -l kind (__quarvel_cli_value_kind "$command" $w)
            if test -n "$kind"
                if test $i -gt (count $tokens)
                    set pending $kind
                end
                set i (math $i + 1)
            end
        end
    end
    # What is typed now: nothing of ours while it is an option or its value.
    set -l kind
    if test -n "$pending"
    else if test -z "$ended"; and string match -q -- '-*' (commandline -ct)
    else if test -z "$command"
        set kind COMMAND
    else
        set -l forms (__quarvel_cli_words $command)
        if test (count $forms) -eq 0
        else if string match -q -- '=*' $forms[1]
            test (count $args) -eq 0; and set kind (string sub -s 2 -- $forms[1])
        else if test (count $args) -eq 0
            set kind ACTION
        else if test (count $args) -eq 1
            for s in $forms
                if string match -q -- "$args[1]=*" $s
                    set kind (string split -m1 = -- $s)[2]
                end
            end
        end
    end
    set -l action
    if test (count $args) -gt 0; and test -n "$command"
        set -l forms (__quarvel_cli_words $command)
        if test (count $forms) -gt 0; and not string match -q -- '=*' $forms[1]
            set action $args[1]
        end
    end
    printf '%s\n' "$kind" "$command" "$action" $listing
end

function __quarvel_cli_expects -a kind
    set -l state (__quarvel_cli_state)
    test "$state[1]" = "$kind"
end

function __quarvel_cli_using -a command
    set -l state (__quarvel_cli_state)
    test "$state[2]" = "$command"
end

# Whether the command takes the option now: any of its own before an action
# is typed, then only that action's.
function __quarvel_cli_offers -a command option
    set -l state (__quarvel_cli_state)
    test "$state[2]" = "$command"; or return 1
    test -n "$state[3]"; or return 0
    for w in (__quarvel_cli_options "$command $state[3]")
        test (string split -m1 = -- $w)[1] = "$option"; and return 0
    end
    return 1
end

function __quarvel_cli_actions
    set -l state (__quarvel_cli_state)
    for s in (__quarvel_cli_words $state[2])
        string split -m1 = -- $s | head -n 1
    end
end

# The cameras present: unique ID, node, serial number and name, each with the
# camera's name as its description.
function __quarvel_cli_cameras
    set -l tokens (commandline -opc)
    set -l program $tokens[1]
    if string match -q -- '*/*' $program; and not test -x $program
        set program quarvel-cli
    end
    set -l listing (__quarvel_cli_state)[4..-1]
    $program $listing list 2>/dev/null </dev/null | while read -l line
        set -l f (string split \t -- $line)
        test (count $f) -ge 6; or continue
        printf '%s\t%s\n' $f[2] $f[3]
        test "$f[5]" = -; or printf '%s\t%s\n' $f[5] $f[3]
        test "$f[6]" = -; or printf '%s\t%s\n' $f[6] $f[3]
        printf '%s\n' $f[3]
    end
end

complete -c quarvel-cli -f

# The options, from the table: the program's anywhere, a command's after it.
for command in '' (string split -f1 \t -- $__quarvel_cli_commands)
    for form in (__quarvel_cli_options $command)
        set -l name (string split -m1 = -- $form)[1]
        set -l condition
        test -n "$command"; and set condition -n "__quarvel_cli_offers $command $name"
        set -l kind (string split -m1 = -- $form)[2]
        set -l flag -l (string sub -s 3 -- $name)
        string match -q -- '--*' $name; or set flag -s (string sub -s 2 -- $name)
        switch "$kind"
            case ''
                complete -c quarvel-cli $condition $flag
            case CAMERA
                complete -c quarvel-cli $condition $flag -x -a '(__quarvel_cli_cameras)'
            case BACKEND
                complete -c quarvel-cli $condition $flag -x -a "$__quarvel_cli_backends"
            case FILE
                complete -c quarvel-cli $condition $flag -r -F
            case DIRECTORY
                complete -c quarvel-cli $condition $flag -x -a '(__fish_complete_directories)'
            case '*'
                complete -c quarvel-cli $condition $flag -x
        end
    end
end

# The words after the program and after each command.
complete -c quarvel-cli -n '__quarvel_cli_expects COMMAND' -a '(printf "%s\n" $__quarvel_cli_commands)'
complete -c quarvel-cli -n '__quarvel_cli_expects ACTION' -a '(__quarvel_cli_actions)'
complete -c quarvel-cli -n '__quarvel_cli_expects READABLE' -a '(printf "%s\n" $__quarvel_cli_readable)'
complete -c quarvel-cli -n '__quarvel_cli_expects WRITABLE' -a '(printf "%s\n" $__quarvel_cli_writable)'
complete -c quarvel-cli -n '__quarvel_cli_expects PRESET' -a '(printf "%s\n" $__quarvel_cli_presets)'
complete -c quarvel-cli -n '__quarvel_cli_expects FILE' -F
complete -c quarvel-cli -n '__quarvel_cli_expects DIRECTORY' -a '(__fish_complete_directories)'
