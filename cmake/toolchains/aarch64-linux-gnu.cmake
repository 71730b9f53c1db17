# SPDX-License-Identifier: Apache-2.0 OR MIT
# Cross build for aarch64 Linux (Debian's g++-aarch64-linux-gnu), run under qemu-aarch64.
#   cmake -B build/cross-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake -DTAMOK_SIMD=OFF ...
# ./dev.sh cross aarch64 does that, the target packages included.
set(TAMOK_CROSS_TRIPLE aarch64-linux-gnu)
set(TAMOK_CROSS_MULTIARCH aarch64-linux-gnu)
set(TAMOK_CROSS_PROCESSOR aarch64)
set(TAMOK_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
