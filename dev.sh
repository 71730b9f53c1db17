#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Developer entry point.
#
#   ./dev.sh main       build (release) and run the scheme test program for set B
#   ./dev.sh test       build (release) and run every test
#   ./dev.sh sanitize   build with ASan + UBSan and run the unit tests
#   ./dev.sh tsan       build with ThreadSanitizer and run the threads tests
#   ./dev.sh portable   run the unit tests and the programs with the AVX2 kernels off
#   ./dev.sh clang-test       build with clang (release) and run every test
#   ./dev.sh clang-sanitize   build with clang, ASan + UBSan, and run the unit tests
#   ./dev.sh ct-matrix [CELL...]
#                       constant-time check per compiler and optimisation level, e.g.
#                       gcc:-O2 clang:-O1 (default: all cells; see tests/ct/matrix.sh)
#   ./dev.sh bench      build (release) and run the benchmarks
#   ./dev.sh fuzz [S]   build the fuzz preset (clang) and run every fuzz target S s (default 15)
#   ./dev.sh deps       install the build dependencies only (Debian/Ubuntu)
#   ./dev.sh cross ARCH cross build (aarch64, s390x, i686, riscv64) with the portable
#                       kernels, tests run under qemu-user (see cross_build below)
#
# Missing build dependencies are installed with apt-get first.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc 2>/dev/null || echo 2)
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

# ---- Cross builds: ./dev.sh cross ARCH ------------------------------------
# Debian's cross compiler and qemu-user on the host; the target's GoogleTest,
# GoogleMock and OpenSSL are downloaded with a private apt state (no foreign
# architecture is added to the host) and unpacked into build/cross-ARCH/sysroot.

# cross_target ARCH: sets cross_triple, cross_debarch and cross_qemu.
# Debian 12 has no riscv64 port, so no target packages: there GoogleTest and
# GoogleMock are built from the host's sources (Debian's googletest) and the
# tests that need OpenSSL (the hash and generator tests checked against it,
# the pinned transcript) are left out (the configure says so).
cross_target() {
  cross_libs=1
  case "$1" in
    aarch64) cross_triple=aarch64-linux-gnu cross_debarch=arm64 cross_qemu=qemu-aarch64 ;;
    s390x) cross_triple=s390x-linux-gnu cross_debarch=s390x cross_qemu=qemu-s390x ;;
    i686) cross_triple=i686-linux-gnu cross_debarch=i386 cross_qemu=qemu-i386 ;;
    riscv64) cross_triple=riscv64-linux-gnu cross_debarch=riscv64 cross_qemu=qemu-riscv64 cross_libs=0 ;;
    *) echo "dev.sh cross: ARCH is one of aarch64, s390x, i686, riscv64" >&2; exit 2 ;;
  esac
}

# The host's compiler for the target and the emulator (qemu-user-static will do too).
cross_host_deps() {
  local want=(cmake ninja-build "g++-$cross_triple") missing=()
  [ "$cross_libs" = 1 ] || want+=(googletest)
  command -v "$cross_qemu" >/dev/null || command -v "$cross_qemu-static" >/dev/null || want+=(qemu-user)
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# cross_sysroot DIR: the target's test libraries, unpacked into DIR (once).
cross_sysroot() {
  local root=$1 pkgs=(libgtest-dev libgmock-dev libssl-dev libssl3)
  local state=$root/.apt stamp=$root/.packages
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$cross_debarch ${pkgs[*]}" ] && return 0
  rm -rf "$root"
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/debs"
  local apt=(apt-get -qq -o "APT::Architecture=$cross_debarch" -o "APT::Architectures::=$cross_debarch"
             -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
             -o Dir::State::status=/dev/null -o Debug::NoLocking=1)
  [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
  "${apt[@]}" update
  (cd "$state/debs" && "${apt[@]}" download "${pkgs[@]/%/:$cross_debarch}")
  for deb in "$state/debs"/*.deb; do dpkg-deb -x "$deb" "$root"; done
  echo "$cross_debarch ${pkgs[*]}" >"$stamp"
}

# cross_gtest DIR: GoogleTest and GoogleMock built for the target from the
# host's sources and installed into DIR (once).
cross_gtest() {
  local root=$1 src=/usr/src/googletest
  [ -f "$root/usr/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S "$src" -B "$root/.build" -G Ninja --toolchain "$PWD/cmake/toolchains/$cross_triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root/usr"
  cmake --build "$root/.build" -j "$jobs"
  cmake --install "$root/.build" >/dev/null
}

# Left out under the emulator, for CI's time: the programs of sets B and C
# (each set A program takes one to one and a half minutes emulated, B and C
# many times that), the second runs of set A's (the native job checks that
# two runs agree) and the tool's gigabyte case. Not configured: the
# constant-time check (valgrind runs on the host only) and the benchmarks.
# The install tests (label install) build consumers with the host's tools.
cross_skip='^programs/(primcheck|schemecheck)_([bc]|a_repeat)$|^cli/[abc]/large$'

cross_build() {
  cross_target "$1"
  cross_host_deps
  local dir=build/cross-$1 libs=()
  if [ "$cross_libs" = 1 ]; then
    cross_sysroot "$PWD/$dir/sysroot"
    libs=(-DTAMOK_CROSS_SYSROOT="$PWD/$dir/sysroot")
  else
    cross_gtest "$PWD/$dir/sysroot"
    libs=(-DTAMOK_CROSS_SYSROOT="$PWD/$dir/sysroot" -DTAMOK_REQUIRE_TEST_DEPS=OFF)
  fi
  cmake -S . -B "$dir" -G Ninja --toolchain "cmake/toolchains/$cross_triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTAMOK_SIMD=OFF -DTAMOK_BUILD_BENCHMARKS=OFF -DTAMOK_CT_TESTS=OFF \
        "${extra[@]}" "${libs[@]}"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L 'unit|programs|cli' -LE 'install|ct' \
        -E "$cross_skip"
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
    TAMOK_SIGN_PORTABLE=1 ctest --preset release -j "$jobs" -L 'unit|programs' ;;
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
    for b in build/release/bench/bench_*; do
      [ -x "$b" ] && "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    done
    # The scheme once more with the portable kernels, for the side-by-side figures.
    TAMOK_SIGN_PORTABLE=1 build/release/bench/bench_scheme --benchmark_repetitions=5 \
      --benchmark_report_aggregates_only=true ;;
  fuzz)
    install_deps
    configure_build fuzz
    tests/fuzz/run.sh --no-build "${2:-15}" ;;
  cross)
    cross_build "${2:-}" ;;
  *)
    sed -n '3,21p' "$0"
    exit 2 ;;
esac
