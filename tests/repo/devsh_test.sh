#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# How dev.sh installs what a job needs, run against stand-ins for the system:
# dpkg-query reports the packages listed in MISSING as not installed, id -u
# answers UID, sudo exists only where the case says so, and apt-get, cmake,
# ctest and the compiled programs only record that they ran. Each case
# checks the exit status, the lines on the terminal, whether apt-get ran
# (and as whom), whether the build went on, and that apt-get's own output
# stays in build/apt.log.
#
#   devsh_test.sh SOURCE_DIR SCRATCH
set -uo pipefail
src=$1
scratch=$2
failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

# The tools dev.sh uses besides the stand-ins, linked into a PATH of their own
# so that the machine's sudo, apt-get, cmake and dpkg-query stay out of sight.
tools=(bash env dirname grep mkdir tail awk cat sed rm ls cp nproc)

# case: name | job | uid | sudo (yes/no) | missing packages | apt-get exit
#       | expected exit | apt-get ran (no/root/sudo) | build ran (yes/no)
#       | text expected on the terminal (a fixed string, or empty)
cases=(
  "main as root, nothing missing|main|0|no||0|0|no|yes|"
  "main as root, cmake missing|main|0|no|cmake|0|0|root|yes|dev.sh: installing cmake (apt-get output in build/apt.log)"
  "main leaves missing test tools alone|main|0|no|libgtest-dev valgrind clang|0|0|no|yes|"
  "main installs only the build tools|main|0|no|g++ cmake ninja-build|0|0|root|yes|dev.sh: installing g++ cmake ninja-build (apt-get output in build/apt.log)"
  "main, user with sudo|main|1000|yes|ninja-build|0|0|sudo|yes|dev.sh: installing ninja-build (apt-get output in build/apt.log)"
  "main, user without sudo, g++ missing|main|1000|no|g++|0|1|no|no|  apt-get install -y --no-install-recommends g++"
  "test, user without sudo, a test tool missing|test|1000|no|mandoc valgrind|0|0|no|yes|  apt-get install -y --no-install-recommends valgrind mandoc"
  "test, user without sudo, ninja and a test tool missing|test|1000|no|ninja-build mandoc|0|1|no|no|  apt-get install -y --no-install-recommends ninja-build mandoc"
  "apt-get fails|main|0|no|cmake|100|1|root|no|dev.sh: apt-get failed (all of its output is in build/apt.log)"
)

for row in "${cases[@]}"; do
  IFS='|' read -r case_name job uid sudo missing apt_rc want_rc want_apt want_build want_text <<<"$row"
  dir=$scratch/$(echo "$case_name" | tr -c 'A-Za-z0-9\n' '_')
  rm -rf "$dir" && mkdir -p "$dir/bin" "$dir/tree"
  for t in "${tools[@]}"; do ln -s "$(command -v "$t")" "$dir/bin/$t"; done
  cp "$src/dev.sh" "$dir/tree/dev.sh"
  log=$dir/calls
  stub() {  # stub NAME BODY
    printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$dir/bin/$1"
    chmod +x "$dir/bin/$1"
  }
  stub id "[ \"\$1\" = -u ] && echo $uid || echo 'id: unexpected' >&2"
  stub dpkg-query "for p in $missing; do [ \"\$p\" = \"\${@: -1}\" ] && exit 1; done; printf 'install ok installed'"
  # The sudo stand-in marks the apt-get calls it runs; apt-get prints the
  # chatter that must not reach the terminal.
  [ "$sudo" = yes ] && stub sudo "SUDO=1 \"\$@\""
  stub apt-get "echo \"apt-get \${SUDO:+sudo }\$*\" >>$log; echo 'Reading package lists... CHATTER'; [ \"\$1\" = install ] && exit $apt_rc; exit 0"
  stub cmake "echo \"cmake \$*\" >>$log"
  stub ctest "echo \"ctest \$*\" >>$log"
  mkdir -p "$dir/tree/build/release/programs"
  stub schemecheck_b "echo 'schemecheck ran' >>$log"
  mv "$dir/bin/schemecheck_b" "$dir/tree/build/release/programs/schemecheck_b"
  : >"$log"

  out=$(cd "$dir/tree" && env -i PATH="$dir/bin" HOME="$dir" bash ./dev.sh "$job" 2>&1)
  rc=$?

  [ "$rc" = "$want_rc" ] || fail "exit $rc, expected $want_rc; output:"$'\n'"$out"
  if [ -n "$want_text" ]; then
    grep -qxF -- "$want_text" <<<"$out" || fail "no line '$want_text' in:"$'\n'"$out"
  fi
  grep -q CHATTER <<<"$out" && [ "$apt_rc" = 0 ] && fail "apt-get's output reached the terminal"
  installs=$(grep -c '^apt-get .*install' "$log")
  case $want_apt in
    no) [ "$installs" = 0 ] || fail "apt-get ran: $(cat "$log")" ;;
    root) grep -qE '^apt-get install .*--no-install-recommends' "$log" && ! grep -q '^apt-get sudo' "$log" ||
            fail "apt-get did not run as root: $(cat "$log")" ;;
    sudo) grep -q '^apt-get sudo install' "$log" || fail "apt-get did not run through sudo: $(cat "$log")" ;;
  esac
  if [ "$want_apt" != no ]; then
    # Exactly the missing packages, nothing more.
    got=$(sed -n 's/^apt-get \(sudo \)\{0,1\}install -y -q --no-install-recommends //p' "$log")
    [ "$got" = "$missing" ] || fail "apt-get installed '$got', expected '$missing'"
    grep -q CHATTER "$dir/tree/build/apt.log" 2>/dev/null || fail "apt-get's output is not in build/apt.log"
  fi
  if [ "$want_build" = yes ]; then
    grep -q '^cmake --preset release' "$log" || fail "the build did not run: $(cat "$log")"
  else
    grep -q '^cmake' "$log" && fail "the build ran: $(cat "$log")"
  fi
  if [ "$job" = main ] && [ "$want_build" = yes ]; then
    grep -q 'schemecheck ran' "$log" || fail "schemecheck_b did not run"
    grep -q -- '--target schemecheck_b' "$log" || fail "main built more than schemecheck_b: $(cat "$log")"
  fi
done

echo "devsh: ${#cases[@]} cases, $failures failures"
[ "$failures" -eq 0 ]
