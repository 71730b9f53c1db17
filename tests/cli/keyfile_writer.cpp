// SPDX-License-Identifier: Apache-2.0 OR MIT
// Test helper: writes a key pair whose secret key is under a passphrase, as
// keygen writes it but with Argon2id at its lowest limits, so that the
// tool's tests can run many passphrase cases quickly (the tool takes the
// limits from the file; keygen itself always writes at least "moderate").
//
//   keyfile_writer SET PUBFILE KEYFILE PASSPHRASE
#include <cstdio>
#include <string>
#include <vector>

#include "cli/armor.h"
#include "cli/files.h"
#include "cli/keyfile.h"
#include "cli/keyid.h"
#include "cli/sets.h"

using namespace tamok::cli;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: keyfile_writer SET PUBFILE KEYFILE PASSPHRASE\n", stderr);
        return 2;
    }
    const SetOps* set = find_set(argv[1][0]);
    if (!set) return 2;
    std::vector<uint8_t> seed(TAMOK_SIGN_SEED_BYTES), pk(set->pk_bytes), sk(set->sk_bytes);
    os_random(seed);
    uint64_t pl = 0, sl = 0;
    if (set->keygen_from_seed(seed.data(), seed.size(), pk.data(), &pl, sk.data(), &sl) != 0) return 1;
    const KeyId id = key_id_of_public_key(pk);
    Passphrase pass;
    const std::string p = argv[4];
    std::copy(p.begin(), p.end(), pass.data());
    pass.set_size(p.size());
    std::vector<uint8_t> body(kSeedKeyEncryptedBytes);
    const std::size_t n = seed_key_encode(set->letter, id, seed, &pass, KdfLimits{1, 8}, body);
    std::string key_text, pub_text;
    const ArmorFields fields{id, std::nullopt, std::nullopt};
    armor_append(set->letter, Kind::secret_key, {body.data(), n}, key_text, fields);
    armor_append(set->letter, Kind::public_key, pk, pub_text, fields);
    NewFile pub(argv[2], 0644, false), key(argv[3], 0600, false);
    pub.write(pub_text);
    key.write(key_text);
    pub.finish();
    key.finish();
    pub.install();
    key.install();
    return 0;
}
