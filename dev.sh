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
#   ./dev.sh python     build (release) and run the Python package's tests (mypy and
#                       stubtest on its stub among them), in the tree and installed by
#                       pip into a scratch virtual environment
#   ./dev.sh deps       install every job's packages only (Debian/Ubuntu)
#   ./dev.sh package    build the Debian packages (build/package/*.deb), check them with
#                       lintian, build and run the consumers against them unpacked and
#                       in a root with only gcc and pkgconf where apt-get installs them
#   ./dev.sh abi        compare the shared libraries' ABI with the baseline in abi/
#                       (and check that the comparison catches a doctored baseline)
#   ./dev.sh abi-baseline   write the baseline in abi/ from the libraries built now
#   ./dev.sh cross ARCH cross build (aarch64, s390x, i686, riscv64) with the portable
#                       kernels, tests run under qemu-user (see cross_build below)
#   ./dev.sh cross mingw64  Windows x86-64 build with MinGW-w64 (DLLs, static libraries,
#                       programs, unit tests, consumers), run under wine64 with every
#                       kernel choice (see cross_mingw64 below)
#
# Each job first installs the Debian packages it needs and is missing (the
# apt-get output goes to build/apt.log, its progress to the terminal);
# without root and without sudo it prints the apt-get line to run instead,
# and stops if the compiler, CMake or ninja is among them. A job whose
# configure left tests out for a missing tool (it lists them) runs the rest,
# then names what was left out and ends with exit status 3, unless
# TAMOK_PARTIAL=1 asks for such a partial run.
set -euo pipefail
cd "$(dirname "$0")"

jobs=${TAMOK_JOBS:-$(nproc 2>/dev/null || echo 2)}

# ---- Packages per job ---------------------------------------------------------
# A job declares what it needs by calling `need` with package names, usually
# the groups below, before it builds: `need "${pkgs_build[@]}" "${pkgs_clang[@]}"`.
# A new job adds a group here (or names its packages in place) and calls need.
pkgs_build=(g++ cmake ninja-build)                                      # configure and build with gcc
pkgs_tests=(pkgconf libgtest-dev libgmock-dev libssl-dev openssl valgrind mandoc libsodium-dev  # every test of ctest (the tool: libsodium; the provider: OpenSSL 3 and openssl)
            python3-dev python3-pybind11 python3-pytest python3-numpy)                # the Python module and its tests
pkgs_bench=(libbenchmark-dev libssl-dev)                                # the benchmarks
pkgs_clang=(clang libclang-rt-dev)                                      # clang, its sanitizers, libFuzzer
pkgs_package=(dpkg-dev lintian pkgconf libsodium-dev libssl-dev openssl python3   # ./dev.sh package (the tool: libsodium; the provider and its test: OpenSSL 3, openssl, python3)
              debootstrap debian-archive-keyring)                               # the packages in a root with only gcc and pkgconf
pkgs_abi=(abigail-tools)                                                # ./dev.sh abi
pkgs_python=(python3-venv python3-pip mypy)                             # ./dev.sh python: pip in a venv, the stub's checks
# A configure with the tests enabled builds the benchmarks too, and CI
# (TAMOK_REQUIRE_TEST_DEPS) fails on any of their tools missing.
pkgs_full=("${pkgs_build[@]}" "${pkgs_tests[@]}" "${pkgs_bench[@]}")

apt_log=build/apt.log
need_missing=()  # what need could not install (no root, no sudo), for the closing line

# apt_progress: reads apt-get's status lines (APT::Status-Fd) and shows them as "PHASE PERCENT% WHAT": on a
# terminal one line updated in place, otherwise (a CI log) a line when the
# phase or the quarter changes.
apt_progress() {
  local line kind rest pct msg shown="" step
  while IFS= read -r line; do
    case $line in
      dlstatus:*) kind=downloading rest=${line#dlstatus:} rest=${rest#*:} ;;  # dlstatus:ITEM:PERCENT:TEXT
      pmstatus:*) kind=installing rest=${line#pmstatus:} ;;                    # pmstatus:PACKAGE:PERCENT:TEXT
      *) continue ;;
    esac
    # The package may hold colons (libc6:amd64): the percent is the first number.
    while [[ ! ${rest%%:*} =~ ^[0-9]+(\.[0-9]*)?$ ]] && [[ $rest == *:* ]]; do rest=${rest#*:}; done
    pct=${rest%%:*} pct=${pct%%.*} msg=${rest#*:}
    [[ $pct =~ ^[0-9]+$ ]] || continue
    if [ -t 1 ]; then
      printf '\r\033[Kdev.sh: apt-get: %s %3s%% %s' "$kind" "$pct" "$msg"
      shown=tty
    else
      step="$kind $((pct / 25))"
      [ "$step" = "$shown" ] && continue
      shown=$step
      echo "dev.sh: apt-get: $kind $pct% $msg"
    fi
  done
  [ "$shown" = tty ] && printf '\r\033[K'
  return 0
}

# apt_get WHAT ARGS...: apt-get ARGS (as root or through sudo), its output
# in $apt_log and its progress on the terminal; says what it does first and
# how long it took last.
apt_get() {
  local what=$1 start=$SECONDS
  shift
  echo "dev.sh: apt-get: $what ..."
  # The status lines go to descriptor 3, opened by the shell that runs
  # apt-get (sudo closes inherited descriptors above 2), and the rest to the
  # log: apt closes the status descriptor for the packages' maintainer
  # scripts, so it must not be their standard output (a script that writes
  # to it fails with "Bad file descriptor").
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive APT_LOG="$PWD/$apt_log" \
    bash -c 'apt-get -q -o APT::Status-Fd=3 "$@" 3>&1 >>"$APT_LOG" 2>&1' apt-get "$@" | apt_progress
  local rc=${PIPESTATUS[0]}
  [ "$rc" = 0 ] && echo "dev.sh: apt-get: $what: done in $((SECONDS - start)) s"
  return "$rc"
}

# need PACKAGE...: installs those not installed yet (Debian and derivatives).
need() {
  local missing=() p
  if ! command -v dpkg-query >/dev/null; then
    return 0  # not Debian: the tools are the user's to provide
  fi
  for p in "$@"; do
    [[ " ${missing[*]} " == *" $p "* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "dev.sh: missing packages; as root, run:" >&2
      echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
      # Without a compiler, CMake or ninja nothing can be built; without a
      # test tool the configure skips what needs it (and lists it).
      for p in "${missing[@]}"; do
        [[ " ${pkgs_build[*]} " == *" $p "* ]] && exit 1
      done
      echo "dev.sh: continuing without them (what needs them is left out, and a test run then ends with exit status 3 unless TAMOK_PARTIAL=1)" >&2
      need_missing+=("${missing[@]}")
      return 0
    fi
    sudo=(sudo)
  fi
  mkdir -p "$(dirname "$apt_log")"
  : >"$apt_log"
  echo "dev.sh: installing ${missing[*]} (apt-get output in $apt_log)"
  if ! { apt_get "updating the package lists" update &&
         apt_get "installing them and what they need" install -y --no-install-recommends "${missing[@]}"
       }; then
    tail -n 20 "$apt_log" >&2
    echo "dev.sh: apt-get failed (all of its output is in $apt_log)" >&2
    exit 1
  fi
}

# Everything any job needs (./dev.sh deps, and jobs that run all the tests).
install_deps() {
  need "${pkgs_full[@]}" "${pkgs_clang[@]}" "${pkgs_package[@]}" "${pkgs_abi[@]}" "${pkgs_python[@]}"
}

# Warnings are errors in CI.
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DTAMOK_WERROR=ON -DTAMOK_REQUIRE_TEST_DEPS=ON)

configure_build() {
  cmake --preset "$1" "${extra[@]}"
  cmake --build --preset "$1" -j "$jobs"
}

# finish_tests PRESET [CTEST OPTIONS...]: the closing lines of a job that ran
# the preset's tests (with these options) after configure_build. If the
# configure left parts out for missing tools (its list, tamok-skipped.txt),
# a green ctest summary above covers only what was built: say so in the
# last line, and fail unless TAMOK_PARTIAL=1 accepts a partial run.
finish_tests() {
  local dir=build/$1 parts ran
  local skipped=$dir/tamok-skipped.txt
  [ -s "$skipped" ] || return 0
  shift
  parts=$(grep -c . "$skipped")
  parts="$parts part$([ "$parts" = 1 ] || echo s)"
  ran=$(ctest --test-dir "$dir" -N "$@" 2>/dev/null | sed -n 's/^Total Tests: //p')
  {
    echo "dev.sh $job: left out for missing tools:"
    sed 's/^/    /' "$skipped"
    [ ${#need_missing[@]} -eq 0 ] ||
      echo "dev.sh: to run them, as root: apt-get install -y --no-install-recommends ${need_missing[*]}"
    if [ "${TAMOK_PARTIAL:-}" = 1 ]; then
      echo "dev.sh $job: a partial run (TAMOK_PARTIAL=1): ${ran:-no} tests ran, $parts of the suite left out (above)"
    else
      echo "dev.sh $job: NOT a full run: ${ran:-no} tests ran, $parts of the suite left out for missing tools (above); TAMOK_PARTIAL=1 accepts a partial run"
    fi
  } >&2
  [ "${TAMOK_PARTIAL:-}" = 1 ] || exit 3
}

# The package build: the libraries and the tool only, installed under /usr,
# optimised with debugging information (the packages are stripped; the ABI
# check reads the types from it), with Debian's hardening flags.
package_build() {
  local cflags="" ldflags=""
  if command -v dpkg-buildflags >/dev/null; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
  fi
  echo "dev.sh: configuring build/package (the libraries and the tool for /usr; only warnings and errors shown)"
  cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
        -DTAMOK_BUILD_TESTS=OFF -DTAMOK_BUILD_BENCHMARKS=OFF -DTAMOK_BUILD_PROGRAMS=OFF "${extra[@]}" >/dev/null
  cmake --build build/package -j "$jobs"
}

# ---- Cross builds: ./dev.sh cross ARCH ------------------------------------
# Debian's cross compiler and qemu-user on the host; the target's GoogleTest,
# GoogleMock, OpenSSL and libsodium (the tool) are downloaded with a private apt state (no foreign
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
    *) echo "dev.sh cross: ARCH is one of aarch64, s390x, i686, riscv64, mingw64" >&2; exit 2 ;;
  esac
}

# The host's compiler for the target and the emulator (qemu-user-static will
# do too); for riscv64 also GoogleTest's sources.
cross_host_deps() {
  local want=(cmake ninja-build "g++-$cross_triple")
  [ "$cross_libs" = 1 ] || want+=(googletest)
  command -v "$cross_qemu" >/dev/null || command -v "$cross_qemu-static" >/dev/null || want+=(qemu-user)
  need "${want[@]}"
}

# cross_sysroot DIR: the target's test libraries, unpacked into DIR (once).
cross_sysroot() {
  local root=$1 pkgs=(libgtest-dev libgmock-dev libssl-dev libssl3 libsodium-dev libsodium23)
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
# two runs agree), the tool's gigabyte case, its kill loops and its race loop
# (which start the tool themselves, as the emulator cannot, hundreds of times). Not configured: the
# constant-time check (valgrind runs on the host only) and the benchmarks.
# The install tests (label install) build consumers with the host's tools.
cross_skip='^programs/(primcheck|schemecheck)_([bc]|a_repeat)$|^cli/[abc]/large$|^cli/(kill|race)_loop'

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

# ---- Windows: ./dev.sh cross mingw64 ------------------------------------------
# MinGW-w64's compiler (posix threads) and wine64 on the host; GoogleTest
# built for the target from the host's sources, as for riscv64. wine runs
# x86-64 code natively, so the AVX2 and AVX-512 kernels are built and run
# (this CPU's widest first, then with TAMOK_SIGN_NO_AVX512=1 and with
# TAMOK_SIGN_PORTABLE=1, which wine hands to the programs). Left out there:
# the tests checked against OpenSSL (no Windows OpenSSL here: the hash and
# generator tests; the pinned transcript hashes with Windows' own SHA-256
# instead), the tool and its tests (POSIX only), the Python module, the
# constant-time check (valgrind), the benchmarks and the tests that need
# POSIX or ELF themselves (configured out in their CMakeLists.txt: the stack
# and register checks, the dispatch test's spawned probe, the fork test).
# The KAT files are checked by tests/programs' kat_writer (the tool's KAT
# code), the DLLs' exports and the consumers by the install tests.
cross_mingw64() {
  cross_triple=x86_64-w64-mingw32
  need cmake ninja-build pkgconf g++-mingw-w64-x86-64-posix wine64 googletest
  local dir=build/cross-mingw64 wine
  cross_gtest "$PWD/$dir/sysroot"
  # TAMOK_REQUIRE_TEST_DEPS off after CI's on: OpenSSL is missing by design.
  cmake -S . -B "$dir" -G Ninja --toolchain "$PWD/cmake/toolchains/$cross_triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTAMOK_BUILD_BENCHMARKS=OFF -DTAMOK_CT_TESTS=OFF -DTAMOK_BUILD_TOOL=OFF \
        -DTAMOK_CROSS_SYSROOT="$PWD/$dir/sysroot" "${extra[@]}" -DTAMOK_REQUIRE_TEST_DEPS=OFF
  cmake --build "$dir" -j "$jobs"
  # A fresh wine prefix takes seconds to set up at its first program: made
  # here, so that no test's time limit counts it. Its server then stays up
  # until the tests are done: by itself it quits a few seconds after its
  # last program, and a program that starts just then fails to start.
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  server=$(dirname "$wine")/wineserver64
  [ -x "$server" ] || server=$(command -v wineserver64 || command -v wineserver)
  export WINEPREFIX=$PWD/$dir/wineprefix
  mkdir -p "$WINEPREFIX"
  "$server" -p || true  # fails if one runs already, which then serves
  trap '"$server" -k 2>/dev/null || true' EXIT
  WINEDEBUG=-all "$wine" wineboot.exe --init >/dev/null 2>&1 || true
  # On a loaded machine wine now and then fails to start a program (the
  # test fails after 0.00 s with no output; a different one each run): a
  # failed test runs again, up to three times in all. A real fault fails
  # every time, and the native runs of the same tests have no repeat.
  local again=(--repeat until-pass:3)
  ctest --test-dir "$dir" --output-on-failure "${again[@]}" -j "$jobs" -L 'unit|programs|install'
  TAMOK_SIGN_NO_AVX512=1 ctest --test-dir "$dir" --output-on-failure "${again[@]}" -j "$jobs" -L 'unit|programs' -E "$cross_skip"
  TAMOK_SIGN_PORTABLE=1 ctest --test-dir "$dir" --output-on-failure "${again[@]}" -j "$jobs" -L 'unit|programs' -E "$cross_skip"
}

job=${1:-}
case "$job" in
  deps)
    install_deps ;;
  main)
    need "${pkgs_build[@]}"
    cmake --preset release "${extra[@]}"
    cmake --build --preset release -j "$jobs" --target schemecheck_b
    ./build/release/programs/schemecheck_b ;;
  test)
    need "${pkgs_full[@]}"
    configure_build release
    ctest --preset release -j "$jobs"
    finish_tests release ;;
  sanitize)
    need "${pkgs_full[@]}"
    configure_build sanitize
    ctest --preset sanitize -j "$jobs" -L unit
    finish_tests sanitize -L unit ;;
  portable)
    need "${pkgs_full[@]}"
    configure_build release
    TAMOK_SIGN_PORTABLE=1 ctest --preset release -j "$jobs" -L 'unit|programs'
    # The AVX2 kernels where the default run took the AVX-512 ones.
    if grep -qw avx512f /proc/cpuinfo 2>/dev/null && grep -qw avx512vl /proc/cpuinfo &&
       grep -qw avx512bw /proc/cpuinfo; then
      TAMOK_SIGN_NO_AVX512=1 ctest --preset release -j "$jobs" -L 'unit|programs'
    else
      echo "dev.sh portable: no AVX-512 on this CPU, the TAMOK_SIGN_NO_AVX512=1 run is the default one"
    fi
    finish_tests release -L 'unit|programs' ;;
  tsan)
    need "${pkgs_full[@]}"
    configure_build tsan
    ctest --preset tsan
    finish_tests tsan ;;
  clang-test)
    need "${pkgs_full[@]}" "${pkgs_clang[@]}"
    configure_build clang-release
    ctest --preset clang-release -j "$jobs"
    finish_tests clang-release ;;
  clang-sanitize)
    need "${pkgs_full[@]}" "${pkgs_clang[@]}"
    configure_build clang-sanitize
    ctest --preset clang-sanitize -j "$jobs" -L unit
    finish_tests clang-sanitize -L unit ;;
  ct-matrix)
    need "${pkgs_full[@]}" "${pkgs_clang[@]}"
    shift
    tests/ct/matrix.sh "$@" ;;
  bench)
    need "${pkgs_full[@]}"
    configure_build release
    agg=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
    # The kernel benchmarks that hold every backend side by side in one
    # process (each row names its backend) run once.
    for b in bench_arith bench_hash bench_provider; do  # bench_provider: set B through EVP against the direct calls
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
  python)
    need "${pkgs_full[@]}" "${pkgs_python[@]}"
    configure_build release
    # mypy --strict on the README's example and on deliberate misuses, and
    # stubtest (python/tests/test_typing.py): here they fail, not skip, without mypy.
    export TAMOK_SIGN_REQUIRE_MYPY=1
    ctest --preset release -j "$jobs" -L python
    python/tests/pip_install.sh build/release
    finish_tests release -L python ;;
  fuzz)
    need "${pkgs_full[@]}" "${pkgs_clang[@]}"
    configure_build fuzz
    tests/fuzz/run.sh --no-build "${2:-15}" ;;
  package)
    need "${pkgs_build[@]}" "${pkgs_package[@]}"
    package_build
    rm -f build/package/*.deb
    echo "dev.sh package: cpack -G DEB (output in build/package/cpack.log)"
    (cd build/package && cpack -G DEB >cpack.log 2>&1) || { cat build/package/cpack.log; exit 1; }
    ls build/package/*.deb
    # Errors fail; what lintian still reports is explained in packaging/lintian-notes.md.
    echo "dev.sh package: lintian on the packages"
    lintian --fail-on error --tag-display-limit 0 build/package/*.deb
    tests/package/package_test.sh build/package ;;
  abi)
    need "${pkgs_build[@]}" "${pkgs_abi[@]}"
    package_build
    abi/check.sh compare build/package
    abi/check.sh selftest build/package ;;
  abi-baseline)
    need "${pkgs_build[@]}" "${pkgs_abi[@]}"
    package_build
    abi/check.sh write build/package ;;
  cross)
    if [ "${2:-}" = mingw64 ]; then cross_mingw64; else cross_build "${2:-}"; fi ;;
  *)
    awk 'NR > 2 && /^#/ { sub(/^# ?/, ""); print; next } NR > 2 { exit }' "$0"
    exit 2 ;;
esac
