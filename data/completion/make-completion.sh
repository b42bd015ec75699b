#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the bash completion of a program from its own --help, which its options table
# prints: every option, the choices of an option whose help reads "Label: a (default), b
# or c.", files, folders or devices where the value names one. Run by the build:
#   make-completion.sh PROGRAM_PATH OUTPUT
set -euo pipefail
program=$1 output=$2
name=$(basename "$program")
# A sanitizer build's leak report at exit would fail the build, not a test: not here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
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
    # A mission: the names of those installed (the data folders' quendal/missions/*.ksy),
    # or a .ksy file.
    'name|file')
        action='local folder ksy; local -a folders; IFS=: read -r -a folders <<<"${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"'
        action+='; for folder in "${folders[@]}"; do for ksy in "$folder"/quendal/missions/"$cur"*.ksy; do [ -f "$ksy" ] && ksy=${ksy##*/} && COMPREPLY+=("${ksy%.ksy}"); done; done'
        action+='; _filedir ksy'
        ;;
    dir) action='_filedir -d' ;;
    target) action='_filedir' ;; # an SQLite file, or a postgresql:// URL typed out
    device*) action='compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))' ;;
    *)
        # A choice among words: "Label: a (default), b or c (remark)."; anything else
        # (a name, a time, a host, a URL) is free text.
        choices=${description#*: }
        choices=${choices%%.*}
        choices=$(sed -E 's/ \([^)]*\)//g; s/,? or /, /g; s/, / /g' <<<"$choices")
        if [[ $description == *": "* && $choices =~ ^[a-z0-9-]+(\ [a-z0-9-]+)+$ ]]; then
            action="COMPREPLY=(\$(compgen -W '$choices' -- \"\$cur\"))"
        else
            action=':'
        fi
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
