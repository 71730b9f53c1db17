# Ring arithmetic. Common sources are compiled once; set sources once per set.
set(TAMOK_ARITH_COMMON_SOURCES
  arith/ntt.cpp
  arith/crt.cpp
  arith/polyops.cpp
)
set(TAMOK_ARITH_SET_SOURCES
  arith/ring_mul.cpp
  arith/ring_mul_hat.cpp
  arith/ring_ops.cpp
)
