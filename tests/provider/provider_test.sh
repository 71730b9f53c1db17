#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# provider_test.sh MODULE WORK_DIR NM OPENSSL [README]: the provider module
# as a user meets it, through the real openssl program:
#   - it exports OSSL_provider_init and nothing else;
#   - the README's block of openssl commands, run as it stands;
#   - per set: keys, DER and PEM, encrypted PKCS#8, streamed signatures of a
#     large file, text, tampering and the wrong key rejected;
#   - with TAMOK_TOOL, the tool's public keys (its key id) and signatures;
#   - the openssl.cnf section of docs/openssl.md;
#   - the malformed-input table: each a clean error naming the fault;
#   - CMS and TLS, which OpenSSL 3.0 cannot do with it: refused cleanly.
# With MODULE in a folder of its own (OPENSSL_MODULES) it is found as
# "tamok"; the package test passes the packaged one. The blocks are found by
# the marker line right above their fence, in README and the docs/*.md
# beside it.
set -euo pipefail
module=$(realpath "$1")
work=$2
nm=$3
openssl_bin=$4
src=$(cd "$(dirname "$0")/../.." && pwd)
readme=${5:-$src/README.md}

fail() { echo "provider test: $*" >&2; exit 1; }
# doc_block MARKER: the fenced block after the line MARKER in README or docs/*.md.
doc_block() {
  awk -v m="$1" '$0 == m { on = 1; next }
                 on == 1 && /^```/ { on = 2; next }
                 on == 2 && /^```/ { exit }
                 on == 2 { print }' "$readme" "$(dirname "$readme")"/docs/*.md
}
openssl() { "$openssl_bin" "$@"; }
# Commands ending in a crash or a timeout are faults whatever they print.
no_crash() {
  local rc=$1 what=$2
  [ "$rc" -lt 124 ] || fail "$what: exit status $rc (crash or timeout)"
}

rm -rf "$work" && mkdir -p "$work/modules"
cd "$work"
ln -s "$module" modules/tamok.so
export OPENSSL_MODULES=$work/modules
unset OPENSSL_CONF
P=(-provider tamok -provider default)

# ---- Exported names -----------------------------------------------------------
syms=$("$nm" -D --defined-only "$module" | awk '{ print $NF }')
[ "$syms" = OSSL_provider_init ] || fail "tamok.so exports more than OSSL_provider_init: $(echo $syms)"

# ---- The README's commands, as they stand ---------------------------------------
doc_block '<!-- tests/provider/commands -->' >readme.sh
[ -s readme.sh ] || fail "no block after <!-- tests/provider/commands --> in $readme or its docs/"
head -c 300000 /dev/urandom >msg
PATH_OPENSSL_DIR=$(dirname "$openssl_bin")
(export PATH=$PATH_OPENSSL_DIR:$PATH; bash -euo pipefail readme.sh) >readme.out 2>&1 ||
  { cat readme.out; fail "the README's openssl commands failed"; }
for want in "tamok-sign-a" "tamok-sign-b" "tamok-sign-c" "tamok-sign-b Private-Key:" "set: B" \
            "Signature Verified Successfully" "leaf.crt: OK" "Signature Algorithm: tamok-sign-b" \
            "Public Key Algorithm: tamok-sign-a"; do
  grep -qF "$want" readme.out || { cat readme.out; fail "the README's commands did not print '$want'"; }
done
grep -Eq '^key id: [0-9A-F]{16}$' readme.out || fail "no key id of 16 hex digits in the text of b.key"
for f in b.key b.pub msg.sig root.crt leaf.csr leaf.crt; do [ -s "$f" ] || fail "the README's commands wrote no $f"; done
[ "$(stat -c %s msg.sig)" = 5449 ] || fail "msg.sig is not a set B signature"

# ---- Every set -------------------------------------------------------------------
head -c 20000000 /dev/zero | tr '\0' 'x' >big  # streamed: pkeyutl feeds it in pieces
declare -A sig_len=([a]=2564 [b]=5449 [c]=14713)
for s in a b c; do
  openssl genpkey "${P[@]}" -algorithm "tamok-sign-$s" -out "$s.key"
  openssl genpkey "${P[@]}" -algorithm "tamok-sign-$s" -out "$s.other.key"
  openssl pkey "${P[@]}" -in "$s.key" -pubout -out "$s.pub"
  openssl pkey "${P[@]}" -in "$s.other.key" -pubout -out "$s.other.pub"
done
for s in a b c; do
  # DER, encrypted PKCS#8: back to the same public key.
  openssl pkey "${P[@]}" -in "$s.key" -outform DER -out "$s.key.der"
  openssl pkey "${P[@]}" -in "$s.pub" -pubin -outform DER -out "$s.pub.der"
  openssl pkey "${P[@]}" -in "$s.key" -aes-256-cbc -passout pass:correct -out "$s.enc"
  grep -q "BEGIN ENCRYPTED PRIVATE KEY" "$s.enc" || fail "$s: no encrypted PKCS#8"
  for form in "-inform DER -in $s.key.der" "-in $s.enc -passin pass:correct" "-pubin -inform DER -in $s.pub.der"; do
    # shellcheck disable=SC2086
    openssl pkey "${P[@]}" $form -pubout | cmp -s - "$s.pub" || fail "$s: $form does not give $s.pub"
  done
  if openssl pkey "${P[@]}" -in "$s.enc" -passin pass:wrong -noout 2>err; then fail "$s: a wrong passphrase read the key"; fi
  grep -q "bad decrypt\|wrong password" err || fail "$s: the wrong passphrase's error: $(cat err)"
  # Text: the same key id for both halves; the seed only in the private text.
  openssl pkey "${P[@]}" -in "$s.key" -text -noout >priv.txt
  openssl pkey "${P[@]}" -pubin -in "$s.pub" -text -noout >pub.txt
  S=${s^^}
  grep -qx "set: $S" priv.txt && grep -qx "set: $S" pub.txt || fail "$s: the text does not name set $S"
  [ "$(grep '^key id:' priv.txt)" = "$(grep '^key id:' pub.txt)" ] || fail "$s: the key ids of the two halves differ"
  grep -qx "seed:" priv.txt || fail "$s: no seed in the private key's text"
  if grep -q "seed\|priv" pub.txt; then fail "$s: private material in the public key's text"; fi
  [ "$(grep -c '^    [0-9a-f][0-9a-f]:' priv.txt)" -gt 4 ] || fail "$s: the key bytes are not printed as hex lines"
  # Streamed signature of 20 MB; its length; the wrong key, a changed file, a changed signature.
  openssl pkeyutl -sign -rawin "${P[@]}" -inkey "$s.key" -in big -out big.sig
  [ "$(stat -c %s big.sig)" = "${sig_len[$s]}" ] || fail "$s: a signature of $(stat -c %s big.sig) bytes"
  openssl pkeyutl -verify -rawin "${P[@]}" -pubin -inkey "$s.pub" -in big -sigfile big.sig >/dev/null ||
    fail "$s: the signature of big does not verify"
  printf 'y' >>big
  if openssl pkeyutl -verify -rawin "${P[@]}" -pubin -inkey "$s.pub" -in big -sigfile big.sig >/dev/null 2>&1; then
    fail "$s: a changed file verifies"
  fi
  truncate -s -1 big
  if openssl pkeyutl -verify -rawin "${P[@]}" -pubin -inkey "$s.other.pub" -in big -sigfile big.sig >/dev/null 2>&1; then
    fail "$s: another key verifies the signature"
  fi
  byte=$(od -An -tu1 -j100 -N1 big.sig | tr -d ' ')
  # shellcheck disable=SC2059
  printf "\\$(printf %03o $((byte ^ 1)))" | dd of=big.sig bs=1 seek=100 conv=notrunc status=none
  if openssl pkeyutl -verify -rawin "${P[@]}" -pubin -inkey "$s.pub" -in big -sigfile big.sig >/dev/null 2>&1; then
    fail "$s: a changed signature verifies"
  fi
  # A certificate chain across sets: root of set s, leaf of the next set.
  n=$(echo "$s" | tr abc bca)
  openssl req -x509 -new "${P[@]}" -key "$s.key" -subj "/CN=root $s" -days 2 -out "root.$s.crt"
  openssl req -new "${P[@]}" -key "$n.key" -subj "/CN=leaf $n" -out "leaf.$n.csr"
  openssl x509 -req "${P[@]}" -in "leaf.$n.csr" -CA "root.$s.crt" -CAkey "$s.key" -days 1 -out "leaf.$n.crt" 2>/dev/null
  openssl verify "${P[@]}" -CAfile "root.$s.crt" "leaf.$n.crt" | grep -qx "leaf.$n.crt: OK" || fail "$s: chain to $n"
  openssl req -x509 -new "${P[@]}" -key "$s.other.key" -subj "/CN=root $s" -days 2 -out "impostor.$s.crt"
  if openssl verify "${P[@]}" -CAfile "impostor.$s.crt" "leaf.$n.crt" >/dev/null 2>&1; then
    fail "$s: a root of the same name but another key verifies the leaf"
  fi
done

# ---- The tool's public keys and signatures, and the tool's key id -----------------
# TAMOK_TOOL (tamok-sign): its armored public key (the raw key bytes) as a
# SubjectPublicKeyInfo, read by openssl with the key id the tool printed,
# and the tool's signature verified by openssl.
if [ -n "${TAMOK_TOOL:-}" ]; then
  unarmor() { sed -e '1,/^$/d' -e '/^-----END/,$d' "$1" | base64 -d; }
  for s in a b c; do
    S=${s^^}
    "$TAMOK_TOOL" keygen -W -S "$S" -p "tool.$s.pub" -s "tool.$s.key" >tool.out
    id=$(sed -n 's/.*key id \([0-9A-F]\{16\}\).*/\1/p' tool.out)
    [ -n "$id" ] || fail "$s: the tool printed no key id: $(cat tool.out)"
    unarmor "tool.$s.pub" >tool.pk
    python3 - "tool.pk" "$s.pub.der" "tool.$s.spki.der" <<'PY'
import sys
pk, ref = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
# The algorithm identifier of the reference SubjectPublicKeyInfo of that set.
hdr = 2 + (ref[1] & 0x7F if ref[1] & 0x80 else 0)
aid = ref[hdr:hdr + 2 + ref[hdr + 1]]
def tlv(tag, body):
    n = len(body)
    l = bytes([n]) if n < 0x80 else bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + l + body
open(sys.argv[3], "wb").write(tlv(0x30, aid + tlv(0x03, b"\0" + pk)))
PY
    openssl pkey "${P[@]}" -pubin -inform DER -in "tool.$s.spki.der" -text -noout >tool.txt
    grep -qx "key id: $id" tool.txt || fail "$s: openssl shows $(grep 'key id' tool.txt), the tool $id"
    printf 'signed by the tool\n' >tool.msg
    "$TAMOK_TOOL" sign -s "tool.$s.key" tool.msg
    unarmor tool.msg.sig >tool.sig
    openssl pkeyutl -verify -rawin "${P[@]}" -pubin -inkey "tool.$s.spki.der" -in tool.msg \
            -sigfile tool.sig >/dev/null || fail "$s: openssl rejects the tool's signature"
  done
fi

# ---- The openssl.cnf section of docs/openssl.md --------------------------------------
doc_block '<!-- tests/provider/openssl.cnf -->' >openssl.cnf
[ -s openssl.cnf ] || fail "no block after <!-- tests/provider/openssl.cnf --> in $readme or its docs/"
OPENSSL_CONF=$work/openssl.cnf openssl x509 -in leaf.crt -text -noout >conf.out
grep -qF "Signature Algorithm: tamok-sign-b" conf.out || fail "with the openssl.cnf section, x509 -text does not name the algorithm"
OPENSSL_CONF=$work/openssl.cnf openssl verify -CAfile root.crt leaf.crt | grep -qx "leaf.crt: OK" ||
  fail "with the openssl.cnf section, verify fails"

# ---- Malformed input: refused, never a crash, never a wrong key --------------------
# The openssl program reads files through OSSL_STORE, which reports "could not
# read" and keeps no decoder's reason; TAMOK_EVP_TEST (evp_test) decodes the
# same files through OSSL_DECODER and checks each reason.
python3 "$src/tests/provider/malformed.py" b.key.der b.pub.der a.pub.der cases
while IFS='|' read -r name kind expect; do
  args=(-in "cases/$name")
  [ "$kind" = pub ] || [ "$kind" = goodpub ] && args+=(-pubin)
  rm -f got.pub
  set +e
  timeout 60 "$openssl_bin" pkey "${P[@]}" "${args[@]}" -pubout -out got.pub 2>err
  rc=$?
  set -e
  no_crash "$rc" "$name"
  [ "$kind" = trailing ] && [ "$rc" -eq 0 ] && kind=goodpriv
  case $kind in
    good*)
      [ "$rc" -eq 0 ] || fail "$name: a valid file was refused: $(cat err)"
      cmp -s got.pub b.pub || fail "$name: read as another key"
      ;;
    *)
      [ "$rc" -ne 0 ] && [ ! -s got.pub ] || fail "$name: read as a key"
      grep -q "Could not read" err || fail "$name: unclear refusal: $(cat err)"
      if grep -qi "seed:\|[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]:" err; then fail "$name: key bytes in the error"; fi
      ;;
  esac
done <cases/table
if [ -n "${TAMOK_EVP_TEST:-}" ]; then
  "$TAMOK_EVP_TEST" "$work/modules" cases || fail "the decoders' reasons (evp_test cases) are wrong"
fi

# ---- CMS: OpenSSL 3.0 signs only with a digest, which the scheme has none of ------
echo "a signed document" >doc.txt
for md in "" "-md sha256"; do
  set +e
  # shellcheck disable=SC2086
  timeout 60 "$openssl_bin" cms -sign "${P[@]}" -in doc.txt -signer root.b.crt -inkey b.key $md -binary \
          -outform DER -out doc.cms 2>err
  rc=$?
  set -e
  no_crash "$rc" "cms -sign $md"
  if [ "$rc" -eq 0 ]; then  # an OpenSSL that can: then the signature must check
    openssl cms -verify "${P[@]}" -in doc.cms -inform DER -CAfile root.b.crt -content doc.txt -binary >/dev/null ||
      fail "cms -sign $md made a signature that cms -verify rejects"
  else
    grep -q "no default digest\|no digest" err || fail "cms -sign $md: unclear refusal: $(cat err)"
  fi
done

# ---- TLS 1.3: certificates of a provider's key type need OpenSSL 3.2 ---------------
set +e
timeout 20 "$openssl_bin" s_server "${P[@]}" -cert root.b.crt -key b.key -accept 127.0.0.1:0 -naccept 1 -tls1_3 \
        -cipher 'DEFAULT:@SECLEVEL=0' </dev/null >server.out 2>&1
rc=$?
set -e
no_crash "$rc" "s_server"
if [ "$rc" -eq 0 ]; then
  fail "s_server accepted a tamok certificate; this OpenSSL may do TLS with it: extend the test"
fi
grep -q "SSL routines" server.out || fail "s_server's refusal: $(cat server.out)"

echo "provider test: README commands, sets A/B/C, openssl.cnf, $(wc -l <cases/table) malformed inputs, CMS and TLS refusals"
