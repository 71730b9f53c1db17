// SPDX-License-Identifier: Apache-2.0 OR MIT
// Reading a secret key file of the tool under valgrind memcheck (see
// CMakeLists.txt), with the secrets marked undefined:
//
//   open   the seed of a passphrase-protected file decrypted with the key
//          Argon2id derived, the key marked secret. Argon2id itself comes
//          before the mark: its data-dependent half indexes memory by its
//          own state by design (it is what makes it memory-hard), so what
//          can be checked is everything that follows the derivation: the
//          Poly1305 tag over the ciphertext, its comparison (whose verdict
//          is public) and the XChaCha20 decryption of the seed.
//   armor  the armor of an unencrypted seed file (keygen -W) and of an
//          expanded key (older files) decoded with every character of the
//          body marked secret: line splitting, trailing-blank handling and
//          base64 decoding.
//
// Expanding the seed is sig_keygen_from_seed, which ct_sign checks through
// sig_keygen (the same derivation from the generator's secret output).
#include <sodium.h>
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/armor.h"
#include "cli/keyfile.h"
#include "cli/keyid.h"
#include "cli/sets.h"
#include "platform/ct.h"
#include "tests/ct/report.h"

namespace {

using namespace tamok::cli;
using tamok::ct_classify;
using tamok::ct_declassify;

tamok::ct_check::report report("ct_keyfile");

using tamok::ct_check::all_secret;

void check_open(const SetOps& set, const std::vector<uint8_t>& seed, const KeyId& id) {
    Passphrase pass;
    std::memcpy(pass.data(), "a passphrase", 12);
    pass.set_size(12);
    const KdfLimits cheap{1, 8};
    std::vector<uint8_t> body(kSeedKeyEncryptedBytes);
    report.expect(seed_key_encode(set.letter, id, seed, &pass, cheap, body) == body.size(), "seed_key_encode failed");

    // The derivation as the reader makes it: salt at byte 18, the limits above.
    std::vector<uint8_t> key(kKdfKeyBytes);
    report.expect(crypto_pwhash(key.data(), key.size(), "a passphrase", 12, body.data() + 18, cheap.passes,
                         std::size_t{cheap.memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0,
           "crypto_pwhash failed");
    ct_classify(key.data(), key.size());

    std::vector<uint8_t> out(seed.size());
    report.expect(seed_key_open(set.letter, body, key, out), "the right key does not open the seed");
    report.expect(all_secret(out.data(), out.size()), "the opened seed is not derived from the key");
    ct_declassify(out.data(), out.size());
    report.expect(out == seed, "the opened seed differs");

    // A wrong key: refused, and nothing but the verdict becomes public.
    key[5] ^= 1;
    ct_classify(key.data(), key.size());
    report.expect(!seed_key_open(set.letter, body, key, out), "a wrong key opens the seed");
}

// Armors bytes as the tool does, marks every character of the body secret
// and reads it back.
void check_armor(const SetOps& set, const std::vector<uint8_t>& bytes, const KeyId& id, const char* what) {
    std::string text;
    armor_append(set.letter, Kind::secret_key, bytes, text, ArmorFields{id, std::nullopt, std::nullopt});
    const std::size_t start = text.find("\n\n") + 2;
    const std::size_t end = text.find("-----END");
    ct_classify(text.data() + start, end - start);
    std::vector<uint8_t> out(bytes.size());
    const ArmorResult r = armor_read(text, out);
    report.expect(r.ok && r.length == bytes.size(), what);
    report.expect(all_secret(out.data(), out.size()), "the decoded bytes are not derived from the text");
    ct_declassify(out.data(), out.size());
    report.expect(out == bytes, "the decoded bytes differ");
}

}  // namespace

int main() {
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "ct_keyfile: run this program under valgrind memcheck\n");
        return 1;
    }
    const SetOps& set = *find_set('B');
    std::vector<uint8_t> seed(TAMOK_SIGN_SEED_BYTES), pk(set.pk_bytes), sk(set.sk_bytes);
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(0x3c ^ (11 * i));
    uint64_t pl = 0, sl = 0;
    report.expect(set.keygen_from_seed(seed.data(), seed.size(), pk.data(), &pl, sk.data(), &sl) == 0, "keygen failed");
    const KeyId id = key_id_of_public_key(pk);

    check_open(set, seed, id);
    std::vector<uint8_t> plain(kSeedKeyPlainBytes);
    seed_key_encode(set.letter, id, seed, nullptr, KdfLimits{1, 8}, plain);
    check_armor(set, plain, id, "the armor of an unencrypted seed file is refused");
    check_armor(set, sk, id, "the armor of an expanded key is refused");

    if (report.failures() == 0)
        std::printf("ct_keyfile: seed decrypted, two secret key armors decoded, no secret-dependent decision\n");
    return report.failures() == 0 ? 0 : 1;
}
