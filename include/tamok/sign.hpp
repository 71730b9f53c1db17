// TAMOK-SIGN for C++: all three parameter sets in one program.
//
// <tamok/sign_sets.hpp> declares the C-style functions of every set in
// tamok::set_a, tamok::set_b and tamok::set_c (and their counting builds);
// the generator and the hashing functions are shared by all sets and
// declared in <tamok/sign.h>.
#pragma once

#include "tamok/sign_sets.hpp"
