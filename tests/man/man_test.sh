#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# man_test.sh lint|render|coverage|install  (environment: MANDOC, VERSION, TOOL, SOURCE_DIR, BUILD_DIR, SCRATCH)
#
#   lint      mandoc -T lint finds no error or warning in either page (style
#             notes are left out: they report references to pages that are
#             not installed on this machine), and each page's .Os line
#             names the project's version
#   render    in either page as rendered, every quoted text holds whole
#             parentheses (mdoc moves a closing one given last to .Dq out of
#             the quotes: "(key id")")
#   coverage  every command and option of `tamok-sign --help` is in
#             tamok-sign(1) and offered by the bash completion, and every
#             entry of the public C headers is in tamok-sign(3)
#   install   cmake --install puts both pages and the completion in place,
#             equal to their sources
set -uo pipefail
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

man1=$SOURCE_DIR/man/tamok-sign.1
man3=$SOURCE_DIR/man/tamok-sign.3
completion=$SOURCE_DIR/cli/completion/tamok-sign

case_lint() {
  local page out
  for page in "$man1" "$man3"; do
    out=$("$MANDOC" -T lint -W warning "$page" 2>&1) || fail "mandoc: $page: $out"
    [ -z "$out" ] || fail "mandoc: $page: $out"
    grep -qx ".Os TAMOK-SIGN $VERSION" "$page" ||
      fail "$(basename "$page"): its .Os line does not name version $VERSION"
  done
}

case_render() {
  local page quote text
  for page in "$man1" "$man3"; do
    # One line per quoted text, of the page's words joined across lines.
    text=$("$MANDOC" -T utf8 "$page" | sed 's/.\x08//g' | tr -s ' \n' '  ')
    [ -n "$text" ] || { fail "mandoc rendered nothing of $page"; continue; }
    while IFS= read -r quote; do
      [ "$(tr -cd '(' <<<"$quote" | wc -c)" = "$(tr -cd ')' <<<"$quote" | wc -c)" ] ||
        fail "$(basename "$page"): the quote $quote does not hold whole parentheses"
    done < <(grep -o '“[^”]*”' <<<"$text")
  done
}

# Words the completion offers after "tamok-sign WORDS... CUR".
complete_words() {
  COMP_WORDS=(tamok-sign "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tamok_sign
  printf '%s\n' "${COMPREPLY[@]}"
}

case_coverage() {
  local usage line cmd opt offered commands=0
  usage=$("$TOOL" --help) || { fail "tamok-sign --help failed"; return; }
  # shellcheck source=/dev/null
  source "$completion"
  while read -r line; do
    [[ $line =~ ^tamok-sign\ ([a-z]+)\  ]] || continue
    cmd=${BASH_REMATCH[1]}
    commands=$((commands + 1))
    grep -qx "\.Cm $cmd" "$man1" || fail "tamok-sign(1) has no .Cm $cmd"
    complete_words "${cmd:0:2}" | grep -qx "$cmd" || fail "the completion does not offer $cmd"
    offered=$(complete_words "$cmd" -)
    for opt in $(grep -o -- '-[A-Za-z]\b' <<<"$line" | sort -u); do
      grep -q "^\.\(Op \)\?Fl ${opt#-}\b" "$man1" || fail "tamok-sign(1) has no option $opt (of $cmd)"
      grep -qx -- "$opt" <<<"$offered" || fail "the completion does not offer $opt after $cmd"
    done
  done < <(sed -n 's/^ *//p' <<<"$usage")
  [ "$commands" -ge 4 ] || fail "found only $commands commands in --help:\n$usage"
  for opt in --help --version; do
    complete_words -- | grep -qx -- "$opt" || fail "the completion does not offer $opt"
  done

  local header name entries
  # A set's entries are sig_NAME for each X(type, NAME, ...) of the one list.
  entries=$(grep -o 'X([^,()]*, [a-z_0-9]*,' "$SOURCE_DIR/include/tamok/sign_entries.h" | sed 's/^X([^,]*, \([a-z_0-9]*\),$/sig_\1/')
  [ "$(wc -w <<<"$entries")" -ge 20 ] || fail "found only these entries in sign_entries.h: $entries"
  for name in $entries; do
    grep -q "^\.Fn $name\b" "$man3" || fail "tamok-sign(3) does not describe $name (sign_entries.h)"
  done
  for header in "$SOURCE_DIR/include/tamok/sign.h" "$SOURCE_DIR/include/tamok/sign_any.h"; do
    for name in $(grep -o '\b\(sig\|tamok_scheme\)_[a-z_]*\s*(' "$header" | tr -d ' (' | sort -u) \
                init_random_number get_random_number; do
      grep -q "^\.Fn $name\b" "$man3" || fail "tamok-sign(3) does not describe $name ($(basename "$header"))"
    done
  done
}

page_text() { case $1 in *.gz) gzip -dc "$1" ;; *) cat "$1" ;; esac; }

case_install() {
  rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
  cmake --install "$BUILD_DIR" --prefix "$SCRATCH/prefix" >"$SCRATCH/install.log" 2>&1 ||
    { fail "cmake --install failed: $(cat "$SCRATCH/install.log")"; return; }
  local src page found
  for src in "$man1" "$man3"; do
    page=$(basename "$src")
    found=$(ls "$SCRATCH/prefix/share/man/man${page##*.}/$page"{,.gz} 2>/dev/null | head -1)
    if [ -z "$found" ]; then fail "not installed: $page"; continue; fi
    page_text "$found" | cmp -s - "$src" || fail "installed $page differs from man/$page"
  done
  cmp -s "$SCRATCH/prefix/share/bash-completion/completions/tamok-sign" "$completion" ||
    fail "the bash completion is not installed as cli/completion/tamok-sign"
}

"case_$1"
[ "$failures" -eq 0 ] && echo "man $1: ok"
exit $((failures > 0))
