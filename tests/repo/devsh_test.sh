#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# How dev.sh installs what a job needs and how it ends a run that left tests
# out, run against stand-ins for the system: dpkg-query reports the packages
# listed in MISSING as not installed, id -u answers UID, sudo exists only
# where the case says so, apt-get prints chatter and, for install, a few
# progress status lines (APT::Status-Fd), the configure (cmake) lists SKIPS
# parts as skipped for missing tools, ctest counts 27 tests, and the
# compiled programs only record that they ran. Each case checks the exit
# status, the lines on the terminal (and the last one), whether apt-get ran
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
tools=(bash env dirname grep mkdir tail awk cat sed rm ls cp nproc tee)

# case: name | job | uid | sudo (yes/no) | missing packages | apt-get exit
#       | expected exit | apt-get ran (no/root/sudo) | build ran (yes/no)
#       | lines expected on the terminal (fixed strings joined by ^, or empty)
#       | parts the configure skips | TAMOK_PARTIAL | the last line expected
#       (or empty: unchecked) | a text that must not be on the terminal
full="dev.sh test: NOT a full run: 27 tests ran, 2 parts of the suite left out for missing tools (above); TAMOK_PARTIAL=1 accepts a partial run"
cases=(
  "main as root, nothing missing|main|0|no||0|0|no|yes|"
  "main as root, cmake missing|main|0|no|cmake|0|0|root|yes|dev.sh: installing cmake (apt-get output in build/apt.log)"
  "main leaves missing test tools alone|main|0|no|libgtest-dev valgrind clang|0|0|no|yes|"
  "main installs only the build tools|main|0|no|g++ cmake ninja-build|0|0|root|yes|dev.sh: installing g++ cmake ninja-build (apt-get output in build/apt.log)"
  "main, user with sudo|main|1000|yes|ninja-build|0|0|sudo|yes|dev.sh: installing ninja-build (apt-get output in build/apt.log)"
  "main, user without sudo, g++ missing|main|1000|no|g++|0|1|no|no|  apt-get install -y --no-install-recommends g++"
  "test, user without sudo, test tools missing|test|1000|no|mandoc valgrind|0|3|no|yes|  apt-get install -y --no-install-recommends valgrind mandoc^dev.sh: continuing without them (what needs them is left out, and a test run then ends with exit status 3 unless TAMOK_PARTIAL=1)^dev.sh test: left out for missing tools:^    part 2 (a tool not found)^dev.sh: to run them, as root: apt-get install -y --no-install-recommends valgrind mandoc|2||$full"
  "test, the same asked for as a partial run|test|1000|no|mandoc valgrind|0|0|no|yes|    part 1 (a tool not found)|2|1|dev.sh test: a partial run (TAMOK_PARTIAL=1): 27 tests ran, 2 parts of the suite left out (above)|NOT a full run"
  "test as root, nothing missing or skipped|test|0|no||0|0|no|yes||0|||left out"
  "test as root, parts skipped all the same|test|0|no||0|3|no|yes||2||$full|to run them"
  "sanitize counts its unit tests|sanitize|0|no||0|3|no|yes||1||dev.sh sanitize: NOT a full run: 27 tests ran, 1 part of the suite left out for missing tools (above); TAMOK_PARTIAL=1 accepts a partial run"
  "apt-get's progress, by quarters|main|0|no|cmake|0|0|root|yes|dev.sh: apt-get: updating the package lists ...^dev.sh: apt-get: installing them and what they need ...^dev.sh: apt-get: downloading 25% Retrieving file 1 of 2^dev.sh: apt-get: installing 50% Installing cmake (amd64)||||Unpacking"
  "test, user without sudo, ninja and a test tool missing|test|1000|no|ninja-build mandoc|0|1|no|no|  apt-get install -y --no-install-recommends ninja-build mandoc"
  "apt-get fails|main|0|no|cmake|100|1|root|no|dev.sh: apt-get failed (all of its output is in build/apt.log)"
)

for row in "${cases[@]}"; do
  IFS='|' read -r case_name job uid sudo missing apt_rc want_rc want_apt want_build want_text skips partial \
    want_last unwanted <<<"$row"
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
  stub apt-get "echo \"apt-get \${SUDO:+sudo }\$*\" >>$log; echo 'Reading package lists... CHATTER'
    for a; do case \$a in update|install) sub=\$a; break ;; esac; done
    [ \"\$sub\" = install ] || exit 0
    printf '%s\\n' 'dlstatus:1:25.5:Retrieving file 1 of 2' 'pmstatus:cmake:amd64:50:Installing cmake (amd64)' \\
                    'pmstatus:cmake:amd64:60.1:Unpacking cmake (amd64)' >&3
    exit $apt_rc"
  # The configure lists its skipped parts where dev.sh looks for them.
  stub cmake "echo \"cmake \$*\" >>$log
    if [ \"\$1\" = --preset ] && [ \"${skips:-0}\" -gt 0 ]; then
      mkdir -p build/\$2; : >build/\$2/tamok-skipped.txt
      for ((i = 1; i <= ${skips:-0}; i++)); do echo \"part \$i (a tool not found)\" >>build/\$2/tamok-skipped.txt; done
    fi"
  stub ctest "echo \"ctest \$*\" >>$log; case \" \$* \" in *' -N '*) echo 'Total Tests: 27' ;; esac"
  mkdir -p "$dir/tree/build/release/programs"
  stub schemecheck_b "echo 'schemecheck ran' >>$log"
  mv "$dir/bin/schemecheck_b" "$dir/tree/build/release/programs/schemecheck_b"
  : >"$log"

  out=$(cd "$dir/tree" && env -i PATH="$dir/bin" HOME="$dir" ${partial:+TAMOK_PARTIAL=$partial} bash ./dev.sh "$job" 2>&1)
  rc=$?

  [ "$rc" = "$want_rc" ] || fail "exit $rc, expected $want_rc; output:"$'\n'"$out"
  if [ -n "$want_text" ]; then
    IFS='^' read -r -a lines <<<"$want_text"
    for line in "${lines[@]}"; do
      grep -qxF -- "$line" <<<"$out" || fail "no line '$line' in:"$'\n'"$out"
    done
  fi
  if [ -n "$want_last" ] && [ "$(tail -n 1 <<<"$out")" != "$want_last" ]; then
    fail "the last line is not '$want_last':"$'\n'"$out"
  fi
  if [ -n "$unwanted" ] && grep -qF -- "$unwanted" <<<"$out"; then
    fail "'$unwanted' on the terminal:"$'\n'"$out"
  fi
  grep -q CHATTER <<<"$out" && [ "$apt_rc" = 0 ] && fail "apt-get's output reached the terminal"
  installs=$(grep -c '^apt-get .*install' "$log")
  case $want_apt in
    no) [ "$installs" = 0 ] || fail "apt-get ran: $(cat "$log")" ;;
    root) grep -qE '^apt-get .*install .*--no-install-recommends' "$log" && ! grep -q '^apt-get sudo' "$log" ||
            fail "apt-get did not run as root: $(cat "$log")" ;;
    sudo) grep -q '^apt-get sudo .*install' "$log" || fail "apt-get did not run through sudo: $(cat "$log")" ;;
  esac
  if [ "$want_apt" != no ]; then
    # Exactly the missing packages, nothing more.
    got=$(sed -n 's/^apt-get \(sudo \)\{0,1\}.* install -y --no-install-recommends //p' "$log")
    [ "$got" = "$missing" ] || fail "apt-get installed '$got', expected '$missing'"
    grep -q CHATTER "$dir/tree/build/apt.log" 2>/dev/null || fail "apt-get's output is not in build/apt.log"
  fi
  if [ "$want_build" = yes ]; then
    preset=$job
    case $job in main|test) preset=release ;; esac
    grep -q "^cmake --preset $preset" "$log" || fail "the build did not run: $(cat "$log")"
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
