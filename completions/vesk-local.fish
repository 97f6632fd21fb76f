# fish completion for vesk-local
# Completes from the tables below only: it never runs vesk-local.

set -l commands check read extract refs new pin lsp

# Prints the command word and then the file of the command line being
# completed, as far as they are there. -o is --output.
function __vesk_local_words
    set -l tokens (commandline -opc)
    set -l valued --level --section --format --max-errors --type --cadence --title --output --answers
    set -l expect 0
    set -l ended 0
    set -l found 0
    for token in $tokens[2..-1]
        if test $expect = 1
            set expect 0
        else if test $ended = 0; and test "$token" = --
            set ended 1
        else if test $ended = 0; and test "$token" = -o
            set expect 1
        else if test $ended = 0; and string match -q -- '--*' $token
            if not string match -q -- '*=*' $token; and contains -- $token $valued
                set expect 1
            end
        else if test $ended = 1; or test "$token" = -; or not string match -q -- '-*' $token
            echo $token
            set found (math $found + 1)
            test $found = 2; and return 0
        end
    end
end

function __vesk_local_no_command
    test (count (__vesk_local_words)) = 0
end

# True when the command word is one of the arguments.
function __vesk_local_command_is
    set -l words (__vesk_local_words)
    test (count $words) -ge 1; and contains -- $words[1] $argv
end

# True when the command word is there and the file not yet (check takes any
# number of files).
function __vesk_local_wants_file
    set -l words (__vesk_local_words)
    test (count $words) -ge 1; and test $words[1] = check; and return 0
    test (count $words) = 1; and contains -- $words[1] read extract refs pin
end

# True when the option, given as its name without dashes and then maybe its
# short letter, is not yet on the command line (an occurrence waiting for its
# value under the cursor does not count).
function __vesk_local_unused
    set -l tokens (commandline -opc)
    set -l names --$argv[1]
    test (count $argv) -ge 2; and set -a names -$argv[2]
    if contains -- "$tokens[-1]" $names
        set -e tokens[-1]
    end
    for name in $names
        contains -- $name $tokens; and return 1
    end
    not string match -q -- "--$argv[1]=*" $tokens
end

complete -c vesk-local -f

complete -c vesk-local -n __vesk_local_no_command -a "$commands"
complete -c vesk-local -n __vesk_local_no_command -l version -d 'Print the version'
complete -c vesk-local -n "__vesk_local_no_command; or __vesk_local_command_is $commands" -l help -d 'Print the usage'
complete -c vesk-local -n __vesk_local_wants_file -F

complete -c vesk-local -n '__vesk_local_command_is read; and __vesk_local_unused level' -l level -x -a 'overview conclusion argument audit full'
complete -c vesk-local -n '__vesk_local_command_is read extract; and __vesk_local_unused section' -l section -x -a 'keywords title abstract conclusion argument audit'
complete -c vesk-local -n '__vesk_local_command_is extract; and __vesk_local_unused format' -l format -x -a 'text html'
complete -c vesk-local -n '__vesk_local_command_is check; and __vesk_local_unused format' -l format -x -a 'json text'
complete -c vesk-local -n '__vesk_local_command_is check; and __vesk_local_unused max-errors' -l max-errors -x
complete -c vesk-local -n '__vesk_local_command_is check; and __vesk_local_unused strict' -l strict
complete -c vesk-local -n '__vesk_local_command_is new; and __vesk_local_unused type' -l type -x -a 'paper textbook newsletter'
complete -c vesk-local -n '__vesk_local_command_is new; and __vesk_local_unused cadence' -l cadence -x -a 'daily weekly'
complete -c vesk-local -n '__vesk_local_command_is new; and __vesk_local_unused title' -l title -x
complete -c vesk-local -n '__vesk_local_command_is new pin; and __vesk_local_unused output o' -l output -s o -r -F
complete -c vesk-local -n '__vesk_local_command_is pin' -l answers -r -F
