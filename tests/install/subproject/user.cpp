// SPDX-License-Identifier: Apache-2.0 OR MIT
// Set B through the C++ layer, from a library built as a subproject.
#include <array>
#include <cstdio>

#include <tamok/sign.hpp>

int main() {
    const std::array<uint8_t, 32> seed{1, 2, 3};  // test input only
    tamok::Generator gen(seed);
    const auto [pk, sk] = tamok::set_b::keygen(gen);
    const auto sig = tamok::set_b::sign(sk, tamok::as_bytes("sub"), gen);
    const bool ok = verify(pk, tamok::as_bytes("sub"), sig) && !verify(pk, tamok::as_bytes("sum"), sig);
    std::printf("subproject: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
