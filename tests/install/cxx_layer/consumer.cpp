// SPDX-License-Identifier: Apache-2.0 OR MIT
// A C++ program on the typed layer: keys from an OS-seeded generator,
// a streamed signature, a prepared key, and a set chosen at run time.
#include <cstdio>
#include <string_view>
#include <vector>

#include <tamok/sign.hpp>

int main(int argc, char** argv) {
    tamok::Generator gen;  // seeded from the operating system
    const auto msg = tamok::as_bytes("a message in two pieces");

    auto [pk, sk] = tamok::set_a::keygen(gen);
    tamok::set_a::Signer signer(sk);
    signer.update(msg.first(5)).update(msg.subspan(5));
    const tamok::set_a::Signature sig = signer.finish(gen);
    const tamok::set_a::PreparedPublicKey ppk(pk);
    const bool typed_ok = verify(pk, msg, sig) && verify(ppk, msg, sig) &&
                          !verify(pk, tamok::as_bytes("another message"), sig) &&
                          !tamok::set_a::PublicKey::from_bytes(std::vector<uint8_t>(7));

    // The set as a tool would read it from a file header.
    const std::string_view name = argc > 1 ? argv[1] : "c";
    const auto set = tamok::parse_set(name);
    if (!set) return 2;
    const tamok::AnyKeyPair kp = tamok::keygen(*set, gen);
    const std::vector<uint8_t> any_sig = tamok::sign(kp.secret_key, msg, gen);
    const auto pk_again = tamok::AnyPublicKey::from_bytes(*set, kp.public_key.bytes());
    const bool any_ok = pk_again && tamok::verify(*pk_again, msg, any_sig) &&
                        !tamok::verify(*pk_again, msg, sig.bytes()) &&
                        any_sig.size() == tamok::sizes(*set).signature;

    std::printf("library %s: typed %s, set %c %s\n", tamok_sign_version(), typed_ok ? "ok" : "FAILED",
                tamok::set_name(*set), any_ok ? "ok" : "FAILED");
    return typed_ok && any_ok ? 0 : 1;
}
