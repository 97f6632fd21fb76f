# bash completion for vesk-local                           -*- shell-script -*-
# Completes from the tables below only: it never runs vesk-local.

_vesk_local()
{
    local cur prev words cword
    _init_completion -n = || return

    local commands="check read extract refs new pin lsp"
    local -A accepts=(
        [check]="--format --max-errors --strict"
        [read]="--level --section"
        [extract]="--section --format"
        [refs]=""
        [new]="--type --cadence --title --output"
        [pin]="--answers --output"
        [lsp]=""
    )
    # The commands that take no file.
    local fileless=" new lsp "
    local -A choices=(
        [--level]="overview conclusion argument audit full"
        [--section]="keywords title abstract conclusion argument audit"
        [--format]="text html"
        [check:--format]="json text"
        [--type]="paper textbook newsletter"
        [--cadence]="daily weekly"
    )
    # The options that take a value, with or without a closed set; of them,
    # those whose value is a file, and those that may be given again.
    local valued=" --level --section --format --max-errors --type --cadence --title --output --answers "
    local filed=" --output --answers "
    local repeated=" --answers "

    # Walk the words before the cursor: the command word, the file, the
    # options used, and whether the word under the cursor is an option's
    # value. check takes any number of files; -o is --output.
    local command="" file="" ended="" used=" " expect="" i word
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -n $expect ]]; then
            expect=""
        elif [[ -z $ended && $word == -- ]]; then
            ended=1
        elif [[ -z $ended && $word == -o ]]; then
            used+="--output "
            expect=--output
        elif [[ -z $ended && $word == --* ]]; then
            used+="${word%%=*} "
            [[ $word != *=* && $valued == *" $word "* ]] && expect=$word
        elif [[ -n $ended || $word != -* || $word == - ]]; then
            if [[ -z $command ]]; then
                command=$word
            elif [[ -z $file ]]; then
                file=$word
            fi
        fi
    done

    local option=$expect value=$cur
    if [[ -z $option && -z $ended && $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
    fi
    if [[ -n $option ]]; then
        if [[ $filed == *" $option "* ]]; then
            cur=$value
            _filedir
            return
        fi
        local key=$option
        [[ -v choices[$command:$option] ]] && key=$command:$option
        [[ -v choices[$key] ]] && COMPREPLY=($(compgen -W "${choices[$key]}" -- "$value"))
        return
    fi

    if [[ -z $ended && $cur == -* ]]; then
        local candidates="" name
        if [[ -z $command ]]; then
            candidates="--help --version"
        elif [[ -v accepts[$command] ]]; then
            for name in ${accepts[$command]}; do
                [[ $repeated == *" $name "* || $used != *" $name "* ]] && candidates+=" $name"
            done
            candidates+=" --help"
        fi
        COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
        return
    fi

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    elif [[ (-z $file || $command == check) && -v accepts[$command] && $fileless != *" $command "* ]]; then
        _filedir
    fi
} &&
    complete -F _vesk_local vesk-local

# ex: filetype=sh
