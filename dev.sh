#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Developer entry point.
#
#   ./dev.sh main       build (release) and run the scheme test program for set B
#   ./dev.sh test       build (release) and run every test
#   ./dev.sh sanitize   build with ASan + UBSan and run the unit tests
#   ./dev.sh tsan       build with ThreadSanitizer and run the threads tests
#   ./dev.sh portable   run the unit tests and the programs with the AVX2 kernels off,
#                       and on a CPU with AVX-512 once more with only those off
#   ./dev.sh clang-test       build with clang (release) and run every test
#   ./dev.sh clang-sanitize   build with clang, ASan + UBSan, and run the unit tests
#   ./dev.sh ct-matrix [CELL...]
#                       constant-time check per compiler and optimisation level, e.g.
#                       gcc:-O2 clang:-O1 (default: all cells; see tests/ct/matrix.sh)
#   ./dev.sh bench      build (release) and run the benchmarks
#   ./dev.sh fuzz [S]   build the fuzz preset (clang) and run every fuzz target S s (default 15)
#   ./dev.sh deps       install the build dependencies only (Debian/Ubuntu)
#
# Missing build dependencies are installed with apt-get first. JOBS=N limits
# the parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")"

# Parallel jobs for builds and tests: JOBS if set (a machine shared with
# others), else every core.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
packages=(g++ gcc cmake ninja-build pkgconf libgtest-dev libgmock-dev libbenchmark-dev libssl-dev valgrind
          clang libclang-rt-dev)

install_deps() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Warnings are errors in CI.
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DTAMOK_WERROR=ON -DTAMOK_REQUIRE_TEST_DEPS=ON)

configure_build() {
  cmake --preset "$1" "${extra[@]}"
  cmake --build --preset "$1" -j "$jobs"
}

case "${1:-}" in
  deps)
    install_deps ;;
  main)
    install_deps
    cmake --preset release "${extra[@]}"
    cmake --build --preset release -j "$jobs" --target schemecheck_b
    ./build/release/programs/schemecheck_b ;;
  test)
    install_deps
    configure_build release
    ctest --preset release -j "$jobs" ;;
  sanitize)
    install_deps
    configure_build sanitize
    ctest --preset sanitize -j "$jobs" -L unit ;;
  portable)
    install_deps
    configure_build release
    TAMOK_SIGN_PORTABLE=1 ctest --preset release -j "$jobs" -L 'unit|programs'
    # The AVX2 kernels where the default run took the AVX-512 ones.
    if grep -qw avx512f /proc/cpuinfo 2>/dev/null && grep -qw avx512vl /proc/cpuinfo &&
       grep -qw avx512bw /proc/cpuinfo; then
      TAMOK_SIGN_NO_AVX512=1 ctest --preset release -j "$jobs" -L 'unit|programs'
    else
      echo "dev.sh portable: no AVX-512 on this CPU, the TAMOK_SIGN_NO_AVX512=1 run is the default one"
    fi ;;
  tsan)
    install_deps
    configure_build tsan
    ctest --preset tsan ;;
  clang-test)
    install_deps
    configure_build clang-release
    ctest --preset clang-release -j "$jobs" ;;
  clang-sanitize)
    install_deps
    configure_build clang-sanitize
    ctest --preset clang-sanitize -j "$jobs" -L unit ;;
  ct-matrix)
    install_deps
    shift
    tests/ct/matrix.sh "$@" ;;
  bench)
    install_deps
    configure_build release
    agg=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
    # The kernel benchmarks that hold every backend side by side in one
    # process (each row names its backend) run once.
    for b in bench_arith bench_hash; do
      [ -x "build/release/bench/$b" ] && "build/release/bench/$b" "${agg[@]}"
    done
    # The benchmarks that call the dispatching entries run once per kernel
    # choice: the environment that selects it ("" = the fastest kernels this
    # CPU runs). A new kernel choice is one more line here. A choice that
    # falls back to kernels already measured (a CPU without them) is skipped.
    # bench_scheme prints mean, median and p99 of every operation, and
    # beside them kernel_us (the kernel calls of the operation times each
    # kernel's cost) and glue_pct (the time outside the kernels).
    kernel_choices=(
      ""
      "TAMOK_SIGN_NO_AVX512=1"
      "TAMOK_SIGN_PORTABLE=1"
    )
    seen=" "
    for choice in "${kernel_choices[@]}"; do
      label=$(env $choice build/release/bench/bench_scheme --benchmark_filter=sig_prepare_pk/set_a \
              --benchmark_min_time=0.001 2>&1 | sed -n 's/^kernels: //p')
      case "$seen" in *" $label "*) echo "== $choice: $label measured already"; continue ;; esac
      seen="$seen$label "
      echo "== kernels $label${choice:+ ($choice)}"
      for b in bench_encode bench_scheme; do
        [ -x "build/release/bench/$b" ] && env $choice "build/release/bench/$b" "${agg[@]}"
      done
    done ;;
  fuzz)
    install_deps
    configure_build fuzz
    tests/fuzz/run.sh --no-build "${2:-15}" ;;
  *)
    sed -n '3,20p' "$0"
    exit 2 ;;
esac
