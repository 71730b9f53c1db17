# SPDX-License-Identifier: Apache-2.0 OR MIT
# Cross build for s390x Linux (Debian's g++-s390x-linux-gnu), run under qemu-s390x.
#   cmake -B build/cross-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake -DTAMOK_SIMD=OFF ...
# ./dev.sh cross s390x does that, the target packages included.
set(TAMOK_CROSS_TRIPLE s390x-linux-gnu)
set(TAMOK_CROSS_MULTIARCH s390x-linux-gnu)
set(TAMOK_CROSS_PROCESSOR s390x)
set(TAMOK_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
