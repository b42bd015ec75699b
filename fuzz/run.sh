#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (fuzz preset, clang) and runs them one after the other, each
# on its seed corpus (fuzz/corpus/<target>, only read) and a work corpus that keeps what
# earlier runs found (fuzz/out/<target>/corpus, not in git). Prints per target the runs
# executed, the coverage reached and the crash file of any finding; exits 1 on a finding.
#
#   bash fuzz/run.sh [--time SECONDS | --runs N] [TARGET...]
#
# TARGET is one of the names below (default: all); the default limit is 60 s per target.
# To replay a finding: build/fuzz/fuzz/fuzz_<target> fuzz/out/<target>/crash-<hash>
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

all=(dump frame journal timestamp kiss capture mission missionframe)
# Longest input tried: a long pasted dump, a frame text well past its last field, a
# typed timestamp with room for white space, a KISS stream past the longest frame kept,
# a text capture of a few frames, a description of a few types, a frame past the longest
# AX.25 frame.
declare -A maxLen=([dump]=4096 [frame]=1024 [journal]=1024 [timestamp]=256 [kiss]=8192
    [capture]=8192 [mission]=4096 [missionframe]=512)

usage() {
    echo "usage: bash fuzz/run.sh [--time SECONDS | --runs N] [${all[*]}]" >&2
    exit 2
}

limit=(-max_total_time=60)
targets=()
while (($#)); do
    case $1 in
    --time) (($# >= 2)) || usage; limit=(-max_total_time="$2"); shift 2 ;;
    --runs) (($# >= 2)) || usage; limit=(-runs="$2"); shift 2 ;;
    -*) usage ;;
    *)
        [[ -n ${maxLen[$1]:-} ]] || { echo "unknown target: $1 (${all[*]})" >&2; exit 2; }
        targets+=("$1")
        shift
        ;;
    esac
done
((${#targets[@]})) || targets=("${all[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

results=()
failed=0
passed=0
for t in "${targets[@]}"; do
    out=fuzz/out/$t
    if [[ ! -x build/fuzz/fuzz/fuzz_$t ]]; then
        # Only the readers of the command-line tool can be missing: they need its library.
        results+=("$(printf '%-16s %12s %6s %7s %9s  %s' "fuzz_$t" - - - - "not built")")
        continue
    fi
    log=$out/last.log
    mkdir -p "$out/corpus"
    echo "fuzz_$t: ${limit[*]} (log: $log)"
    start=${EPOCHREALTIME/./}
    status=0
    # One process at a time: the machine has two cores and others share them.
    "build/fuzz/fuzz/fuzz_$t" "${limit[@]}" -max_len="${maxLen[$t]}" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" "fuzz/corpus/$t" \
        >"$log" 2>&1 || status=$?
    micros=$((${EPOCHREALTIME/./} - start))
    seconds=$((micros / 1000000)).$((micros / 100000 % 10))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    # The last status line carries the coverage: "#N DONE cov: C ft: F corp: ...".
    cov=$( (grep -E '^#[0-9]+' "$log" || true) | tail -1 \
        | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p')
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
    if ((status == 0)); then
        verdict=ok
        passed=$((passed + 1))
    else
        verdict="FAILED (exit $status) ${artifact:-see $log}"
        failed=$((failed + 1))
        grep -E 'invariant broken|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' \
            -A 3 "$log" | head -20 || true
    fi
    results+=("$(printf '%-16s %12s %6s %7s %9s  %s' "fuzz_$t" "${runs:-?}" \
        "${cov% *}" "${cov#* }" "$seconds" "$verdict")")
done

printf '\n%-16s %12s %6s %7s %9s  %s\n' target runs cov ft seconds result
printf '%s\n' "${results[@]}"
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
