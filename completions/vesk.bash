# bash completion for vesk                                 -*- shell-script -*-
# Completes from the tables below only: it never runs vesk or reaches the
# network.

_vesk()
{
    local cur prev words cword
    _init_completion -n = || return

    local commands="list search read extract refs backlinks check publish prepare upload status"
    local -A accepts=(
        [list]="--type --cadence --subject"
        [search]="--type --cadence --subject"
        [read]="--level --section"
        [extract]="--section --format"
        [refs]=""
        [backlinks]="--strength"
        [check]="--file --publication"
        [publish]="--file --publication"
        [prepare]=""
        [upload]="--publication --asset"
        [status]=""
    )
    local -A choices=(
        [--type]="paper textbook newsletter"
        [--cadence]="daily weekly"
        [--level]="overview conclusion argument audit full"
        [--section]="keywords title abstract conclusion argument audit"
        [--format]="text html"
        [--strength]="strong medium weak"
    )
    local valued=" --config --type --cadence --subject --level --section --format --strength --file --publication --asset "

    # Walk the words before the cursor: the command word, the options used,
    # and whether the word under the cursor is an option's value.
    local command="" ended="" used=" " expect="" i word
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -n $expect ]]; then
            expect=""
        elif [[ -z $ended && $word == -- ]]; then
            ended=1
        elif [[ -z $ended && $word == --* ]]; then
            used+="${word%%=*} "
            [[ $word != *=* && $valued == *" $word "* ]] && expect=$word
        elif [[ -z $command && -n $word && ( -n $ended || $word != -* ) ]]; then
            command=$word
        fi
    done

    local option=$expect value=$cur
    if [[ -z $option && -z $ended && $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
    fi
    if [[ -n $option ]]; then
        case $option in
            --config | --file | --asset)
                cur=$value
                _filedir
                ;;
            --type | --cadence | --level | --section | --format | --strength)
                COMPREPLY=($(compgen -W "${choices[$option]}" -- "$value"))
                ;;
        esac
        return
    fi

    if [[ -z $ended && $cur == -* ]]; then
        local candidates="" name
        if [[ -z $command ]]; then
            candidates="--config --help --version"
        elif [[ -v accepts[$command] ]]; then
            for name in ${accepts[$command]} --config; do
                [[ $name == --asset || $used != *" $name "* ]] && candidates+=" $name"
            done
            candidates+=" --help"
        fi
        COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
        return
    fi

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
} &&
    complete -F _vesk vesk

# ex: filetype=sh
