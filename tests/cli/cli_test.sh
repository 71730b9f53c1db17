#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# End-to-end tests of tamok-sign on real files in a scratch folder.
#
#   cli_test.sh CASE SET
#
# with the environment TOOL (the tamok-sign binary), PEER (cli_peer: the
# library's whole-message sign and verify), PEAK_RSS (the memory wrapper),
# KAT_DIR (the committed known-answer files), FIXTURES (tests/cli/fixtures:
# files of the tool before key ids), KEYFILE_WRITER (writes key pairs under
# a passphrase at Argon2id's lowest limits), SCRATCH (a folder of its own
# for this case; emptied first) and, for the install case, BUILD_DIR.
# CASE is one of the functions case_* below; SET is A, B or C. Every check
# that fails prints what it expected and the case exits with status 1.
set -u

case_name=$1
set_letter=$2
other_set=$(case $set_letter in A) echo B ;; B) echo C ;; C) echo A ;; esac)

# The tool refuses key folders that group or others may write: the scratch
# folders are made with the usual mask whatever the runner's.
umask 022
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH/home"
cd "$SCRATCH" || exit 1
# The default secret key lives under the home folder: a scratch one.
export HOME=$SCRATCH/home
unset TAMOK_SIGN_HOME

failures=0
fail() {
  echo "FAIL [$case_name $set_letter]: $*" >&2
  failures=$((failures + 1))
}

# run CMD...: runs a command, keeping its status in $rc, its standard output
# in $out and its standard error in $err.
run() {
  "$@" >stdout.txt 2>stderr.txt
  rc=$?
  out=$(cat stdout.txt)
  err=$(cat stderr.txt)
  rm -f stdout.txt stderr.txt
}

# expect STATUS DESCRIPTION CMD...: CMD must exit with STATUS. A failure
# (STATUS 1 or 2) must print exactly one line on stderr starting with
# "tamok-sign: ", and nothing on stdout; a success nothing on stderr.
expect() {
  local want=$1 what=$2
  shift 2
  run "$@"
  if [ "$rc" != "$want" ]; then
    fail "$what: exit status $rc, expected $want (stderr: $err)"
    return
  fi
  if [ "$want" = 0 ]; then
    [ -z "$err" ] || fail "$what: unexpected stderr: $err"
  else
    [ -z "$out" ] || fail "$what: unexpected stdout: $out"
    local lines
    lines=$(printf '%s\n' "$err" | wc -l)
    [ "$lines" = 1 ] || fail "$what: $lines lines on stderr, expected one: $err"
    case $err in "tamok-sign: "*) ;; *) fail "$what: stderr does not start with 'tamok-sign: ': $err" ;; esac
  fi
}

# expect_status STATUS DESCRIPTION CMD...: CMD (not the tool) must exit with STATUS.
expect_status() {
  local want=$1 what=$2
  shift 2
  run "$@"
  [ "$rc" = "$want" ] || fail "$what: exit status $rc, expected $want (stderr: $err)"
}

# expect_error DESCRIPTION PATTERN CMD...: exit status 2 and the one line
# on stderr matches the glob PATTERN (the file and the reason).
expect_error() {
  local what=$1 pattern=$2
  shift 2
  expect 2 "$what" "$@"
  # shellcheck disable=SC2053
  [[ $err == $pattern ]] || fail "$what: stderr '$err' does not match '$pattern'"
}

# A set's key pair in the scratch folder: NAME.pub and NAME.key, the secret
# key without a passphrase. keygen reports the set, the id and both files.
keypair() {
  expect 0 "keygen $2 $1" "$TOOL" keygen -W -S "$2" -p "$1.pub" -s "$1.key"
  [[ $out == "Set $2 key pair, key id "[0-9A-F][0-9A-F]*$'\n'"  public key: $1.pub"$'\n'"  secret key: $1.key (without a passphrase)"$'\n'"Verify with: tamok-sign verify -p $1.pub FILE" ]] ||
    fail "keygen printed: $out"
}

# The key id a file's Key-ID line gives.
id_of() { sed -n 's/^Key-ID: //p' "$1"; }

# What verify prints after "Signature verified (key ...)" for a signature
# file: a newline and its trusted comment, if it has one.
tc_suffix() {
  local tc
  tc=$(sed -n 's/^Trusted-Comment: //p' "$1")
  [ -z "$tc" ] || printf '\nTrusted comment: %s' "$tc"
}

# The signature file that verify options name: -x SIGFILE, or m.txt.sig.
sig_of() {
  case $1 in *"-x "*) local rest=${1##*-x }; echo "${rest%% *}" ;; *) echo m.txt.sig ;; esac
}

# The mode bits of a file, as octal digits.
mode_of() { stat -c %a "$1"; }

# ---- Cases -------------------------------------------------------------------

case_roundtrip() {
  keypair k "$set_letter"
  [ "$(mode_of k.key)" = 600 ] || fail "secret key mode $(mode_of k.key), expected 600"
  [ "$(head -n1 k.pub)" = "-----BEGIN TAMOK-SIGN $set_letter PUBLIC KEY-----" ] || fail "public key header: $(head -n1 k.pub)"
  [ "$(head -n1 k.key)" = "-----BEGIN TAMOK-SIGN $set_letter SECRET KEY-----" ] || fail "secret key header: $(head -n1 k.key)"
  ls ./*.tmp-* >/dev/null 2>&1 && fail "temporary files left: $(ls ./*.tmp-*)"

  head -c 300000 /dev/urandom >doc.bin
  expect 0 "sign" "$TOOL" sign -s k.key doc.bin
  [ "$out" = "Signature of doc.bin written to doc.bin.sig (key $(id_of k.pub))" ] || fail "sign printed: $out"
  [ "$(head -n1 doc.bin.sig)" = "-----BEGIN TAMOK-SIGN $set_letter SIGNATURE-----" ] || fail "signature header"
  expect 0 "verify" "$TOOL" verify -p k.pub doc.bin
  [ "$out" = "Signature verified (key $(id_of k.pub))$(tc_suffix doc.bin.sig)" ] || fail "verify printed '$out'"
  # The default trusted comment: the signing time in UTC and the file's name.
  [[ $out == *$'\n'"Trusted comment: timestamp:"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z" file:doc.bin" ]] ||
    fail "default trusted comment: $out"
  expect 0 "verify -q" "$TOOL" verify -q -p k.pub -x doc.bin.sig doc.bin
  [ -z "$out" ] || fail "verify -q printed: $out"

  # Signing again replaces the signature file (a new, also valid one).
  cp doc.bin.sig first.sig
  expect 0 "sign again" "$TOOL" sign -s k.key -o doc.bin.sig doc.bin
  cmp -s first.sig doc.bin.sig && fail "two signatures are identical: the randomness is not fresh"
  expect 0 "verify the new signature" "$TOOL" verify -p k.pub doc.bin

  # The signature is of the file's bytes: the library's sig_verify over the
  # whole contents accepts it, and the tool accepts the library's signature.
  expect_status 0 "library verifies the tool's signature" "$PEER" verify k.pub doc.bin.sig doc.bin
  expect_status 0 "library signs" "$PEER" sign k.key doc.bin lib.sig
  expect 0 "tool verifies the library's signature" "$TOOL" verify -p k.pub -x lib.sig doc.bin

  # Defaults: tamok-sign.pub in the working folder, the secret key in
  # ~/.tamok-sign (made with mode 0700), set B.
  expect 0 "keygen with defaults" "$TOOL" keygen -W
  local dk=$HOME/.tamok-sign/tamok-sign.key
  [ "$(head -n1 "$dk")" = "-----BEGIN TAMOK-SIGN B SECRET KEY-----" ] || fail "default set is not B"
  [ "$(mode_of "$dk")" = 600 ] || fail "default secret key mode $(mode_of "$dk")"
  [ "$(mode_of "$HOME/.tamok-sign")" = 700 ] || fail "key folder mode $(mode_of "$HOME/.tamok-sign")"
  [ -e tamok-sign.key ] && fail "keygen wrote a secret key into the working folder"
  expect 0 "sign with the default key" "$TOOL" sign -o d.sig doc.bin
  expect 0 "verify with the default key" "$TOOL" verify -q -x d.sig doc.bin
  rm -f doc.bin.sig
  expect 0 "sign -q" "$TOOL" sign -q -s k.key doc.bin
  [ -z "$out" ] || fail "sign -q printed: $out"
  expect 0 "verify what sign -q wrote" "$TOOL" verify -q -p k.pub doc.bin
}

case_overwrite() {
  keypair k "$set_letter"
  cp k.pub k.pub.orig
  cp k.key k.key.orig
  expect_error "keygen over both files" "tamok-sign: k.key: already exists*-f*" \
    "$TOOL" keygen -W -S "$set_letter" -p k.pub -s k.key
  cmp -s k.pub k.pub.orig || fail "refused keygen changed the public key"
  cmp -s k.key k.key.orig || fail "refused keygen changed the secret key"

  # Only one of the two exists: refused, and the other one is not left behind.
  expect_error "keygen over the public key" "tamok-sign: k.pub: already exists*" \
    "$TOOL" keygen -W -S "$set_letter" -p k.pub -s new.key
  [ -e new.key ] && fail "refused keygen left new.key"
  expect_error "keygen over the secret key" "tamok-sign: k.key: already exists*" \
    "$TOOL" keygen -W -S "$set_letter" -p new.pub -s k.key
  [ -e new.pub ] && fail "refused keygen left new.pub"
  cmp -s k.pub k.pub.orig && cmp -s k.key k.key.orig || fail "refused keygen changed a key file"

  # A link in place of the key file is never followed.
  ln -s victim link.key
  expect_error "keygen onto a symbolic link" "tamok-sign: link.key: already exists*" \
    "$TOOL" keygen -W -S "$set_letter" -p link.pub -s link.key
  [ -e victim ] && fail "keygen wrote through a symbolic link"

  # -f replaces both with a new pair, the key still 0600, no temporary left.
  chmod 644 k.key
  expect 0 "keygen -f" "$TOOL" keygen -W -f -S "$set_letter" -p k.pub -s k.key
  cmp -s k.pub k.pub.orig && fail "-f did not replace the public key"
  cmp -s k.key k.key.orig && fail "-f did not replace the secret key"
  [ "$(mode_of k.key)" = 600 ] || fail "replaced secret key mode $(mode_of k.key), expected 600"
  ls ./*.tmp-* >/dev/null 2>&1 && fail "temporary files left: $(ls ./*.tmp-*)"
  echo hello >m.txt
  expect 0 "sign with the new key" "$TOOL" sign -s k.key m.txt
  expect 0 "verify with the new key" "$TOOL" verify -q -p k.pub m.txt
  expect 1 "verify with the old key" "$TOOL" verify -p k.pub.orig m.txt
  # -f replaces the link itself, not its target.
  expect 0 "keygen -f onto a symbolic link" "$TOOL" keygen -W -f -S "$set_letter" -p link.pub -s link.key
  [ -L link.key ] && fail "-f left the symbolic link in place"
  [ -e victim ] && fail "-f wrote through a symbolic link"
  return 0
}

case_bad_signature() {
  keypair k "$set_letter"
  keypair k2 "$set_letter"
  keypair other "$other_set"
  head -c 5000 /dev/urandom >m.bin
  expect 0 "sign" "$TOOL" sign -s k.key m.bin

  cp m.bin m2.bin
  local b
  b=$(od -An -tu1 -j2500 -N1 m.bin | tr -d ' ')
  # shellcheck disable=SC2059
  printf "\\$(printf %03o $(((b + 1) % 256)))" | dd of=m2.bin bs=1 seek=2500 conv=notrunc status=none
  cmp -s m.bin m2.bin && fail "message not changed"
  expect 1 "changed message byte" "$TOOL" verify -p k.pub -x m.bin.sig m2.bin
  [[ $err == "tamok-sign: m.bin.sig: "*"not a valid signature"* ]] || fail "message: $err"

  # One base64 character in the middle of the signature (line 10) replaced
  # by another one of the alphabet: well-formed, but not a valid signature.
  cp m.bin.sig changed.sig
  local c
  c=$(sed -n 10p changed.sig | cut -c 30)
  sed -i "10s/./$( [ "$c" = A ] && echo B || echo A )/30" changed.sig
  cmp -s m.bin.sig changed.sig && fail "signature not changed"
  expect 1 "changed signature character" "$TOOL" verify -p k.pub -x changed.sig m.bin

  expect 1 "another key of the same set" "$TOOL" verify -p k2.pub m.bin
  expect 1 "public key of another set" "$TOOL" verify -p other.pub m.bin
  [[ $err == *"signed by key $(id_of k.pub), not by key $(id_of other.pub) (other.pub)" ]] || fail "other set: $err"
  sed '/^Key-ID/d' m.bin.sig >noid.sig
  expect 1 "public key of another set, signature without a key id" "$TOOL" verify -p other.pub -x noid.sig m.bin
  [[ $err == *"set $set_letter signature"*"set $other_set public key"* ]] || fail "other set: $err"
  expect 0 "sign with another set's key" "$TOOL" sign -s other.key -o other.sig m.bin
  expect 1 "signature of another set" "$TOOL" verify -p k.pub -x other.sig m.bin
  # The library agrees on each verdict.
  expect_status 1 "library: changed message" "$PEER" verify k.pub m.bin.sig m2.bin
  expect_status 1 "library: changed signature" "$PEER" verify k.pub changed.sig m.bin
}

case_bad_files() {
  keypair k "$set_letter"
  echo "a message" >m.txt
  expect 0 "sign" "$TOOL" sign -s k.key m.txt

  # Malformed armor, each naming the file and the reason.
  head -c 300 m.txt.sig >cut.sig
  expect_error "truncated signature" "tamok-sign: cut.sig: truncated*" "$TOOL" verify -p k.pub -x cut.sig m.txt
  head -n 5 k.key >cut.key
  chmod 600 cut.key
  expect_error "truncated secret key" "tamok-sign: cut.key: truncated*" "$TOOL" sign -s cut.key -o x.sig m.txt
  # Drop a whole body line: still well-formed lines, but the wrong length.
  sed 5d m.txt.sig >short.sig
  expect_error "signature one line short" "tamok-sign: short.sig: *bytes, but a set $set_letter signature has*" \
    "$TOOL" verify -p k.pub -x short.sig m.txt
  sed '4s/^./*/' k.pub >star.pub
  expect_error "invalid base64 character" "tamok-sign: star.pub: not canonical base64 (lines 4 to *)" \
    "$TOOL" verify -p star.pub m.txt
  sed "1s/ $set_letter / $other_set /" m.txt.sig >relabel.sig
  expect_error "header and footer differ" "tamok-sign: relabel.sig: line * does not match the BEGIN line (line 1)" \
    "$TOOL" verify -p k.pub -x relabel.sig m.txt
  { cat m.txt.sig; echo extra; } >trailing.sig
  expect_error "text after the footer" "tamok-sign: trailing.sig: data after the END line*" \
    "$TOOL" verify -p k.pub -x trailing.sig m.txt
  printf 'not a key\n' >junk.key
  chmod 600 junk.key
  expect_error "not armor at all" "tamok-sign: junk.key: not a TAMOK-SIGN file*" "$TOOL" sign -s junk.key m.txt

  # The wrong kind of file (a secret key file is read only at mode 600).
  chmod 600 k.pub
  expect_error "public key as secret key" "tamok-sign: k.pub: a public key, not a secret key" \
    "$TOOL" sign -s k.pub -o x.sig m.txt
  chmod 644 k.pub
  expect_error "secret key as public key" "tamok-sign: k.key: a secret key, not a public key" \
    "$TOOL" verify -p k.key m.txt
  expect_error "public key as signature" "tamok-sign: k.pub: a public key, not a signature" \
    "$TOOL" verify -p k.pub -x k.pub m.txt

  # Missing, unreadable and folder in place of each input.
  expect_error "missing message" "tamok-sign: nothing.txt: cannot open: No such file*" \
    "$TOOL" sign -s k.key nothing.txt
  [ -e nothing.txt.sig ] && fail "signature of a missing file written"
  expect_error "missing message at verify" "tamok-sign: nothing.txt: cannot open: No such file*" \
    "$TOOL" verify -p k.pub nothing.txt
  expect_error "missing key" "tamok-sign: nothing.key: cannot open: No such file*" "$TOOL" sign -s nothing.key m.txt
  expect_error "missing signature" "tamok-sign: nothing.sig: cannot open: No such file*" \
    "$TOOL" verify -p k.pub -x nothing.sig m.txt
  mkdir folder
  expect_error "folder as message" "tamok-sign: folder: is a directory" "$TOOL" sign -s k.key -o f.sig folder
  [ -e f.sig ] && fail "signature of a folder written"
  expect_error "folder as key" "tamok-sign: folder: is a directory" "$TOOL" sign -s folder m.txt
  expect_error "folder as signature" "tamok-sign: folder: is a directory" "$TOOL" verify -p k.pub -x folder m.txt

  # Unreadable: mode 000. Root reads anything, so as root the tool runs
  # without the capabilities that bypass file permissions.
  local as_user=()
  if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --bounding-set=-dac_override,-dac_read_search)
  fi
  cp m.txt locked.txt
  cp k.key locked.key
  chmod 000 locked.txt locked.key
  expect_error "unreadable message" "tamok-sign: locked.txt: cannot open: Permission denied" \
    "${as_user[@]}" "$TOOL" sign -s k.key -o l.sig locked.txt
  [ -e l.sig ] && fail "signature of an unreadable file written"
  expect_error "unreadable key" "tamok-sign: locked.key: cannot open: Permission denied" \
    "${as_user[@]}" "$TOOL" sign -s locked.key m.txt

  # A read error in the middle of the message (here on the first read: the
  # kernel refuses reads of this file at offset 0) fails, and no signature
  # is written.
  expect_error "read error" "tamok-sign: /proc/self/mem: read error: *" \
    "$TOOL" sign -s k.key -o mem.sig /proc/self/mem
  [ -e mem.sig ] && fail "signature written after a read error"

  # A write that fails (beyond the file size limit) removes the partial file.
  expect_error "write error" "tamok-sign: big.sig: write error: *" \
    bash -c 'ulimit -f 1; exec "$0" sign -s k.key -o big.sig m.txt' "$TOOL"
  ls big.sig* >/dev/null 2>&1 && fail "partial signature file left: $(ls big.sig*)"
  expect_error "write error in keygen" "tamok-sign: w.pub: write error: *" \
    bash -c 'ulimit -f 1; exec "$0" keygen -W -S '"$set_letter"' -p w.pub -s w.key' "$TOOL"
  [ -e w.key ] || [ -e w.pub ] && fail "partial key files left"

  # Standard output that cannot be written is an error, not a silent success.
  expect_error "verify onto a full device" "tamok-sign: write error on standard output: *" \
    bash -c '"$0" verify -p k.pub m.txt >/dev/full' "$TOOL"
  expect_error "kat onto a full device" "tamok-sign: write error on standard output: *" \
    bash -c '"$0" kat -S '"$set_letter"' -n 1 >/dev/full' "$TOOL"

  # Usage errors.
  expect_error "no command" "tamok-sign: no command given*" "$TOOL"
  expect_error "unknown option" "tamok-sign: sign: unknown option '-z'*" "$TOOL" sign -z m.txt
  expect_error "standard input without -o" "tamok-sign: sign: *needs -o SIGFILE*" "$TOOL" sign -s k.key -

  # "verify X.sig" where X.sig.sig is missing but X is there: the message
  # says which command was meant.
  expect_error "verify the signature file" \
    "tamok-sign: m.txt.sig.sig: cannot open: No such file or directory (*: tamok-sign verify m.txt)" \
    "$TOOL" verify -p k.pub m.txt.sig
  return 0
}

case_stdin() {
  keypair k "$set_letter"
  head -c 200000 /dev/urandom >m.bin
  expect 0 "sign standard input" "$TOOL" sign -s k.key -o in.sig - <m.bin
  [ "$out" = "Signature of standard input written to in.sig (key $(id_of k.pub))" ] || fail "sign printed: $out"
  expect 0 "verify the file" "$TOOL" verify -p k.pub -x in.sig m.bin
  expect 0 "verify standard input (a pipe)" bash -c 'cat m.bin | "$0" verify -p k.pub -x in.sig -' "$TOOL"
  [[ $out == "Signature verified (key "[0-9A-F]*")"$'\n'"Trusted comment: timestamp:"*" file:-" ]] ||
    fail "verify printed '$out'"
  expect_status 0 "library verifies" "$PEER" verify k.pub in.sig m.bin
  head -c 199999 m.bin >cut.bin
  expect 1 "standard input one byte short" bash -c '"$0" verify -p k.pub -x in.sig - <cut.bin' "$TOOL"
  [[ $err == *"of standard input"* ]] || fail "stdin message: $err"
}

case_empty() {
  keypair k "$set_letter"
  : >empty
  expect 0 "sign an empty file" "$TOOL" sign -s k.key empty
  expect 0 "verify an empty file" "$TOOL" verify -p k.pub empty
  expect_status 0 "library verifies the empty message" "$PEER" verify k.pub empty.sig empty
  printf '\0' >zero
  expect 1 "one zero byte is not the empty message" "$TOOL" verify -p k.pub -x empty.sig zero
  expect 0 "empty standard input" bash -c '"$0" verify -p k.pub -x empty.sig - </dev/null' "$TOOL"
}

# run_table: rows of "STATUS | PATTERN | COMMAND | CHECK" on standard input;
# blank lines and lines starting with # are skipped. COMMAND (run by bash -c
# under a 10 s timeout, so that a hang fails the row) must exit with STATUS,
# its stderr match the glob PATTERN (empty: no stderr at all) and never name
# a temporary file (unless run_table is given "journal": a refused journal's
# message names the file it refuses), and CHECK (a shell condition, may be
# empty) hold after.
run_table() {
  local names_ok=${1:-} want pattern cmd check
  while IFS='|' read -r want pattern cmd check; do
    want=$(echo "$want" | xargs)
    { [ -z "$want" ] || [[ $want == "#"* ]]; } && continue
    pattern=$(echo "$pattern" | sed 's/^ *//; s/ *$//')
    cmd=$(echo "$cmd" | sed 's/^ *//; s/ *$//')
    check=$(echo "$check" | sed 's/^ *//; s/ *$//')
    run timeout 10 bash -c "$cmd"
    if [ "$rc" != "$want" ]; then
      fail "$cmd: exit status $rc, expected $want (stderr: $err)"
    elif [ -z "$pattern" ] && [ -n "$err" ]; then
      fail "$cmd: unexpected stderr: $err"
    # shellcheck disable=SC2053
    elif [ -n "$pattern" ] && [[ $err != $pattern ]]; then
      fail "$cmd: stderr '$err' does not match '$pattern'"
    fi
    [ "$names_ok" != journal ] && [[ $err == *tamok-tmp* ]] && fail "$cmd: the message names a temporary file: $err"
    if [ -n "$check" ] && ! eval "$check"; then fail "$cmd: afterwards, not: $check"; fi
  done
}

# Outputs that are not regular files, inputs that must be, and outputs that
# are an input or the other output: refused with nothing written.
case_files() {
  keypair k "$set_letter"
  echo "a message" >m.txt
  cp k.key k.key.orig; cp k.pub k.pub.orig; cp m.txt m.txt.orig
  mkfifo fifo
  mkdir folder
  ln m.txt hard.txt
  ln k.pub hard.pub
  ln -s k.key link.key
  local sock=sock
  python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")' 2>/dev/null || sock=
  # A device node of our own (as root the tool would otherwise replace the
  # system's /dev/null); without the right to make one, those rows go.
  local dev=dev
  mknod dev c 1 3 2>/dev/null || dev=
  export TOOL
  local T='"$TOOL"' S="-S $set_letter"
  run_table <<ROWS
# Outputs that exist and are not regular files are never replaced.
2 | tamok-sign: fifo: not a regular file* | $T sign -s k.key -o fifo m.txt | [ -p fifo ]
${sock:+2 | tamok-sign: sock: not a regular file* | $T sign -s k.key -o sock m.txt | [ -S sock ]}
2 | tamok-sign: folder: is a directory   | $T sign -s k.key -o folder m.txt | [ -d folder ]
2 | tamok-sign: fifo: not a regular file* | $T keygen -f $S -p fifo -s n.key | [ -p fifo ] && [ ! -e n.key ]
2 | tamok-sign: fifo: not a regular file* | $T keygen -f $S -p n.pub -s fifo | [ -p fifo ] && [ ! -e n.pub ]
${dev:+2 | tamok-sign: dev: not a regular file* | $T sign -s k.key -o dev m.txt | [ -c dev ]}
${dev:+2 | tamok-sign: dev: not a regular file* | $T keygen -f $S -p dev -s n.key | [ -c dev ] && [ ! -e n.key ]}
# Key and signature inputs must be regular files (a FIFO does not hang).
2 | tamok-sign: fifo: not a regular file | $T sign -s fifo -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: /dev/null: not a regular file | $T sign -s /dev/null -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: fifo: not a regular file | $T verify -p fifo -x k.pub m.txt |
2 | tamok-sign: fifo: not a regular file | $T verify -p k.pub -x fifo m.txt |
${sock:+2 | tamok-sign: sock: cannot open* | $T verify -p k.pub -x sock m.txt |}
# The message may be any readable stream.
0 | | { cat m.txt >fifo & } ; $T sign -s k.key -o f.sig fifo | "\$TOOL" verify -q -p k.pub -x f.sig m.txt
0 | | $T sign -s k.key -o p.sig <(cat m.txt) | "\$TOOL" verify -q -p k.pub -x p.sig m.txt
# No output is an input or the other output: by inode, and by name.
2 | tamok-sign: a: is also the output ./a* | $T keygen -f $S -p a -s ./a | [ ! -e a ]
2 | tamok-sign: hard.pub: is also the output k.pub* | $T keygen -f $S -s k.pub -p hard.pub | cmp -s k.pub k.pub.orig
2 | tamok-sign: k.key: is also the input k.key* | $T sign -s k.key -o k.key m.txt | cmp -s k.key k.key.orig
2 | tamok-sign: m.txt: is also the input m.txt* | $T sign -s k.key -o m.txt m.txt | cmp -s m.txt m.txt.orig
2 | tamok-sign: ./m.txt: is also the input m.txt* | $T sign -s k.key -o ./m.txt m.txt | cmp -s m.txt m.txt.orig
2 | tamok-sign: hard.txt: is also the input m.txt* | $T sign -s k.key -o hard.txt m.txt | cmp -s m.txt m.txt.orig
2 | tamok-sign: m.txt: is also the input standard input* | $T sign -s k.key -o m.txt - <m.txt | cmp -s m.txt m.txt.orig
2 | tamok-sign: link.key: is also the input link.key* | $T sign -s link.key -o link.key m.txt | [ -L link.key ]
# A link at an output is replaced, never followed: the key stays.
0 | | $T sign -s k.key -o link.key m.txt | [ ! -L link.key ] && cmp -s k.key k.key.orig
ROWS
  ls ./*tamok-tmp* >/dev/null 2>&1 && fail "temporary files left: $(ls ./*tamok-tmp*)"
  return 0
}

# sign uses a secret key only if no one but its owner may read or write it.
case_permissions() {
  keypair k "$set_letter"
  echo "a message" >m.txt
  export TOOL
  local T='"$TOOL"' mode
  for mode in 640 604 620 602 660 644 666; do
    chmod "$mode" k.key
    run_table <<ROWS
2 | tamok-sign: k.key: permissions 0$mode are too open*chmod 600 k.key? | $T sign -s k.key -o m.sig m.txt | [ ! -e m.sig ]
ROWS
  done
  for mode in 600 400 700 611; do
    chmod "$mode" k.key
    run_table <<ROWS
0 | | $T sign -s k.key -o m.sig m.txt | "\$TOOL" verify -q -p k.pub -x m.sig m.txt
ROWS
  done
  chmod 600 k.key
}

# What killed runs leave: temporary files of the tool's pattern are removed
# by the next run in that folder if their writer is gone and they are this
# user's regular files; a journal is finished, or dropped when its public key
# never got in place.
case_recovery() {
  keypair k "$set_letter"
  echo "a message" >m.txt
  local stale=k.key.tamok-tmp-0123456789ab
  cp k.key "$stale"
  cp k.key m.sig.tamok-tmp-ffffffffffff
  printf x >locked.tamok-tmp-aaaaaaaaaaaa
  printf x >k.key.tamok-tmp-0123456789aX     # not the pattern
  printf x >k.key.tmp-0123456789ab           # not the pattern
  ln -s k.key link.tamok-tmp-bbbbbbbbbbbb    # not a regular file
  printf x >nobody.tamok-tmp-cccccccccccc
  [ "$(id -u)" = 0 ] && chown nobody nobody.tamok-tmp-cccccccccccc
  # A live writer holds its lock (here this shell): its file stays.
  local lock_fd
  exec {lock_fd}<locked.tamok-tmp-aaaaaaaaaaaa
  flock -x "$lock_fd"
  expect 0 "sign cleans up" "$TOOL" sign -s k.key -o m.sig m.txt
  exec {lock_fd}<&-
  [ -e "$stale" ] && fail "abandoned temporary secret key left"
  [ -e m.sig.tamok-tmp-ffffffffffff ] && fail "abandoned temporary file left"
  local f
  for f in locked.tamok-tmp-aaaaaaaaaaaa k.key.tamok-tmp-0123456789aX k.key.tmp-0123456789ab link.tamok-tmp-bbbbbbbbbbbb; do
    [ -e "$f" ] || [ -L "$f" ] || fail "removed $f"
  done
  if [ "$(id -u)" = 0 ]; then [ -e nobody.tamok-tmp-cccccccccccc ] || fail "removed another user's file"; fi
  rm -f ./*tamok-tmp* k.key.tmp-0123456789ab

  # A keygen -f killed after it installed the new public key: the journal
  # names the new secret key, which the next sign puts in place.
  journal() {
    printf 'tamok-sign key pair journal 1\n%s\n' "$1"
    local p
    for p in "$PWD/k.pub.tamok-tmp-222222222222" "$PWD/k.key.tamok-tmp-111111111111"; do printf '%s %s\n' "${#p}" "$p"; done
  }
  keypair new "$set_letter"
  cp k.key old.key
  mv new.pub k.pub
  mv new.key k.key.tamok-tmp-111111111111
  journal rename >k.key.tamok-journal
  run "$TOOL" sign -s k.key -o m.sig m.txt
  [ "$rc" = 0 ] || fail "sign after an interrupted keygen -f: status $rc: $err"
  [[ $err == "tamok-sign: finished the key pair"* ]] || fail "no note of the finished key pair: $err"
  cmp -s k.key old.key && fail "the new secret key was not put in place"
  expect 0 "the finished pair signs and verifies" "$TOOL" verify -q -p k.pub -x m.sig m.txt
  ls ./*tamok-tmp* ./*tamok-journal >/dev/null 2>&1 && fail "left: $(ls ./*tamok-tmp* ./*tamok-journal)"

  # The same journal, but the public key never got in place (its temporary
  # file is gone): the new secret key is dropped, the old pair stays.
  cp k.key k.key.orig; cp k.pub k.pub.orig
  keypair new2 "$set_letter"
  mv new2.key k.key.tamok-tmp-111111111111
  journal rename >k.key.tamok-journal
  expect 0 "sign drops a secret key whose public key is not in place" "$TOOL" sign -s k.key -o m.sig m.txt
  { cmp -s k.key k.key.orig && cmp -s k.pub k.pub.orig; } || fail "the old pair changed"
  ls ./*tamok-tmp* ./*tamok-journal >/dev/null 2>&1 && fail "left: $(ls ./*tamok-tmp* ./*tamok-journal)"

  # A keygen (without -f) killed before it linked its files, whose names
  # were then taken by other files: reported, with the way out, and nothing
  # replaced until the journal is removed.
  keypair new3 "$set_letter"
  mv new3.pub k.pub.tamok-tmp-222222222222
  mv new3.key k.key.tamok-tmp-111111111111
  journal link >k.key.tamok-journal
  expect_error "a journal that cannot be finished" \
    "tamok-sign: $PWD/k.pub: an interrupted keygen cannot be finished here (File exists); remove k.key.tamok-journal to keep the files as they are" \
    "$TOOL" sign -s k.key -o m.sig m.txt
  { cmp -s k.key k.key.orig && cmp -s k.pub k.pub.orig; } || fail "the present pair changed"
  rm k.key.tamok-journal
  expect 0 "sign once the journal is removed" "$TOOL" sign -s k.key -o m.sig m.txt
  ls ./*tamok-tmp* >/dev/null 2>&1 && fail "left: $(ls ./*tamok-tmp*)"

  # Error messages name the user's file, not the temporary one.
  mkdir ro
  chmod 555 ro
  local as_user=()
  [ "$(id -u)" = 0 ] && as_user=(setpriv --bounding-set=-dac_override,-dac_read_search)
  expect_error "unwritable folder" "tamok-sign: ro/m.sig: cannot create: Permission denied" \
    "${as_user[@]}" "$TOOL" sign -s k.key -o ro/m.sig m.txt
  expect_error "unwritable folder at keygen" "tamok-sign: ro/k.key: cannot create: Permission denied" \
    "${as_user[@]}" "$TOOL" keygen -W -S "$set_letter" -s ro/k.key -p ro/k.pub
  chmod 755 ro
}

# A journal KEY.tamok-journal as keygen writes it (its documented layout):
# MODE (rename or link) and the two temporary files, absolute.
journal() {
  printf 'tamok-sign key pair journal 1\n%s\n' "$1"
  local p
  for p in "$2" "$3"; do printf '%s %s\n' "${#p}" "$p"; done
}

# Planted journals: only the journal beside the command's own key is read,
# and it may name nothing but that key's temporary file and a public key's.
# Each row plants one; none may touch the victim files in other/, nor the
# key pair, whatever the command's exit status; a refused journal stays.
case_journals() {
  mkdir -m 700 keys
  mkdir repo other
  expect 0 "keygen" "$TOOL" keygen -W -p keys/k.pub -s keys/k.key
  expect 0 "keygen of another pair" "$TOOL" keygen -W -p n.pub -s n.key
  cp keys/k.key k.key.orig
  cp keys/k.pub k.pub.orig
  echo release >repo/release.tar
  echo victim >other/victim.txt
  cp other/victim.txt victim.orig
  echo "not yours to install" >other/victim.txt.tamok-tmp-000000000000
  echo keep >other/keep.txt
  ln -s ../other/victim.txt other/link.tamok-tmp-333333333333
  local O=$PWD/other K=$PWD/keys
  export TOOL O K
  export -f journal
  local T='"$TOOL"' sign='"$TOOL" sign -s keys/k.key repo/release.tar'
  local victims='cmp -s other/victim.txt victim.orig && [ -e other/victim.txt.tamok-tmp-000000000000 ] && [ -e other/keep.txt ] && [ -L other/link.tamok-tmp-333333333333 ] && cmp -s keys/k.key k.key.orig && cmp -s keys/k.pub k.pub.orig'
  local kept='[ -e keys/k.key.tamok-journal ]'
  local refused="tamok-sign: keys/k.key.tamok-journal:"
  local nothing="nothing done (remove keys/k.key.tamok-journal if no keygen is running)"
  local nobody_row=""
  if [ "$(id -u)" = 0 ]; then
    nobody_row="2 | $refused not a regular file of yours* | rm -f keys/k.key.tamok-journal; journal rename \$K/k.pub.tamok-tmp-111111111111 \$K/k.key.tamok-tmp-222222222222 >keys/k.key.tamok-journal; chown nobody keys/k.key.tamok-journal; $sign | $victims && $kept"
  fi
  run_table journal <<ROWS
# Journals beside the signature or the message, in a folder others may
# write, are not read: sign works and leaves them (and the victims) alone.
0 | | journal rename \$O/victim.txt.tamok-tmp-000000000000 \$O/keep.txt.tamok-tmp-000000000000 >repo/x.tamok-journal; $sign | $victims && [ -e repo/x.tamok-journal ] && "\$TOOL" verify -q -p keys/k.pub repo/release.tar
0 | | journal rename \$O/victim.txt.tamok-tmp-000000000000 \$O/keep.txt.tamok-tmp-000000000000 >repo/release.tar.sig.tamok-journal; $sign | $victims && [ -e repo/release.tar.sig.tamok-journal ]
0 | | echo junk >repo/release.tar.tamok-journal; $sign | $victims && [ -e repo/release.tar.tamok-journal ]
0 | | journal link \$O/victim.txt.tamok-tmp-000000000000 \$O/keep.txt.tamok-tmp-000000000000 >other/victim.txt.tamok-journal; $sign | $victims
# The journal beside the key naming a file that is no temporary file of the key.
2 | $refused names $PWD/other/victim.txt.tamok-tmp-000000000000, which is not a temporary file of keys/k.key or of a public key; $nothing | journal rename \$K/k.pub.tamok-tmp-111111111111 \$O/victim.txt.tamok-tmp-000000000000 >keys/k.key.tamok-journal; $sign | $victims && $kept
2 | $refused names $PWD/keys/other.key.tamok-tmp-555555555555, which is not a temporary file of keys/k.key* | cp n.key keys/other.key.tamok-tmp-555555555555; journal rename \$K/k.pub.tamok-tmp-111111111111 \$K/other.key.tamok-tmp-555555555555 >keys/k.key.tamok-journal; $sign | $victims && $kept && [ -e keys/other.key.tamok-tmp-555555555555 ]
2 | $refused names $PWD/keys/k.key.tamok-tmp-111111111111, which is not* | journal rename \$K/k.key.tamok-tmp-111111111111 \$K/k.key.tamok-tmp-222222222222 >keys/k.key.tamok-journal; $sign | $victims && $kept
2 | $refused names $PWD/keys/k.key.tamok-journal.tamok-tmp-444444444444, which is not* | journal rename \$K/k.key.tamok-journal.tamok-tmp-444444444444 \$K/k.key.tamok-tmp-222222222222 >keys/k.key.tamok-journal; $sign | $victims && $kept
# Allowed names, but the files are not a key pair: nothing is installed or removed.
2 | $refused $PWD/other/victim.txt.tamok-tmp-000000000000 and $PWD/keys/k.key.tamok-tmp-222222222222 are not one key pair; $nothing | cp n.key keys/k.key.tamok-tmp-222222222222; chmod 600 keys/k.key.tamok-tmp-222222222222; journal rename \$O/victim.txt.tamok-tmp-000000000000 \$K/k.key.tamok-tmp-222222222222 >keys/k.key.tamok-journal; $sign | $victims && $kept && [ -e keys/k.key.tamok-tmp-222222222222 ]
2 | $refused names $PWD/other/victim.txt.tamok-tmp-000000000000, but its secret key $PWD/keys/k.key.tamok-tmp-666666666666 is gone; $nothing | journal link \$O/victim.txt.tamok-tmp-000000000000 \$K/k.key.tamok-tmp-666666666666 >keys/k.key.tamok-journal; $sign | $victims && $kept
2 | $refused names $PWD/other/link.tamok-tmp-333333333333, which is not a regular file of yours; $nothing | journal rename \$O/link.tamok-tmp-333333333333 \$K/k.key.tamok-tmp-222222222222 >keys/k.key.tamok-journal; $sign | $victims && $kept
# Not a journal: junk, relative names, a link, a file of another user.
2 | $refused not a journal of tamok-sign keygen* | echo junk >keys/k.key.tamok-journal; $sign | $victims && $kept
2 | $refused not a journal of tamok-sign keygen* | journal rename other/victim.txt.tamok-tmp-000000000000 keys/k.key.tamok-tmp-222222222222 >keys/k.key.tamok-journal; $sign | $victims && $kept
2 | $refused a symbolic link, not a journal* | journal rename \$O/victim.txt.tamok-tmp-000000000000 \$O/keep.txt.tamok-tmp-000000000000 >repo/x.tamok-journal; rm keys/k.key.tamok-journal; ln -s ../repo/x.tamok-journal keys/k.key.tamok-journal; $sign | $victims && [ -L keys/k.key.tamok-journal ]
$nobody_row
ROWS
  rm -f keys/k.key.tamok-journal

  # A journal another process holds (here this shell, on descriptor 9) is
  # waited for, and then finished: the new secret key it names is never
  # taken for an abandoned file.
  cp n.pub keys/k.pub
  cp n.key keys/k.key.tamok-tmp-777777777777
  chmod 600 keys/k.key.tamok-tmp-777777777777
  journal rename "$K/k.pub.tamok-tmp-888888888888" "$K/k.key.tamok-tmp-777777777777" >keys/k.key.tamok-journal
  exec 9<keys/k.key.tamok-journal
  flock -x 9
  "$TOOL" sign -s keys/k.key -o w.sig repo/release.tar 9<&- 2>w.err &
  local signer=$!
  sleep 1
  kill -0 "$signer" 2>/dev/null || fail "sign did not wait for the journal another process holds: $(cat w.err)"
  [ -e keys/k.key.tamok-tmp-777777777777 ] || fail "the held journal's secret key was removed"
  exec 9<&-
  wait "$signer"
  rc=$?
  [ "$rc" = 0 ] || fail "sign after the journal's lock was let go: exit status $rc: $(cat w.err)"
  [[ $(cat w.err) == "tamok-sign: finished the key pair"* ]] || fail "no note of the finished pair: $(cat w.err)"
  cmp -s keys/k.key n.key || fail "the new secret key was not put in place"
  expect 0 "its signature" "$TOOL" verify -q -p n.pub -x w.sig repo/release.tar

  # Held for longer than the bound: a clear error, and nothing removed.
  cp k.key.orig keys/k.key
  cp n.key keys/k.key.tamok-tmp-777777777777
  chmod 600 keys/k.key.tamok-tmp-777777777777
  journal rename "$K/k.pub.tamok-tmp-888888888888" "$K/k.key.tamok-tmp-777777777777" >keys/k.key.tamok-journal
  exec 9<keys/k.key.tamok-journal
  flock -x 9
  expect_error "a journal held beyond the bound" \
    "tamok-sign: keys/k.key.tamok-journal: another process has held this journal for 10 s; nothing done*" \
    "$TOOL" sign -s keys/k.key -o t.sig repo/release.tar 9<&-
  exec 9<&-
  [ -e keys/k.key.tamok-tmp-777777777777 ] && [ -e keys/k.key.tamok-journal ] || fail "the held journal or its key went"
  cmp -s keys/k.key k.key.orig || fail "the secret key changed"
  [ -e t.sig ] && fail "a signature was written"
  return 0
}

# sign, keygen and pubkey use a key only in a folder owned by this user or
# root that no one else may write, and only a key file owned by them.
case_keyplace() {
  mkdir -m 700 d
  expect 0 "keygen" "$TOOL" keygen -W -p k.pub -s d/k.key
  echo text >m.txt
  mkdir -m 700 "$HOME/.tamok-sign" th
  cp d/k.key "$HOME/.tamok-sign/tamok-sign.key"
  cp d/k.key th/tamok-sign.key
  export TOOL
  local T='"$TOOL"' open="group or others may write the folder of the secret key"
  local rows
  rows=$(cat <<ROWS
2 | tamok-sign: d: $open (mode 0777), so its key may not be yours (chmod go-w d) | chmod 777 d; $T sign -s d/k.key -o m.sig m.txt | [ ! -e m.sig ]
2 | tamok-sign: d: $open (mode 1777)*chmod go-w d) | chmod 1777 d; $T sign -s d/k.key -o m.sig m.txt | [ ! -e m.sig ]
2 | tamok-sign: d: $open (mode 0770)*chmod go-w d) | chmod 770 d; $T sign -s d/k.key -o m.sig m.txt | [ ! -e m.sig ]
2 | tamok-sign: d: $open (mode 0702)*chmod go-w d) | chmod 702 d; $T sign -s d/k.key -o m.sig m.txt | [ ! -e m.sig ]
2 | tamok-sign: d: $open (mode 0777)* | chmod 777 d; $T pubkey -s d/k.key -p - |
2 | tamok-sign: d: $open (mode 0777)* | chmod 777 d; $T keygen -W -p n.pub -s d/n.key | [ ! -e d/n.key ] && [ ! -e n.pub ]
0 | | chmod 755 d; $T sign -s d/k.key -o m.sig m.txt | "\$TOOL" verify -q -p k.pub -x m.sig m.txt
0 | | chmod 711 d; $T sign -s d/k.key -o m.sig m.txt | "\$TOOL" verify -q -p k.pub -x m.sig m.txt
0 | | chmod 700 d; $T sign -s d/k.key -o m.sig m.txt | "\$TOOL" verify -q -p k.pub -x m.sig m.txt
# The default folders: ~/.tamok-sign and \$TAMOK_SIGN_HOME.
2 | tamok-sign: $HOME/.tamok-sign: $open (mode 0777)* | chmod 777 ~/.tamok-sign; $T sign -o h.sig m.txt | [ ! -e h.sig ]
2 | tamok-sign: $HOME/.tamok-sign: $open (mode 0777)* | chmod 777 ~/.tamok-sign; $T keygen -W -f -p h.pub | [ ! -e h.pub ]
0 | | chmod 700 ~/.tamok-sign; $T sign -o h.sig m.txt | "\$TOOL" verify -q -p k.pub -x h.sig m.txt
2 | tamok-sign: $PWD/th: $open (mode 1777)* | chmod 1777 th; TAMOK_SIGN_HOME=$PWD/th $T sign -o t.sig m.txt | [ ! -e t.sig ]
2 | tamok-sign: $PWD/th: $open (mode 0777)* | chmod 777 th; TAMOK_SIGN_HOME=$PWD/th $T sign -o t.sig m.txt | [ ! -e t.sig ]
0 | | chmod 700 th; TAMOK_SIGN_HOME=$PWD/th $T sign -o t.sig m.txt | "\$TOOL" verify -q -p k.pub -x t.sig m.txt
ROWS
)
  # Files of another user, where this one may give them one (root).
  if [ "$(id -u)" = 0 ]; then
    rows+=$'\n'$(cat <<ROWS
2 | tamok-sign: d: the folder of the secret key is owned by nobody, not by you or root (chown root d) | chmod 700 d; chown nobody d; $T sign -s d/k.key -o m2.sig m.txt | [ ! -e m2.sig ]
2 | tamok-sign: d: the folder of the secret key is owned by nobody* | $T keygen -W -f -p n.pub -s d/n.key | [ ! -e d/n.key ]
2 | tamok-sign: d/k.key: the secret key is owned by nobody, not by you or root (chown root d/k.key) | chown root d; chown nobody d/k.key; $T sign -s d/k.key -o m2.sig m.txt | [ ! -e m2.sig ]
2 | tamok-sign: d/k.key: the secret key is owned by nobody* | $T keygen -W -f -p n.pub -s d/k.key | [ "\$(stat -c %U d/k.key)" = nobody ]
0 | | chown root d/k.key; $T sign -s d/k.key -o m2.sig m.txt | "\$TOOL" verify -q -p k.pub -x m2.sig m.txt
ROWS
)
  else
    echo "not root: the rows with files of another user are left out"
  fi
  run_table <<<"$rows"
}

# The memory-lock limit that keeps the key from being locked in memory:
# one warning line, and the command does its work. (Root locks memory
# beyond the limit: it runs without that capability here.)
case_memlock() {
  if [ "${SANITIZED:-}" = 1 ]; then
    echo "AddressSanitizer makes mlock a no-op that succeeds: nothing to warn of"
    return 0
  fi
  local low=(prlimit --memlock=0:0)
  [ "$(id -u)" = 0 ] && low=(setpriv --bounding-set=-ipc_lock "${low[@]}")
  echo text >m.txt
  local warning="tamok-sign: warning: the secret key is not locked in memory (the memory-lock limit, ulimit -l, is too low), so it may be written to swap"
  run "${low[@]}" "$TOOL" keygen -W -p k.pub -s k.key
  [ "$rc" = 0 ] || fail "keygen under a memory-lock limit of 0: exit status $rc: $err"
  [ "$err" = "$warning" ] || fail "keygen under a memory-lock limit of 0 wrote '$err'"
  run "${low[@]}" "$TOOL" sign -s k.key m.txt
  [ "$rc" = 0 ] || fail "sign under a memory-lock limit of 0: exit status $rc: $err"
  [ "$err" = "$warning" ] || fail "sign under a memory-lock limit of 0 wrote '$err'"
  expect 0 "its signature" "$TOOL" verify -q -p k.pub m.txt
  # With the limit as it was, no warning.
  expect 0 "sign" "$TOOL" sign -s k.key -o n.sig m.txt
}

# The armored body of a key or signature file, decoded, into FILE.
body_of() { sed -n '/^-----BEGIN/,/^-----END/p' "$1" | grep -v -e '^-----' -e ': ' -e '^$' | base64 -d >"$2"; }

# FILE with the byte at OFFSET replaced by (byte + 1) mod 256.
bump_byte() {
  local b
  b=$(od -An -tu1 -j"$2" -N1 "$1" | tr -d ' ')
  # shellcheck disable=SC2059
  printf "\\$(printf %03o $(((b + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# A set's secret key file (without header lines) of the bytes in FILE.
armor_secret() {
  { echo "-----BEGIN TAMOK-SIGN $set_letter SECRET KEY-----"; base64 -w 64 "$1"; echo "-----END TAMOK-SIGN $set_letter SECRET KEY-----"; } >"$2"
  chmod 600 "$2"
}

# sign uses no secret key it has not checked: a damaged expanded key (an
# older file) or a seed file whose seed does not give its key id is
# refused, and no signature is written.
case_genuine() {
  local l
  l=$(echo "$set_letter" | tr ABC abc)
  echo text >m.txt
  body_of "$FIXTURES/old_$l.key" old.bin
  # One byte of rho (0), of tr (128) and of the packed s and e (after tr).
  local at
  for at in 0 130 300; do
    cp old.bin bent.bin
    bump_byte bent.bin "$at"
    armor_secret bent.bin bent$at.key
    expect_error "sign with an expanded key changed at byte $at" \
      "tamok-sign: bent$at.key: not a genuine secret key*" "$TOOL" sign -s bent$at.key -o b.sig m.txt
    [ -e b.sig ] && fail "a signature was written with bent$at.key"
  done
  armor_secret old.bin whole.key
  expect 0 "sign with the key unchanged" "$TOOL" sign -s whole.key -o w.sig m.txt
  expect 0 "its signature" "$TOOL" verify -q -p "$FIXTURES/old_$l.pub" -x w.sig m.txt

  # Seed files (keygen -W) without the Key-ID line: the id field changed,
  # a seed byte changed.
  expect 0 "keygen" "$TOOL" keygen -W -S "$set_letter" -p s.pub -s s.key
  body_of s.key seed.bin
  for at in 2 40; do
    cp seed.bin changed.bin
    bump_byte changed.bin "$at"
    armor_secret changed.bin seed$at.key
    expect_error "sign with a seed file changed at byte $at" \
      "tamok-sign: seed$at.key: damaged key file (its seed does not give its key id)" \
      "$TOOL" sign -s seed$at.key -o b.sig m.txt
    [ -e b.sig ] && fail "a signature was written with seed$at.key"
  done
  return 0
}

# Comments: -c writes an untrusted Comment line; sign's trusted comment
# (-t, or by default the time and the file's name; -T none) is signed with
# the signature, and verify shows it only when both signatures verify.
case_comments() {
  echo text >m.txt
  local c="release key – ü"
  expect 0 "keygen -c" "$TOOL" keygen -W -S "$set_letter" -p k.pub -s k.key -c "$c"
  [ "$(sed -n 3p k.pub)" = "Comment: $c" ] || fail "public key header: $(head -n 4 k.pub)"
  [ "$(sed -n 3p k.key)" = "Comment: $c" ] || fail "secret key header: $(head -n 4 k.key)"
  local id
  id=$(id_of k.pub)
  expect 0 "sign -c -t" "$TOOL" sign -s k.key -c "an untrusted note" -t "release 1.0 of m.txt" m.txt
  # The signature's block as before, then the trusted comment's.
  [ "$(sed -n 2,3p m.txt.sig)" = "Key-ID: $id"$'\n'"Comment: an untrusted note" ] && [ -z "$(sed -n 4p m.txt.sig)" ] ||
    fail "signature header: $(head -n 5 m.txt.sig)"
  local tc_begin="-----BEGIN TAMOK-SIGN $set_letter TRUSTED COMMENT-----"
  [ "$(grep -A 1 -x -- "$tc_begin" m.txt.sig)" = "$tc_begin"$'\n'"Trusted-Comment: release 1.0 of m.txt" ] ||
    fail "no trusted comment block: $(cat m.txt.sig)"
  expect 0 "verify" "$TOOL" verify -p k.pub m.txt
  [ "$out" = "Signature verified (key $id)"$'\n'"Trusted comment: release 1.0 of m.txt" ] || fail "verify printed '$out'"
  expect 0 "verify -q" "$TOOL" verify -q -p k.pub m.txt
  [ -z "$out" ] || fail "verify -q printed '$out'"
  expect_status 0 "the library verifies both signatures" "$PEER" verify k.pub m.txt.sig m.txt
  # The first block alone is the library's signature of the message.
  sed '/^-----END/q' m.txt.sig >first.sig
  expect_status 0 "the library verifies the first block alone" "$PEER" verify k.pub first.sig m.txt

  # Another signature of another message under the same trusted comment,
  # and a file of two signatures.
  echo other >o.txt
  expect 0 "sign another message" "$TOOL" sign -s k.key -t "release 1.0 of m.txt" -o o.sig o.txt
  { sed '/^-----END/q' m.txt.sig; sed -n "/^$tc_begin\$/,\$p" o.sig; } >mixed.sig
  { sed '/^-----END/q' m.txt.sig; sed '/^-----END/q' o.sig; } >two.sig
  # Edits (sed expressions; - for none) and files: exit status and stderr,
  # or stdout for 0 (\n for a newline).
  local row edit file want msg
  local rows=(
    "s/^Trusted-Comment: release 1.0/Trusted-Comment: release 2.0/|m.txt.sig|1|tamok-sign: e.sig: the trusted comment was changed"
    "s/^Trusted-Comment: .*/Trusted-Comment: anything/|m.txt.sig|1|tamok-sign: e.sig: the trusted comment was changed"
    "s/^Trusted-Comment: release 1.0/Trusted-Comment: release  1.0/|m.txt.sig|1|tamok-sign: e.sig: the trusted comment was changed"
    "-|mixed.sig|1|tamok-sign: e.sig: the trusted comment was changed"
    "s/^Comment: .*/Comment: edited, and not signed/|m.txt.sig|0|Signature verified (key $id)\nTrusted comment: release 1.0 of m.txt"
    "/^$tc_begin\$/,\$d|m.txt.sig|0|Signature verified (key $id)"
    "/^Trusted-Comment: /d|m.txt.sig|2|tamok-sign: e.sig: line *: a TRUSTED COMMENT block without its Trusted-Comment line"
    "s/^Trusted-Comment: .*/Comment: x/|m.txt.sig|2|tamok-sign: e.sig: line *: a TRUSTED COMMENT block without its Trusted-Comment line"
    "2a Trusted-Comment: moved|m.txt.sig|2|tamok-sign: e.sig: line 3: a Trusted-Comment line belongs in a TRUSTED COMMENT block only"
    "-|two.sig|2|tamok-sign: e.sig: line *: a set $set_letter signature after the set $set_letter signature, where only its trusted comment may be"
    "\$a x|m.txt.sig|2|tamok-sign: e.sig: data after the END line (line *)"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r edit file want msg <<<"$row"
    if [ "$edit" = - ]; then cp "$file" e.sig; else sed "$edit" "$file" >e.sig; fi
    [ "$edit" != - ] && cmp -s e.sig "$file" && fail "$edit changed nothing"
    expect "$want" "verify after $edit of $file" "$TOOL" verify -p k.pub -x e.sig m.txt
    # shellcheck disable=SC2053
    if [ "$want" = 0 ]; then [ "$out" = "${msg//\\n/$'\n'}" ] || fail "$edit: '$out'"
    else [[ $err == $msg ]] || fail "$edit of $file: '$err', expected '$msg'"; fi
  done
  expect_status 1 "the library refuses the changed trusted comment" \
    bash -c 'sed "s/release 1.0/release 2.0/" m.txt.sig >e2.sig && "$0" verify k.pub e2.sig m.txt' "$PEER"
  expect_status 1 "the library refuses the mixed signature" "$PEER" verify k.pub mixed.sig m.txt

  # -T: none; the file is as older versions wrote it.
  expect 0 "sign -T" "$TOOL" sign -s k.key -T -o t.sig m.txt
  grep -q 'TRUSTED COMMENT\|^Trusted-Comment' t.sig && fail "-T wrote a trusted comment"
  expect 0 "verify it" "$TOOL" verify -p k.pub -x t.sig m.txt
  [ "$out" = "Signature verified (key $id)" ] || fail "verify printed '$out'"
  expect_status 0 "the library verifies it" "$PEER" verify k.pub t.sig m.txt
  # The default: the time in UTC and the file's name (its last component;
  # "-" for standard input).
  mkdir sub
  echo text >sub/doc.txt
  expect 0 "sign with the default trusted comment" "$TOOL" sign -s k.key sub/doc.txt
  [[ $(sed -n 's/^Trusted-Comment: //p' sub/doc.txt.sig) =~ ^timestamp:[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\ file:doc.txt$ ]] ||
    fail "default trusted comment: $(sed -n 's/^Trusted-Comment: //p' sub/doc.txt.sig)"
  expect 0 "sign standard input" bash -c '"$0" sign -s k.key -o in.sig - <m.txt' "$TOOL"
  [[ $(sed -n 's/^Trusted-Comment: //p' in.sig) == timestamp:*" file:-" ]] || fail "standard input: $(grep Trusted in.sig)"
  expect 0 "verify it" "$TOOL" verify -q -p k.pub -x in.sig m.txt

  # What a comment may be: one line of UTF-8, at most 1024 bytes; a trusted
  # one without blanks at its ends (the reader does not keep them).
  local k1024 k1025
  k1024=$(head -c 1024 /dev/zero | tr '\0' x)
  k1025=${k1024}x
  export TOOL
  local T='"$TOOL"'
  run_table <<ROWS
0 | | $T sign -s k.key -t "$k1024" -o l.sig m.txt | "\$TOOL" verify -p k.pub -x l.sig m.txt | grep -qx "Trusted comment: $k1024"
0 | | $T sign -s k.key -t \$'tab\\tinside' -o tab.sig m.txt | "\$TOOL" verify -q -p k.pub -x tab.sig m.txt
2 | tamok-sign: sign: the trusted comment longer than 1024 bytes* | $T sign -s k.key -t "$k1025" -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: sign: the comment longer than 1024 bytes* | $T sign -s k.key -c "$k1025" -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: sign: the trusted comment has control characters* | $T sign -s k.key -t \$'two\\nlines' -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: keygen: the comment has control characters* | $T keygen -W -S $set_letter -p x.pub -s x.key -c \$'a\\rb' | [ ! -e x.key ]
2 | tamok-sign: sign: the trusted comment not valid UTF-8 (byte 3)* | $T sign -s k.key -t \$'ab\\xffc' -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: sign: the comment not valid UTF-8 (byte 1)* | $T sign -s k.key -c \$'\\xc0\\x80' -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: sign: the trusted comment not valid UTF-8* | $T sign -s k.key -t \$'\\xed\\xa0\\x80' -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: sign: the trusted comment begins or ends with a blank* | $T sign -s k.key -t "trailing " -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: sign: -t gives a trusted comment and -T asks for none* | $T sign -s k.key -t x -T -o x.sig m.txt | [ ! -e x.sig ]
2 | tamok-sign: verify: unknown option '-t'* | $T verify -t x m.txt |
ROWS
}

# A signing process that holds the secret key cannot dump it: while sign -
# waits for its message, its core file limit is 0 (soft and hard), the
# decoded key is in locked pages, and SIGABRT leaves no core file although
# the shell allowed one.
case_core() {
  keypair k "$set_letter"
  mkfifo in
  (
    ulimit -c unlimited
    exec "$TOOL" sign -s k.key -o in.sig - <in
  ) 2>/dev/null &
  local pid=$!
  exec {writer}>in
  # Locked pages need a memory-lock limit above the key (16 KiB and more).
  local memlock want_locked=0
  memlock=$(ulimit -l)
  if [ "$memlock" = unlimited ] || [ "$memlock" -ge 64 ]; then want_locked=4; fi
  # AddressSanitizer intercepts mlock and locks nothing.
  [ "${SANITIZED:-}" = 1 ] && want_locked=0
  # Once the key is read, sign waits for the message.
  local limits="" locked=0 i
  for i in $(seq 50); do
    limits=$(grep 'Max core file size' "/proc/$pid/limits" 2>/dev/null)
    locked=$(awk '/^VmLck:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [[ $limits =~ size\ +0\ +0\  ]] && [ "${locked:-0}" -ge "$want_locked" ] && break
    sleep 0.1
  done
  [[ $limits =~ size\ +0\ +0\  ]] || fail "core file limit of sign: '$limits', expected 0 0"
  [ "${locked:-0}" -ge "$want_locked" ] || fail "sign holds the key in no locked page (VmLck $locked kB)"
  kill -ABRT "$pid"
  exec {writer}>&-
  wait "$pid" 2>/dev/null
  local status=$?
  [ "$status" = 134 ] || fail "sign after SIGABRT: status $status, expected 134"
  ls core* >/dev/null 2>&1 && fail "a core file was written: $(ls core*)"
  [ -e in.sig ] && fail "a signature was written"
  return 0
}

# 1 GiB, sparse: signing and verifying read it in bounded memory.
case_large() {
  keypair k "$set_letter"
  truncate -s 1G big
  printf 'end' >>big
  local limit=$((32 * 1024))
  run "$PEAK_RSS" "$limit" "$TOOL" sign -s k.key big
  [ "$rc" = 0 ] || fail "sign 1 GiB within 32 MiB: exit status $rc: $err"
  echo "sign: $err"
  run "$PEAK_RSS" "$limit" "$TOOL" verify -p k.pub big
  [ "$rc" = 0 ] || fail "verify 1 GiB within 32 MiB: exit status $rc: $err"
  [ "$out" = "Signature verified (key $(id_of k.pub))$(tc_suffix big.sig)" ] || fail "verify printed '$out'"
  echo "verify: $err"
  # The last bytes count: a changed tail does not verify.
  printf 'End' | dd of=big bs=1 seek=$((1024 * 1024 * 1024)) conv=notrunc status=none
  expect 1 "changed last bytes" "$TOOL" verify -p k.pub big
  rm -f big
}

# The committed known-answer file is reproduced byte for byte and every
# record's signature verifies with the library.
case_kat() {
  local lower
  lower=$(echo "$set_letter" | tr ABC abc)
  local file="$KAT_DIR/tamok_sign_$lower.rsp"
  [ -f "$file" ] || { fail "no known-answer file $file"; return; }
  "$TOOL" kat -S "$set_letter" -n 10 >made.rsp 2>kat.err
  [ $? = 0 ] || fail "kat failed: $(cat kat.err)"
  cmp made.rsp "$file" || fail "kat output differs from $file"
  expect_status 0 "every record verifies" "$PEER" katcheck "$file" 10
  # The check itself notices a broken record: flip one hex digit of a
  # signature.
  awk '/^sm = / && !done { c = substr($0, 6, 1); $0 = "sm = " (c == "0" ? "1" : "0") substr($0, 7); done = 1 } { print }' \
    "$file" >broken.rsp
  cmp -s broken.rsp "$file" && fail "broken copy equals the original"
  expect_status 1 "a changed signature is noticed" "$PEER" katcheck broken.rsp 10
  # A shorter run is a prefix of the same records.
  "$TOOL" kat -S "$set_letter" -n 3 >three.rsp
  cmp -s three.rsp <(head -c "$(stat -c %s three.rsp)" "$file") || fail "kat -n 3 is not a prefix of the 10 records"
}

# Files of the tool before key ids and seed key files (tests/cli/fixtures,
# headerless, the expanded secret key) are read as before.
case_oldfiles() {
  local l
  l=$(echo "$set_letter" | tr ABC abc)
  cp "$FIXTURES/old_$l.pub" old.pub
  cp "$FIXTURES/old_$l.key" old.key
  cp "$FIXTURES/old_$l.sig" old.sig
  cp "$FIXTURES/message.txt" m.txt
  chmod 600 old.key
  grep -q '^Key-ID' old.pub old.key old.sig && fail "the fixtures have header lines"
  # Its id, from the public key made again from the old secret key.
  expect 0 "pubkey of an old secret key" "$TOOL" pubkey -s old.key -p -
  printf '%s\n' "$out" >again.pub
  local id
  id=$(id_of again.pub)
  [[ $id =~ ^[0-9A-F]{16}$ ]] || fail "no key id in: $out"
  diff <(grep -v -e '^Key-ID' -e '^$' again.pub) old.pub >/dev/null || fail "pubkey of the old key is not the old public key"
  expect 0 "old signature, old public key" "$TOOL" verify -p old.pub -x old.sig m.txt
  [ "$out" = "Signature verified (key $id)" ] || fail "verify printed '$out'"
  expect 0 "sign with the old secret key" "$TOOL" sign -s old.key -o new.sig m.txt
  [ "$(id_of new.sig)" = "$id" ] || fail "new signature's Key-ID $(id_of new.sig), expected $id"
  expect 0 "new signature, old public key" "$TOOL" verify -p old.pub -x new.sig m.txt
  expect 0 "old signature, new public key file" "$TOOL" verify -p again.pub -x old.sig m.txt
  expect_status 0 "library verifies the new signature" "$PEER" verify old.pub new.sig m.txt
  keypair k "$set_letter"
  expect 1 "old signature, another key" "$TOOL" verify -p k.pub -x old.sig m.txt
  [[ $err == "tamok-sign: old.sig: not a valid signature of m.txt under k.pub" ]] || fail "message: $err"
}

# Key ids in every file keygen and sign write, and in the wrong-key message.
case_keyids() {
  keypair k "$set_letter"
  keypair k2 "$set_letter"
  local id id2
  id=$(id_of k.pub)
  id2=$(id_of k2.pub)
  [[ $id =~ ^[0-9A-F]{16}$ ]] || fail "public key id '$id'"
  [ "$(id_of k.key)" = "$id" ] || fail "secret key id $(id_of k.key), public $id"
  [ "$id" != "$id2" ] || fail "two keys with one id"
  [ "$(sed -n 2p k.pub)" = "Key-ID: $id" ] && [ -z "$(sed -n 3p k.pub)" ] || fail "header layout: $(head -n 3 k.pub)"
  [ "$(wc -c <k.key)" -lt 300 ] || fail "secret key file of $(wc -c <k.key) bytes"
  echo text >m.txt
  expect 0 "sign" "$TOOL" sign -s k.key m.txt
  [ "$(id_of m.txt.sig)" = "$id" ] || fail "signature's Key-ID $(id_of m.txt.sig), expected $id"

  # options  exit  message (glob)
  sed "s/^Key-ID: .*/Key-ID: $id2/" k.pub >lying.pub
  sed "s/^Key-ID: .*/Key-ID: $id2/" m.txt.sig >lying.sig
  sed "s/^Key-ID: .*/Key-ID: $id2/" k.key >lying.key
  chmod 600 lying.key
  sed '/^Key-ID/d' m.txt.sig >noid.sig
  local rows=(
    "-p k2.pub|1|tamok-sign: m.txt.sig: signed by key $id, not by key $id2 (k2.pub)"
    "-p lying.pub|2|tamok-sign: lying.pub: the Key-ID line (line 2) says $id2, but the key's id is $id"
    "-p k2.pub -x lying.sig|1|tamok-sign: lying.sig: not a valid signature of m.txt under k2.pub"
    "-p k.pub -x lying.sig|1|tamok-sign: lying.sig: signed by key $id2, not by key $id (k.pub)"
    "-p k.pub -x noid.sig|0|Signature verified (key $id)"
    "-p k2.pub -x noid.sig|1|tamok-sign: noid.sig: not a valid signature of m.txt under k2.pub"
  )
  local row opts want msg
  for row in "${rows[@]}"; do
    IFS='|' read -r opts want msg <<<"$row"
    # shellcheck disable=SC2086
    expect "$want" "verify $opts" "$TOOL" verify $opts m.txt
    [ "$want" = 0 ] && { [ "$out" = "$msg$(tc_suffix "$(sig_of "$opts")")" ] || fail "verify $opts printed '$out'"; continue; }
    [ "$err" = "$msg" ] || fail "verify $opts: '$err', expected '$msg'"
  done
  expect_error "secret key with another id" \
    "tamok-sign: lying.key: the Key-ID line (line 2) says $id2, but the key's id is $id" \
    "$TOOL" sign -s lying.key -o x.sig m.txt
}

# Passphrases through --passphrase-fd: keygen at the moderate limits once,
# the other rows with a key of the lowest limits (keyfile_writer).
case_passphrase() {
  echo text >m.txt
  printf 'open sesame\n' >pass.txt
  expect 0 "keygen with a passphrase" "$TOOL" keygen -p m.pub -s m.key --passphrase-fd 3 3<pass.txt
  [[ $out == *"secret key: m.key (under the passphrase)"* ]] || fail "keygen printed: $out"
  [ "$(wc -c <m.key)" -lt 300 ] || fail "secret key file of $(wc -c <m.key) bytes"
  # The body: version 1, protection 1, the id, 3 passes, 262144 KiB.
  local head
  head=$(sed -n '4,$p' m.key | grep -v '^-----' | base64 -d | od -An -tx1 -N18 | tr -d ' \n')
  [ "${head:0:4}" = 0101 ] || fail "version and protection: ${head:0:4}"
  [ "${head:4:16}" = "$(id_of m.pub | tr A-F a-f)" ] || fail "key id field: ${head:4:16}"
  [ "${head:20:16}" = 0000000300040000 ] || fail "Argon2id limits: ${head:20:16}"
  expect 0 "sign with the passphrase" "$TOOL" sign -s m.key -o m.sig --passphrase-fd 0 m.txt <pass.txt
  expect 0 "verify" "$TOOL" verify -q -p m.pub -x m.sig m.txt

  "$KEYFILE_WRITER" B c.pub c.key 'open sesame' || fail "keyfile_writer failed"
  chmod 600 c.key
  cp c.key damaged.key
  local c
  c=$(sed -n 5p damaged.key | cut -c 20)
  sed -i "5s/./$( [ "$c" = A ] && echo B || echo A )/20" damaged.key
  sed "s/^Key-ID: .*/Key-ID: 0123456789ABCDEF/" c.key >other-id.key
  chmod 600 damaged.key other-id.key
  local wrong="wrong passphrase or damaged key file"
  # passphrase line|key|exit|message (glob)
  local rows=(
    "open sesame|c.key|0|"
    "open sesame|damaged.key|2|tamok-sign: damaged.key: $wrong"
    "open sesame |c.key|2|tamok-sign: c.key: $wrong"
    "Open sesame|c.key|2|tamok-sign: c.key: $wrong"
    "|c.key|2|tamok-sign: c.key: the passphrase is empty"
    "open sesame|other-id.key|2|tamok-sign: other-id.key: the Key-ID line (line 2) says 0123456789ABCDEF, but the key's id is *"
  )
  local row pass key want msg
  for row in "${rows[@]}"; do
    IFS='|' read -r pass key want msg <<<"$row"
    rm -f out.sig
    expect "$want" "sign -s $key, passphrase '$pass'" \
      bash -c 'printf "%s\n" "$1" | "$0" sign -s "$2" -o out.sig --passphrase-fd 0 m.txt' "$TOOL" "$pass" "$key"
    if [ "$want" = 0 ]; then
      expect 0 "verify with c.pub" "$TOOL" verify -q -p c.pub -x out.sig m.txt
    else
      # shellcheck disable=SC2053
      [[ $err == $msg ]] || fail "passphrase '$pass', $key: '$err', expected '$msg'"
      [ -e out.sig ] && fail "a signature was written after: $err"
    fi
  done
  # A passphrase on another descriptor, the message on standard input.
  expect 0 "passphrase on descriptor 3" bash -c '"$0" sign -s c.key -o in.sig --passphrase-fd 3 - 3<pass.txt <m.txt' "$TOOL"
  expect 0 "verify it" "$TOOL" verify -q -p c.pub -x in.sig m.txt
  # The passphrase line and the message on one stream: nothing after the line is taken.
  expect 0 "passphrase and message on standard input" \
    bash -c '{ cat pass.txt m.txt; } | "$0" sign -s c.key -o both.sig --passphrase-fd 0 -' "$TOOL"
  expect 0 "its signature is of the message" "$TOOL" verify -q -p c.pub -x both.sig m.txt

  expect_error "descriptor not open" "tamok-sign: --passphrase-fd 9: not an open file descriptor" \
    "$TOOL" sign -s c.key --passphrase-fd 9 m.txt
  # No terminal (a new session has none), no descriptor, no -W.
  expect_error "no terminal" "tamok-sign: no terminal to ask for the passphrase: *--passphrase-fd N*keygen -W*" \
    setsid -w "$TOOL" sign -s c.key m.txt
  expect_error "keygen without a terminal" "tamok-sign: no terminal*--passphrase-fd N*-W*" \
    setsid -w "$TOOL" keygen -p t.pub -s t.key
  [ -e t.key ] || [ -e t.pub ] && fail "refused keygen left files"
  expect_error "keygen with an empty passphrase" "tamok-sign: the passphrase is empty (-W writes a key without a passphrase)" \
    bash -c 'echo | "$0" keygen -p e.pub -s e.key --passphrase-fd 0' "$TOOL"
  [ -e e.key ] || [ -e e.pub ] && fail "refused keygen left files"
  # -W: no passphrase asked, even without a terminal.
  expect 0 "keygen -W without a terminal" setsid -w "$TOOL" keygen -W -p w.pub -s w.key
  expect 0 "sign with it without a terminal" setsid -w "$TOOL" sign -s w.key m.txt
  head=$(sed -n '4,$p' w.key | grep -v '^-----' | base64 -d | od -An -tx1 -N2 | tr -d ' \n')
  [ "$head" = 0100 ] || fail "-W key: version and protection $head"

  # On a terminal (a pseudo-terminal of on_tty.py, where python3 is):
  # keygen asks twice, sign once, the echo is off (no typed passphrase is
  # shown) and a mismatch writes nothing.
  if ! command -v python3 >/dev/null; then
    echo "no python3: the terminal rows are left out"
    return
  fi
  # A chroot or container without /dev/pts has no pseudo-terminal to give.
  if ! python3 -c 'import os; [os.close(fd) for fd in os.openpty()]' 2>/dev/null; then
    echo "no pseudo-terminals here: the terminal rows are left out"
    return
  fi
  local on_tty
  on_tty="$(dirname "${BASH_SOURCE[0]}")/on_tty.py"
  local again="The same passphrase again: "
  # answers (separated by /)|command|exit|what the terminal shows (glob)
  rows=(
    "tty sesame/tty sesame|keygen -p y.pub -s y.key|0|Passphrase for the new secret key y.key: *$again*Set B key pair*(under the passphrase)*"
    "tty sesame|sign -s y.key -o y.sig m.txt|0|Passphrase of y.key: *"
    "tty sesame/tty sesam|keygen -p z.pub -s z.key|2|*$again*tamok-sign: the two passphrases differ*"
    "tty sesam|sign -s y.key -o z.sig m.txt|2|Passphrase of y.key: *tamok-sign: y.key: $wrong*"
  )
  local answers cmd shown
  for row in "${rows[@]}"; do
    IFS='|' read -r answers cmd want msg <<<"$row"
    IFS=/ read -r -a pass <<<"$answers"
    # shellcheck disable=SC2086
    python3 "$on_tty" "${pass[@]}" -- "$TOOL" $cmd >tty.txt
    rc=$?
    shown=$(tr -d '\r' <tty.txt)
    rm -f tty.txt
    [ "$rc" = "$want" ] || fail "on a terminal, $cmd: exit status $rc, expected $want: $shown"
    # shellcheck disable=SC2053
    [[ $shown == $msg ]] || fail "on a terminal, $cmd: the terminal showed '$shown', expected '$msg'"
    [[ $shown == *sesam* ]] && fail "on a terminal, $cmd: the passphrase was echoed: $shown"
  done
  expect 0 "verify the signature made on a terminal" "$TOOL" verify -q -p y.pub -x y.sig m.txt
  [ -e z.key ] || [ -e z.pub ] || [ -e z.sig ] && fail "a refused command on a terminal left files"
}

# Where keys live: ~/.tamok-sign or $TAMOK_SIGN_HOME.
case_home() {
  echo text >m.txt
  expect_error "sign without a key" \
    "tamok-sign: $HOME/.tamok-sign/tamok-sign.key: no secret key there (make one with tamok-sign keygen, or give -s KEYFILE)" \
    "$TOOL" sign m.txt
  mkdir keys
  expect 0 "keygen under TAMOK_SIGN_HOME" env TAMOK_SIGN_HOME="$PWD/keys/sub" "$TOOL" keygen -W
  [ -f keys/sub/tamok-sign.key ] || fail "no keys/sub/tamok-sign.key"
  [ "$(mode_of keys/sub)" = 700 ] || fail "folder mode $(mode_of keys/sub)"
  [ -f tamok-sign.pub ] || fail "the public key is not in the working folder"
  [ -e "$HOME/.tamok-sign" ] && fail "~/.tamok-sign made although TAMOK_SIGN_HOME was set"
  expect 0 "sign under TAMOK_SIGN_HOME" env TAMOK_SIGN_HOME="$PWD/keys/sub" "$TOOL" sign m.txt
  expect 0 "verify" "$TOOL" verify -q m.txt
  # From another folder, the same key is found.
  mkdir elsewhere
  expect 0 "sign from another folder" bash -c 'cd elsewhere && TAMOK_SIGN_HOME=$0 "$1" sign -o ../e.sig ../m.txt' \
    "$PWD/keys/sub" "$TOOL"
  expect 0 "verify it" "$TOOL" verify -q -x e.sig m.txt
  : >not-a-folder
  expect_error "TAMOK_SIGN_HOME names a file" "tamok-sign: $PWD/not-a-folder: cannot make the folder for the secret key: *" \
    env TAMOK_SIGN_HOME="$PWD/not-a-folder" "$TOOL" keygen -W -p x.pub
  # The key folder is made only when a key is written: not when keygen
  # fails for lack of a passphrase.
  expect_error "keygen without a terminal" "tamok-sign: no terminal*" \
    setsid -w env TAMOK_SIGN_HOME="$PWD/never" "$TOOL" keygen -p never.pub
  [ -e never ] && fail "keygen made the key folder although it wrote no key"
  expect 0 "keygen in ~/.tamok-sign" "$TOOL" keygen -W -p h.pub
  [ "$(mode_of "$HOME/.tamok-sign")" = 700 ] || fail "~/.tamok-sign mode $(mode_of "$HOME/.tamok-sign")"
  [[ $out == *"secret key: $HOME/.tamok-sign/tamok-sign.key"* ]] || fail "keygen printed: $out"
}

# pubkey makes a lost public key again.
case_pubkey() {
  keypair k "$set_letter"
  cp k.pub orig.pub
  rm k.pub
  expect 0 "pubkey" "$TOOL" pubkey -s k.key -p k.pub
  [ "$out" = "Public key of key $(id_of orig.pub) written to k.pub" ] || fail "pubkey printed '$out'"
  cmp -s k.pub orig.pub || fail "the public key made again differs"
  expect 0 "pubkey to standard output" "$TOOL" pubkey -s k.key -p -
  [ "$out" = "$(cat orig.pub)" ] || fail "pubkey -p - printed another key"
  expect_error "pubkey over an existing file" "tamok-sign: k.pub: already exists*" "$TOOL" pubkey -s k.key -p k.pub
  expect 0 "pubkey -f" "$TOOL" pubkey -f -s k.key -p k.pub
  "$KEYFILE_WRITER" "$set_letter" c.pub c.key pw || fail "keyfile_writer failed"
  chmod 600 c.key
  expect 0 "pubkey of a key under a passphrase" bash -c 'echo pw | "$0" pubkey -s c.key -p - --passphrase-fd 0' "$TOOL"
  [ "$out" = "$(cat c.pub)" ] || fail "pubkey of c.key differs from c.pub"
  # An expanded key (older files) whose t0 was changed is not genuine.
  local l
  l=$(echo "$set_letter" | tr ABC abc)
  cp "$FIXTURES/old_$l.key" bent.key
  chmod 600 bent.key
  local c
  c=$(sed -n 30p bent.key | cut -c 10)
  sed -i "30s/./$( [ "$c" = A ] && echo B || echo A )/10" bent.key
  expect_error "pubkey of a changed key" "tamok-sign: bent.key: not a genuine secret key*" \
    "$TOOL" pubkey -s bent.key -p bent.pub
  [ -e bent.pub ] && fail "pubkey wrote a public key of a changed key"
  return 0
}

# sign -o - and verify -x -.
case_streams() {
  keypair k "$set_letter"
  head -c 10000 /dev/urandom >m.bin
  expect 0 "sign -o -" "$TOOL" sign -s k.key -o - m.bin
  printf '%s\n' "$out" >out.sig
  [ "$(head -n1 out.sig)" = "-----BEGIN TAMOK-SIGN $set_letter SIGNATURE-----" ] || fail "sign -o - printed: $(head -n1 out.sig)"
  [ -e m.bin.sig ] && fail "sign -o - wrote m.bin.sig"
  # Standard output holds the signature file only (a reader takes lines
  # after its END lines, so verify would not notice a report there).
  [[ $out == *"Signature of"* ]] && fail "sign -o - printed a report with the signature: $out"
  expect 0 "sign -q -o -" "$TOOL" sign -q -s k.key -o - m.bin
  [ "$(head -n1 <<<"$out")" = "-----BEGIN TAMOK-SIGN $set_letter SIGNATURE-----" ] || fail "sign -q -o - printed: $out"
  expect 0 "verify it" "$TOOL" verify -q -p k.pub -x out.sig m.bin
  expect 0 "verify -x -" bash -c '"$0" verify -p k.pub -x - m.bin <out.sig' "$TOOL"
  [ "$out" = "Signature verified (key $(id_of k.pub))$(tc_suffix out.sig)" ] || fail "verify -x - printed '$out'"
  expect 0 "sign - -o - and verify -x - in a pipe" \
    bash -c '"$0" sign -s k.key -o - - <m.bin | "$0" verify -q -p k.pub -x - m.bin' "$TOOL"
  head -c 9999 m.bin >cut.bin
  expect 1 "verify -x - of another message" bash -c '"$0" verify -p k.pub -x - cut.bin <out.sig' "$TOOL"
  expect_error "verify -x - with a truncated signature" "tamok-sign: standard input: truncated*" \
    bash -c 'head -c 500 out.sig | "$0" verify -p k.pub -x - m.bin' "$TOOL"
  expect_error "verify -x - -" "tamok-sign: verify: *FILE must be a file*" "$TOOL" verify -p k.pub -x - -
  expect_error "sign -o - onto a full device" "tamok-sign: write error on standard output: *" \
    bash -c '"$0" sign -s k.key -o - m.bin >/dev/full' "$TOOL"
}

# verify with several -p: any of the keys, and the line names the one.
case_several_keys() {
  keypair k1 "$set_letter"
  keypair k2 "$set_letter"
  keypair k3 "$set_letter"
  keypair o "$other_set"
  echo text >m.txt
  expect 0 "sign with k2" "$TOOL" sign -s k2.key m.txt
  sed '/^Key-ID/d' m.txt.sig >noid.sig
  local i1 i2 i3 io
  i1=$(id_of k1.pub) i2=$(id_of k2.pub) i3=$(id_of k3.pub) io=$(id_of o.pub)
  # options|exit|stdout or stderr
  local rows=(
    "-p k1.pub -p k2.pub -p k3.pub|0|Signature verified (key $i2)"
    "-p o.pub -p k2.pub|0|Signature verified (key $i2)"
    "-p k2.pub -p k2.pub|0|Signature verified (key $i2)"
    "-p k1.pub -p k3.pub|1|tamok-sign: m.txt.sig: signed by key $i2, not by key $i1 (k1.pub), $i3 (k3.pub)"
    "-p k1.pub -p o.pub|1|tamok-sign: m.txt.sig: signed by key $i2, not by key $i1 (k1.pub), $io (o.pub)"
    "-p k1.pub -p k2.pub -x noid.sig|0|Signature verified (key $i2)"
    "-p k3.pub -p o.pub -p k2.pub -x noid.sig|0|Signature verified (key $i2)"
    "-p k1.pub -p k3.pub -x noid.sig|1|tamok-sign: noid.sig: not a valid signature of m.txt under any of k1.pub, k3.pub"
    "-q -p k1.pub -p k2.pub|0|"
  )
  local row opts want msg
  for row in "${rows[@]}"; do
    IFS='|' read -r opts want msg <<<"$row"
    # shellcheck disable=SC2086
    expect "$want" "verify $opts" "$TOOL" verify $opts m.txt
    [ "$want" = 0 ] && [ -n "$msg" ] && msg+=$(tc_suffix "$(sig_of "$opts")")
    if [ "$want" = 0 ]; then [ "$out" = "$msg" ] || fail "verify $opts printed '$out'"
    else [ "$err" = "$msg" ] || fail "verify $opts: '$err', expected '$msg'"; fi
  done
  expect_error "one of the keys is malformed" "tamok-sign: m.txt: not a TAMOK-SIGN file*" "$TOOL" verify -p k1.pub -p m.txt m.txt
}

# CRLF line ends, trailing blanks, blank lines around the armor; refusals
# that name the line.
case_lenient() {
  keypair k "$set_letter"
  echo text >m.txt
  expect 0 "sign" "$TOOL" sign -s k.key m.txt
  sed 's/$/\r/' k.pub >crlf.pub
  sed 's/$/\r/' m.txt.sig >crlf.sig
  sed 's/$/\r/' k.key >crlf.key
  sed 's/$/ \t /' k.pub >blanks.pub
  { echo; echo '   '; cat m.txt.sig; echo; } >blank-lines.sig
  { printf '\r\n'; sed 's/$/\t\r/' k.key; } >mixed.key
  chmod 600 crlf.key mixed.key
  local f
  for f in crlf.pub blanks.pub; do
    expect 0 "public key $f" "$TOOL" verify -q -p "$f" m.txt
  done
  for f in crlf.sig blank-lines.sig; do
    expect 0 "signature $f" "$TOOL" verify -q -p k.pub -x "$f" m.txt
  done
  for f in crlf.key mixed.key; do
    expect 0 "secret key $f" "$TOOL" sign -s "$f" -o "$f.sig" m.txt
    expect 0 "its signature" "$TOOL" verify -q -p k.pub -x "$f.sig" m.txt
  done
  { echo; echo 'a note'; cat k.pub; } >note.pub
  sed '5s/^./*/' m.txt.sig >star.sig
  sed '2s/^Key-ID:/Key-Id:/' k.pub >name.pub
  sed '3s/^$/x/' k.pub >noblank.pub
  expect_error "text before the BEGIN line" "tamok-sign: note.pub: not a TAMOK-SIGN file (line 2 is not a BEGIN TAMOK-SIGN line)" \
    "$TOOL" verify -p note.pub m.txt
  expect_error "bad character" "tamok-sign: star.sig: not canonical base64 (lines 4 to *)" \
    "$TOOL" verify -p k.pub -x star.sig m.txt
  expect_error "unknown header name" "tamok-sign: name.pub: line 2: unknown header line 'Key-Id'*" \
    "$TOOL" verify -p name.pub m.txt
  expect_error "no blank line after the header" "tamok-sign: noblank.pub: line 3: a blank line must end the header lines" \
    "$TOOL" verify -p noblank.pub m.txt
}

# -h and --help after any command, and help COMMAND.
case_help() {
  # arguments|exit|first line of stdout, or stderr (glob)
  local rows=(
    "sign -h|0|Usage: tamok-sign sign *"
    "sign --help|0|Usage: tamok-sign sign *"
    "help sign|0|Usage: tamok-sign sign *"
    "verify -p k.pub -h|0|Usage: tamok-sign verify *"
    "keygen -h|0|Usage: tamok-sign keygen *"
    "help keygen|0|Usage: tamok-sign keygen *"
    "pubkey --help|0|Usage: tamok-sign pubkey *"
    "kat -h|0|Usage: tamok-sign kat *"
    "help|0|Usage:"
    "-h|0|Usage:"
    "--help|0|Usage:"
    "help bogus|2|tamok-sign: help: unknown command 'bogus'*"
    "sign -z m|2|tamok-sign: sign: unknown option '-z' (see tamok-sign sign -h)"
  )
  local row args want msg
  for row in "${rows[@]}"; do
    IFS='|' read -r args want msg <<<"$row"
    # shellcheck disable=SC2086
    expect "$want" "$args" "$TOOL" $args
    local first=${out%%$'\n'*}
    # shellcheck disable=SC2053
    if [ "$want" = 0 ]; then [[ $first == $msg ]] || fail "$args: first line '$first'"
    else [[ $err == $msg ]] || fail "$args: '$err'"; fi
  done
  expect 0 "keygen -h" "$TOOL" keygen -h
  local w
  for w in "  -W " "  --passphrase-fd N " "TAMOK_SIGN_HOME" "mode 0700"; do
    [[ $out == *"$w"* ]] || fail "keygen -h does not describe '$w'"
  done
  expect 0 "--help" "$TOOL" --help
  [[ $out == *"pubkey"*"~/.tamok-sign/tamok-sign.key"* ]] || fail "--help does not describe pubkey and the default key"
  [[ $out == *".tamok-tmp-"*"KEYFILE.tamok-journal"* ]] || fail "--help does not describe the temporary files and the journal"
}

# cmake --install puts a working tamok-sign in bin/.
case_install() {
  run cmake --install "$BUILD_DIR" --prefix "$SCRATCH/prefix"
  [ "$rc" = 0 ] || { fail "cmake --install failed: $err"; return; }
  local tool="$SCRATCH/prefix/bin/tamok-sign"
  [ -x "$tool" ] || { fail "no $tool"; return; }
  expect 0 "installed --version" "$tool" --version
  [[ $out == "tamok-sign "[0-9]* ]] || fail "--version printed '$out'"
  TOOL=$tool keypair k "$set_letter"
  echo installed >m.txt
  expect 0 "installed sign" "$tool" sign -s k.key m.txt
  expect 0 "installed verify" "$tool" verify -q -p k.pub m.txt
}

if ! declare -F "case_$case_name" >/dev/null; then
  echo "unknown case $case_name" >&2
  exit 2
fi
"case_$case_name"
if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "case $case_name, set $set_letter: passed"
