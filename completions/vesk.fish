# fish completion for vesk
# Completes from the tables below only: it never runs vesk or reaches the
# network.

set -l commands list search read extract refs backlinks check publish prepare upload status

# Prints the command word of the command line being completed, if any.
function __vesk_command
    set -l tokens (commandline -opc)
    set -l valued --config --type --cadence --subject --level --section --format --strength --file --publication --asset
    set -l expect 0
    set -l ended 0
    for token in $tokens[2..-1]
        if test $expect = 1
            set expect 0
        else if test $ended = 0; and test "$token" = --
            set ended 1
        else if test $ended = 0; and string match -q -- '--*' $token
            if not string match -q -- '*=*' $token; and contains -- $token $valued
                set expect 1
            end
        else if test $ended = 1; or not string match -q -- '-*' $token
            if test -n "$token"
                echo $token
                return 0
            end
        end
    end
    return 1
end

# True when the command line has no command word yet.
function __vesk_no_command
    not __vesk_command >/dev/null
end

# True when the command word is one of the arguments.
function __vesk_command_is
    set -l command (__vesk_command)
    or return 1
    contains -- $command $argv
end

# True when the option, given as its name without dashes, is not yet on the
# command line (an occurrence waiting for its value under the cursor does not
# count).
function __vesk_unused
    set -l tokens (commandline -opc)
    if test "$tokens[-1]" = --$argv[1]
        set -e tokens[-1]
    end
    not contains -- --$argv[1] $tokens; and not string match -q -- "--$argv[1]=*" $tokens
end

complete -c vesk -f

complete -c vesk -n __vesk_no_command -a "$commands"
complete -c vesk -n __vesk_no_command -l version -d 'Print the version'
complete -c vesk -n "__vesk_no_command; or __vesk_command_is $commands" -l help -d 'Print the usage'
complete -c vesk -n "__vesk_no_command; or __vesk_command_is $commands; and __vesk_unused config" -l config -r -F -d 'Configuration file'

complete -c vesk -n '__vesk_command_is list search; and __vesk_unused type' -l type -x -a 'paper textbook newsletter'
complete -c vesk -n '__vesk_command_is list search; and __vesk_unused cadence' -l cadence -x -a 'daily weekly'
complete -c vesk -n '__vesk_command_is list search; and __vesk_unused subject' -l subject -x
complete -c vesk -n '__vesk_command_is read; and __vesk_unused level' -l level -x -a 'overview conclusion argument audit full'
complete -c vesk -n '__vesk_command_is read extract; and __vesk_unused section' -l section -x -a 'keywords title abstract conclusion argument audit'
complete -c vesk -n '__vesk_command_is extract; and __vesk_unused format' -l format -x -a 'text html'
complete -c vesk -n '__vesk_command_is backlinks; and __vesk_unused strength' -l strength -x -a 'strong medium weak'
complete -c vesk -n '__vesk_command_is check publish; and __vesk_unused file' -l file -r -F
complete -c vesk -n '__vesk_command_is check publish upload; and __vesk_unused publication' -l publication -x
complete -c vesk -n '__vesk_command_is upload' -l asset -r -F
