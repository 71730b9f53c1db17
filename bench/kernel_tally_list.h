// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernels the tally counts, one line each: KIND, then the linker name of
// one backend's kernel. bench/scheme.cmake reads this file (only its TAMOK_TALLY lines) and links the
// scheme benchmark with -Wl,--wrap=NAME for every line, so that the backend
// tables' references to these kernels reach the counting wrappers of
// kernel_tally.cpp. A new backend adds its kernels here, under
// TAMOK_TALLY_<ISA> lines of their own.
TAMOK_TALLY(ntt, _ZN5tamok8portable10poly_ntt32EPNS_4polyEiiPKi)
TAMOK_TALLY(invntt, _ZN5tamok8portable13poly_invntt32EPNS_4polyEiiiPKi)
TAMOK_TALLY(basemul, _ZN5tamok8portable14poly_basemul32EPNS_4polyEPKS1_S4_ii)
TAMOK_TALLY(add, _ZN5tamok8portable10poly_add32EPNS_4polyEPKS1_S4_i)
TAMOK_TALLY(sub, _ZN5tamok8portable10poly_sub32EPNS_4polyEPKS1_S4_i)
TAMOK_TALLY(final_reduce, _ZN5tamok8portable31poly_conditional_final_reduce32EPNS_4polyEi)
TAMOK_TALLY(twist, _ZN5tamok8portable12poly_twist32EPNS_4polyEPKiii)
TAMOK_TALLY(mul_acc, _ZN5tamok8portable14poly_mul_acc32EPNS_4polyEPKS1_S4_ii)
TAMOK_TALLY(crt, _ZN5tamok8portable8poly_crtEPNS_4polyEPKS1_S4_)
TAMOK_TALLY(compress, _ZN5tamok6detail21sm3_compress_portableEPjPKhm)
TAMOK_TALLY(ternary_rows, _ZN5tamok14ternary_detail17mul_rows_portableEPiRKNS_15ternary_supportEPKi)
TAMOK_TALLY_AVX2(ntt, _ZN5tamok4avx210poly_ntt32EPNS_4polyEiiPKi)
TAMOK_TALLY_AVX2(invntt, _ZN5tamok4avx213poly_invntt32EPNS_4polyEiiiPKi)
TAMOK_TALLY_AVX2(basemul, _ZN5tamok4avx214poly_basemul32EPNS_4polyEPKS1_S4_ii)
TAMOK_TALLY_AVX2(add, _ZN5tamok4avx210poly_add32EPNS_4polyEPKS1_S4_i)
TAMOK_TALLY_AVX2(sub, _ZN5tamok4avx210poly_sub32EPNS_4polyEPKS1_S4_i)
TAMOK_TALLY_AVX2(final_reduce, _ZN5tamok4avx231poly_conditional_final_reduce32EPNS_4polyEi)
TAMOK_TALLY_AVX2(twist, _ZN5tamok4avx212poly_twist32EPNS_4polyEPKiii)
TAMOK_TALLY_AVX2(mul_acc, _ZN5tamok4avx214poly_mul_acc32EPNS_4polyEPKS1_S4_ii)
TAMOK_TALLY_AVX2(crt, _ZN5tamok4avx28poly_crtEPNS_4polyEPKS1_S4_)
TAMOK_TALLY_AVX2(compress, _ZN5tamok6detail19sm3_compress_x86_v3EPjPKhm)
TAMOK_TALLY_AVX2(compress_x8, _ZN5tamok3sm36detail16compress_x8_avx2EPA8_jPKPKhim)
TAMOK_TALLY_AVX2(ternary_rows, _ZN5tamok14ternary_detail13mul_rows_avx2EPiRKNS_15ternary_supportEPKi)
