#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the bash completion of a program from its own --help, which its options table
# prints: every option, the choices of an option whose help reads "Label: a (default), b
# or c.", files, folders or devices where the value names one. Run by the build:
#   make-completion.sh PROGRAM_PATH OUTPUT
set -euo pipefail
program=$1 output=$2
name=$(basename "$program")
help=$(QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANGUAGE= "$program" --help)

# One "names, value, description" row (unit-separated) per option, wrapped descriptions joined.
rows=() words=() row=""
option_re='^  (-[^ ,]+(, -[^ ,]+)*)( <([^>]*)>)?  +(.*)$'
while IFS= read -r line; do
    if [[ $line =~ $option_re ]]; then
        [ -n "$row" ] && rows+=("$row")
        row="${BASH_REMATCH[1]}"$'\x1f'"${BASH_REMATCH[4]}"$'\x1f'"${BASH_REMATCH[5]}"
    elif [[ -n $row && $line =~ ^\ {4,}([^ ].*)$ ]]; then
        row+=" ${BASH_REMATCH[1]}"
    else
        [ -n "$row" ] && rows+=("$row")
        row=""
    fi
done <<<"$help"
[ -n "$row" ] && rows+=("$row")
((${#rows[@]})) || { echo "$name --help lists no option" >&2; exit 1; }

# Positional arguments ("[files...]" on the usage line) are files.
positional_files=false
[[ $(head -n1 <<<"$help") == *file* ]] && positional_files=true

cases=""
for row in "${rows[@]}"; do
    IFS=$'\x1f' read -r names value description <<<"$row"
    names=${names//, /|}
    for word in ${names//|/ }; do
        [[ $word == -? ]] && [[ $word != -\? ]] && words+=("$word")
        [[ $word == --* ]] && words+=("$word")
    done
    [ -z "$value" ] && continue
    case $value in
    file) action='_filedir' ;;
    dir) action='_filedir -d' ;;
    target) action='_filedir' ;; # an SQLite file, or a postgresql:// URL typed out
    device*) action='compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))' ;;
    name | time | host* | url | number | call | lat,lon) action=':' ;; # free text
    *)
        # A choice among words: "Label: a (default), b or c (remark)."
        choices=${description#*: }
        choices=${choices%%.*}
        choices=$(sed -E 's/ \([^)]*\)//g; s/,? or /, /g; s/, / /g' <<<"$choices")
        if [[ $description != *": "* || ! $choices =~ ^[a-z0-9-]+(\ [a-z0-9-]+)+$ ]]; then
            echo "$name: cannot read the choices of <$value> from: $description" >&2
            exit 1
        fi
        action="COMPREPLY=(\$(compgen -W '$choices' -- \"\$cur\"))"
        ;;
    esac
    cases+="    $names)"$'\n'"        $action"$'\n'"        return"$'\n'"        ;;"$'\n'
done

function=_${name//-/_}
if $positional_files; then
    others='_filedir'
else
    others='COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))'
fi
{
    echo "# bash completion for $name, generated from its --help. -*- shell-script -*-"
    echo
    echo "$function()"
    echo "{"
    echo '    local cur prev words cword split'
    echo '    _init_completion -s || return'
    echo "    local options=(${words[*]})"
    echo
    echo '    case $prev in'
    printf '%s' "$cases"
    echo '    esac'
    echo '    $split && return'
    echo
    echo '    if [[ $cur == -* ]]; then'
    echo '        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))'
    echo '        return'
    echo '    fi'
    echo "    $others"
    echo "} &&"
    echo "    complete -F $function $name"
    echo
    echo "# ex: filetype=sh"
} >"$output"
