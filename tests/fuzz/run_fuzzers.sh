#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (VELTO_FUZZ) for a bounded time, from its seeds
# (leaks are looked for after each input, as libFuzzer does, not once more at exit):
#   tests/fuzz/run_fuzzers.sh <fuzz build dir> [total seconds, default 270]
# Targets run side by side, FUZZ_JOBS at a time (default: the number of processors); each
# gets an equal share of the total. Prints the executions of each target; exits 1 when any
# target found a crash, a leak, a timeout or ran out of memory, and names the input (kept as
# <build>/fuzz/out/<target>-crash-...), which belongs in tests/fuzz/regressions/<target>/.
# The runs are reproducible: the mutations follow FUZZ_SEED (default 1; 0 draws a new seed each
# run, for longer searches by hand), and a target stops after the number of inputs that
# tests/fuzz/fuzz_runs.txt gives it (FUZZ_RUNS_FILE= for none), or at its time share,
# whichever comes first. An input
# that takes longer than FUZZ_TIMEOUT seconds (default 20) counts as a hang.
set -uo pipefail
BUILD=${1:?fuzz build directory}
TOTAL=${2:-270}
FUZZ="$(cd "$BUILD" && pwd)/fuzz"
[ -f "$FUZZ/targets.txt" ] || { echo "no fuzz targets in $FUZZ (configure with -DVELTO_FUZZ=ON)"; exit 1; }
mapfile -t TARGETS < "$FUZZ/targets.txt"
# FUZZ_TARGETS="a b" runs only those.
[ -n "${FUZZ_TARGETS:-}" ] && read -ra TARGETS <<< "$FUZZ_TARGETS"
JOBS=${FUZZ_JOBS:-$(nproc)}
SEED=${FUZZ_SEED:-1}
RUNS_FILE=${FUZZ_RUNS_FILE-"$(cd "$(dirname "$0")" && pwd)/fuzz_runs.txt"}
runs_of() {
  local n
  n=$(awk -v t="$1" '$1 == t { print $2 }' "$RUNS_FILE" 2>/dev/null)
  echo "${n:--1}"
}
ROUNDS=$(( (${#TARGETS[@]} + JOBS - 1) / JOBS ))
# A few seconds of each share go to starting up and reading the seeds.
SECONDS_EACH=$(( TOTAL / ROUNDS - 10 ))
[ "$SECONDS_EACH" -ge 5 ] || SECONDS_EACH=5
OUT="$FUZZ/out"
rm -rf "$OUT"
mkdir -p "$OUT"

run_one() {
  local t=$1 corpus="$OUT/$1.corpus" n=0
  mkdir -p "$corpus"
  while IFS= read -r seed; do
    [ -f "$seed" ] || continue
    n=$((n + 1))
    cp "$seed" "$corpus/seed$n-$(basename "$seed" | tr -c 'A-Za-z0-9._-' '_')"
  done < "$FUZZ/$t.seeds"
  # An empty corpus is fine: libFuzzer starts from an empty input. Each target runs in a
  # directory of its own, where the files a target writes beside itself stay.
  mkdir -p "$OUT/$t.cwd"
  cd "$OUT/$t.cwd" || return
  ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    VELTO_DISPLAY=headless timeout -k 10 $((SECONDS_EACH + 60)) \
    "$FUZZ/fuzz_$t" -max_total_time="$SECONDS_EACH" -seed="$SEED" -runs="$(runs_of "$t")" -max_len=65536 -timeout="${FUZZ_TIMEOUT:-20}" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$OUT/$t-" "$corpus" > "$OUT/$t.log" 2>&1
  echo $? > "$OUT/$t.rc"
}

echo "fuzzing ${#TARGETS[@]} targets, $JOBS at a time, ${SECONDS_EACH}s each, seed $SEED"
running=0
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for t in "${TARGETS[@]}"; do
  rc=$(cat "$OUT/$t.rc" 2>/dev/null || echo 1)
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$OUT/$t.log" | grep -oE '[0-9]+$' | tail -1)
  seeds=$(find "$OUT/$t.corpus" -name 'seed*' | wc -l)
  if [ "$rc" = 0 ]; then
    echo "fuzz $t: ${runs:-?} executions from $seeds seeds, no crash"
  else
    failed=1
    echo "fuzz $t: FAILED (exit $rc) after ${runs:-?} executions"
    grep -E 'ERROR:|SUMMARY:|fuzz check failed|Test unit written' "$OUT/$t.log" | head -20
    tail -40 "$OUT/$t.log"
    for a in "$OUT/$t"-*; do
      [ -f "$a" ] && { echo "input $a (base64):"; base64 -w0 "$a"; echo; }
    done
  fi
done
exit $failed
