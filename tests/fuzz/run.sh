#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Builds the fuzz preset and runs every fuzz target for a fixed time on a
# scratch copy of the committed seed corpus (the committed corpus never grows).
# Fails if any target finds a crash, leak, sanitizer report, failed check or
# timeout; the offending input is kept under the scratch directory.
#
#   tests/fuzz/run.sh [--no-build] [SECONDS]    (default 15 s per target)
#
# A target named name@portable runs with TAMOK_SIGN_PORTABLE=1, i.e. on the
# portable kernels where the CPU would take the AVX2 ones; the harnesses hold
# both against the same references. FUZZ_SCRATCH sets the scratch directory
# (default: a fresh mktemp -d); FUZZ_TARGETS restricts the run to some targets.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=1
if [ "${1:-}" = "--no-build" ]; then
  build=0
  shift
fi
seconds=${1:-15}
targets=(${FUZZ_TARGETS:-fuzz_verify fuzz_forgery fuzz_hint fuzz_sign fuzz_hash fuzz_prepared fuzz_stream fuzz_armor
                fuzz_provider fuzz_keyform fuzz_hash@portable fuzz_verify@portable})
bin=build/fuzz/tests/fuzz

if [ "$build" = 1 ]; then
  cmake --preset fuzz ${TAMOK_WERROR:+-DTAMOK_WERROR=$TAMOK_WERROR}
  cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-6}"
fi

# The committed seeds must be what the generator writes: the harnesses
# recognise the known triples by these bytes.
"$bin/fuzz_gen_seeds" --check tests/fuzz/corpus

scratch=${FUZZ_SCRATCH:-$(mktemp -d)}
mkdir -p "$scratch"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for run in "${targets[@]}"; do
  t=${run%@*}
  if [ ! -x "$bin/$t" ]; then
    echo "skip $run: not built (fuzz_armor needs TAMOK_BUILD_TOOL, fuzz_provider TAMOK_BUILD_PROVIDER, fuzz_keyform either TAMOK_BUILD_TOOL or TAMOK_BUILD_PYTHON)"
    continue
  fi
  envs=()
  [ "$run" != "$t" ] && envs=(TAMOK_SIGN_PORTABLE=1)
  corpus=$scratch/corpus/$run
  artifacts=$scratch/artifacts/$run
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  cp tests/fuzz/corpus/"$t"/* "$corpus"/
  # Regression seeds (inputs of fixed findings) run first, as plain inputs.
  if compgen -G "tests/fuzz/regressions/$t/*" >/dev/null; then
    if ! env "${envs[@]}" "$bin/$t" -runs=0 tests/fuzz/regressions/"$t"/* >"$scratch/$run.regressions.log" 2>&1; then
      echo "FAIL $run: a regression input fails again (log: $scratch/$run.regressions.log)"
      failed+=("$run")
      continue
    fi
  fi
  log=$scratch/$run.log
  start=$(date +%s)
  if env "${envs[@]}" "$bin/$t" -max_total_time="$seconds" -max_len=21000 -len_control=0 -timeout=10 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "ok   $run: ${runs:-?} inputs in $(( $(date +%s) - start )) s"
  else
    echo "FAIL $run (log: $log, input: $(ls "$artifacts" | head -1))"
    grep -E "fuzz check failed|ERROR: |SUMMARY: " "$log" | head -5 || true
    failed+=("$run")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]} (scratch: $scratch)"
  exit 1
fi
[ -n "${FUZZ_SCRATCH:-}" ] || rm -rf "$scratch"
