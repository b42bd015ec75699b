#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of quendal-decode and quendal-station, as bash offers it: a table of
# partial command lines and the words offered, then two checks against the programs
# themselves: every option of --help is offered, and every choice offered is accepted.
#   completion.sh COMPLETION_DIR QUENDAL_DECODE QUENDAL_STATION
set -uo pipefail
completions=$1 decode=$2 station=$3

source /usr/share/bash-completion/bash_completion 2>/dev/null || {
    echo "bash-completion is not installed (/usr/share/bash-completion/bash_completion)" >&2
    exit 1
}
source "$completions/quendal-decode"
source "$completions/quendal-station"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/journals" "$scratch/passes"
touch "$scratch/pass.kiss" "$scratch/pass.csv" "$scratch/notes.txt"
mkdir -p "$scratch/passes/sats/sub" && touch "$scratch/passes/sats/beacon.ksy" "$scratch/passes/sats/notes.txt"

# The words bash would offer for LINE (the cursor at its end), sorted, one line. The line
# is cut into words as bash does for completion: at blanks, and '=' as a word of its own.
offered() {
    local line=$1 word
    local -a split=()
    read -r -a split <<<"$line"
    COMP_WORDS=()
    for word in "${split[@]}"; do
        if [[ $word == --*=* ]]; then
            COMP_WORDS+=("${word%%=*}" "=" "${word#*=}")
            [ -z "${word#*=}" ] && unset 'COMP_WORDS[-1]'
        else
            COMP_WORDS+=("$word")
        fi
    done
    [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.* -F ([^ ]+) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

# Lines to one line of words.
words() { tr '\n' ' ' | sed 's/ $//'; }

failed=0 passed=0
check() {
    local what=$1 expected=$2 got=$3
    if [ "$got" == "$expected" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  expected: %s\n  offered:  %s\n' "$what" "$expected" "$got"
    fi
}

# line (@ stands for a scratch folder)   |   the words offered
while IFS='|' read -r line expected; do
    line=$(sed -E 's/ +$//; s/\\$/ /' <<<"$line")
    line=${line//@/$scratch}
    expected=$(sed -E 's/^ +//; s/ +$//; s/  +/ /g' <<<"${expected//@/$scratch}")
    check "'$line'" "$expected" "$(offered "$line")"
done <<'TABLE'
quendal-decode -f \                     | csv jsonl none report
quendal-decode --format j               | jsonl
quendal-decode --format=n               | none
quendal-decode --format=c               | csv
quendal-decode -i \                     | auto bytes dump hex kiss
quendal-decode --input=k                | kiss
quendal-decode --input x                |
quendal-decode --fo                     | --format --forward --forward-from-archive --forward-rate
quendal-decode --kiss-                  | --kiss-out --kiss-serial --kiss-tcp
quendal-decode --from                   | --from-archive
quendal-decode -o @/pa                  | @/pass.csv @/pass.kiss @/passes
quendal-decode --kiss-out @/n           | @/notes.txt
quendal-decode -j @/                    | @/journals @/passes
quendal-decode --archive @/pass.c       | @/pass.csv
quendal-decode @/pass.k                 | @/pass.kiss
quendal-decode -f csv @/no              | @/notes.txt
quendal-decode --station \              |
quendal-decode --since 2                |
quendal-decode --kiss-tcp lo            |
quendal-decode --missions \             | auto none
quendal-decode --mission @/pa           | @/passes
quendal-decode --mission @/passes/sats/  | @/passes/sats/beacon.ksy @/passes/sats/sub
quendal-station --c                     | --callsign --capture
quendal-station --kiss-                 | --kiss-serial --kiss-tcp
quendal-station --capture @/pass.k      | @/pass.kiss
quendal-station --archive @/pass.c      | @/pass.csv
quendal-station --kiss-tcp lo           |
TABLE

# Missions by name: those of the data folders (the user's and the system's), by name.
mkdir -p "$scratch/data/quendal/missions" "$scratch/system/quendal/missions"
touch "$scratch/data/quendal/missions/zz-one.ksy" "$scratch/system/quendal/missions/zz-two.ksy" \
    "$scratch/system/quendal/missions/zz-notes.txt"
check "'quendal-decode --mission zz'" "zz-one zz-two" \
    "$(XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/system offered 'quendal-decode --mission zz')"

# Devices for a serial link: what /dev holds under the name typed.
expected=$(compgen -f -- /dev/tty | sort | tr '\n' ' ' | sed 's/ $//')
check "'quendal-decode --kiss-serial '" "$expected" "$(offered 'quendal-decode --kiss-serial ')"
check "'quendal-station --kiss-serial '" "$expected" "$(offered 'quendal-station --kiss-serial ')"

# Every option that --help lists is offered after "-".
for program in "$decode" "$station"; do
    name=$(basename "$program")
    listed=$(QT_QPA_PLATFORM=offscreen "$program" --help \
        | sed -nE 's/^  (-[^ ,]+(, -[^ ,]+)*).*/\1/p' | tr ',' '\n' | tr -d ' ' | sort -u | words)
    check "every option of $name --help" "$listed" "$(offered "$name -" | tr ' ' '\n' | sort -u | words)"
done

# Every choice offered is one that quendal-decode takes (it reads an empty input: exit 1,
# nothing decoded, where a refused choice is exit 2).
for option in --format --input --missions; do
    for choice in $(offered "quendal-decode $option "); do
        "$decode" -q "$option" "$choice" /dev/null >/dev/null 2>&1
        check "quendal-decode $option $choice is taken" "0 or 1" \
            "$([ $? -le 1 ] && echo '0 or 1' || echo refused)"
    done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
