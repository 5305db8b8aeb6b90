#!/usr/bin/env bash
# Runs the fuzz target for a number of seconds from a corpus seeded with the transcript
# inputs, in a scratch folder (the target writes its small import file there). Reports the
# executions and their rate; fails when the fuzzer found a crash, a sanitizer report or a hang.
# Usage: run_fuzz.sh path/to/zenkor_fuzz seconds [runs]
# With a number of runs the fuzzer stops after that many inputs, from a fixed seed, so that a
# short run (the one of "make test") does the same work every time. FUZZ_JOBS=n (no number of
# runs) fuzzes in n processes at once (libFuzzer's fork mode): a crash or a sanitizer report
# still ends the run, while inputs that run past the time limit (a search over thousands of
# alternatives, a trace of millions of lines) are kept in the findings and counted.
# The entropic input scheduler is off: on this target it spent two thirds of the time in its
# own bookkeeping. FUZZ_MAX_LEN (default 4096) bounds the inputs: the fuzzer grows them toward
# it, and sessions of 1-2 KB with dozens of solves run about 100 ms each under ASan, so a
# campaign with FUZZ_MAX_LEN=1024 runs four times as many of them.
set -euo pipefail
target=$(realpath "${1:?usage: run_fuzz.sh path/to/zenkor_fuzz seconds [runs]}")
seconds=${2:-60}
runs_limit=${3:-}
limits=(-max_total_time="$seconds")
if [ -n "$runs_limit" ]; then
    limits+=(-runs="$runs_limit" -seed=1)
elif [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    limits+=(-fork="$FUZZ_JOBS" -ignore_timeouts=1 -ignore_ooms=0 -ignore_crashes=0)
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${FUZZ_WORK:-$(dirname "$target")/fuzz-work}
mkdir -p "$work/corpus" "$work/findings"
# Seeds: every transcript input but those that run for seconds by design (a timeout, runaway
# propagation, the largest model); the corpus keeps what the fuzzer found before.
for input in "$here"/../transcripts/*/*.in; do
    case "$input" in *timeout*|*runaway*|*big_task*) continue ;; esac
    cp -n "$input" "$work/corpus/$(basename "$(dirname "$input")")_$(basename "$input")" 2>/dev/null || true
done
cd "$work"
set +e
"$target" "${limits[@]}" -entropic=0 -dict="$here/commands.dict" -close_fd_mask=3 \
    -detect_leaks=0 -timeout=30 -rss_limit_mb=2048 -max_len="${FUZZ_MAX_LEN:-4096}" \
    -artifact_prefix="$work/findings/" -print_final_stats=1 corpus > "$work/log" 2>&1
status=$?
set -e
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)
if [ -z "$runs" ]; then  # fork mode: the last status line counts the executions and the time
    last=$(grep -a '^#[0-9]' "$work/log" | tail -n 1)
    runs=$(sed 's/^#\([0-9]*\):.*/\1/' <<< "$last")
    took=$(sed -n 's/.*time: \([0-9]*\)s.*/\1/p' <<< "$last")
    rate=$(awk -v n="${runs:-0}" -v t="${took:-0}" 'BEGIN { if (t > 0) printf "%d", n / t; else print "?" }')
    echo "fuzz: inputs past the time limit, kept in the findings: $(ls "$work/findings" | grep -c '^timeout-' || true)"
fi
echo "fuzz: ${runs:-?} executions (${rate:-?} per second), corpus $(ls corpus | wc -l) inputs"
if [ "$status" -ne 0 ]; then
    echo "fuzz: the fuzzer stopped with $status; findings in $work/findings, the end of its log:" >&2
    tail -n 40 "$work/log" >&2
    exit 1
fi
