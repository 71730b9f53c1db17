#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# End-to-end tests of tamok-sign on real files in a scratch folder.
#
#   cli_test.sh CASE SET
#
# with the environment TOOL (the tamok-sign binary), PEER (cli_peer: the
# library's whole-message sign and verify), PEAK_RSS (the memory wrapper),
# KAT_DIR (the committed known-answer files), SCRATCH (a folder of its own
# for this case; emptied first), SANITIZED (1 in sanitizer builds) and, for
# the install case, BUILD_DIR.
# CASE is one of the functions case_* below; SET is A, B or C. Every check
# that fails prints what it expected and the case exits with status 1.
set -u

case_name=$1
set_letter=$2
other_set=$(case $set_letter in A) echo B ;; B) echo C ;; C) echo A ;; esac)

rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
cd "$SCRATCH" || exit 1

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

# A set's key pair in the scratch folder: NAME.pub and NAME.key.
keypair() {
  expect 0 "keygen $2 $1" "$TOOL" keygen -S "$2" -p "$1.pub" -s "$1.key"
  [ -z "$out" ] || fail "keygen printed: $out"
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
  [ -z "$out" ] || fail "sign printed: $out"
  [ "$(head -n1 doc.bin.sig)" = "-----BEGIN TAMOK-SIGN $set_letter SIGNATURE-----" ] || fail "signature header"
  expect 0 "verify" "$TOOL" verify -p k.pub doc.bin
  [ "$out" = "Signature verified" ] || fail "verify printed '$out', expected 'Signature verified'"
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

  # Defaults: tamok-sign.pub / tamok-sign.key in the working folder, set B.
  expect 0 "keygen with defaults" "$TOOL" keygen
  [ "$(head -n1 tamok-sign.key)" = "-----BEGIN TAMOK-SIGN B SECRET KEY-----" ] || fail "default set is not B"
  [ "$(mode_of tamok-sign.key)" = 600 ] || fail "default secret key mode $(mode_of tamok-sign.key)"
  expect 0 "sign with the default key" "$TOOL" sign -o d.sig doc.bin
  expect 0 "verify with the default key" "$TOOL" verify -q -x d.sig doc.bin
}

case_overwrite() {
  keypair k "$set_letter"
  cp k.pub k.pub.orig
  cp k.key k.key.orig
  expect_error "keygen over both files" "tamok-sign: k.key: already exists*-f*" \
    "$TOOL" keygen -S "$set_letter" -p k.pub -s k.key
  cmp -s k.pub k.pub.orig || fail "refused keygen changed the public key"
  cmp -s k.key k.key.orig || fail "refused keygen changed the secret key"

  # Only one of the two exists: refused, and the other one is not left behind.
  expect_error "keygen over the public key" "tamok-sign: k.pub: already exists*" \
    "$TOOL" keygen -S "$set_letter" -p k.pub -s new.key
  [ -e new.key ] && fail "refused keygen left new.key"
  expect_error "keygen over the secret key" "tamok-sign: k.key: already exists*" \
    "$TOOL" keygen -S "$set_letter" -p new.pub -s k.key
  [ -e new.pub ] && fail "refused keygen left new.pub"
  cmp -s k.pub k.pub.orig && cmp -s k.key k.key.orig || fail "refused keygen changed a key file"

  # A link in place of the key file is never followed.
  ln -s victim link.key
  expect_error "keygen onto a symbolic link" "tamok-sign: link.key: already exists*" \
    "$TOOL" keygen -S "$set_letter" -p link.pub -s link.key
  [ -e victim ] && fail "keygen wrote through a symbolic link"

  # -f replaces both with a new pair, the key still 0600, no temporary left.
  chmod 644 k.key
  expect 0 "keygen -f" "$TOOL" keygen -f -S "$set_letter" -p k.pub -s k.key
  cmp -s k.pub k.pub.orig && fail "-f did not replace the public key"
  cmp -s k.key k.key.orig && fail "-f did not replace the secret key"
  [ "$(mode_of k.key)" = 600 ] || fail "replaced secret key mode $(mode_of k.key), expected 600"
  ls ./*.tmp-* >/dev/null 2>&1 && fail "temporary files left: $(ls ./*.tmp-*)"
  echo hello >m.txt
  expect 0 "sign with the new key" "$TOOL" sign -s k.key m.txt
  expect 0 "verify with the new key" "$TOOL" verify -q -p k.pub m.txt
  expect 1 "verify with the old key" "$TOOL" verify -p k.pub.orig m.txt
  # -f replaces the link itself, not its target.
  expect 0 "keygen -f onto a symbolic link" "$TOOL" keygen -f -S "$set_letter" -p link.pub -s link.key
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
  sed 3d m.txt.sig >short.sig
  expect_error "signature one line short" "tamok-sign: short.sig: *bytes, but a set $set_letter signature has*" \
    "$TOOL" verify -p k.pub -x short.sig m.txt
  sed '4s/^./*/' k.pub >star.pub
  expect_error "invalid base64 character" "tamok-sign: star.pub: not canonical base64" \
    "$TOOL" verify -p star.pub m.txt
  sed "1s/ $set_letter / $other_set /" m.txt.sig >relabel.sig
  expect_error "header and footer differ" "tamok-sign: relabel.sig: *does not match the BEGIN line" \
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
  expect_error "write error in keygen" "tamok-sign: w.key: write error: *" \
    bash -c 'ulimit -f 1; exec "$0" keygen -S '"$set_letter"' -p w.pub -s w.key' "$TOOL"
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
  return 0
}

case_stdin() {
  keypair k "$set_letter"
  head -c 200000 /dev/urandom >m.bin
  expect 0 "sign standard input" "$TOOL" sign -s k.key -o in.sig - <m.bin
  expect 0 "verify the file" "$TOOL" verify -p k.pub -x in.sig m.bin
  expect 0 "verify standard input (a pipe)" bash -c 'cat m.bin | "$0" verify -p k.pub -x in.sig -' "$TOOL"
  [ "$out" = "Signature verified" ] || fail "verify printed '$out'"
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
# a temporary file, and CHECK (a shell condition, may be empty) hold after.
run_table() {
  local want pattern cmd check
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
    [[ $err == *tamok-tmp* ]] && fail "$cmd: the message names a temporary file: $err"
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
    "${as_user[@]}" "$TOOL" keygen -S "$set_letter" -s ro/k.key -p ro/k.pub
  chmod 755 ro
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
  [ "${SANITIZED:-0}" = 1 ] && want_locked=0  # mlock is a no-op under ASan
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
  [ "$out" = "Signature verified" ] || fail "verify printed '$out'"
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
