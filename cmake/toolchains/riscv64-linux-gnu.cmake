# SPDX-License-Identifier: Apache-2.0 OR MIT
# Cross build for riscv64 Linux (Debian's g++-riscv64-linux-gnu), run under qemu-riscv64.
#   cmake -B build/cross-riscv64 --toolchain cmake/toolchains/riscv64-linux-gnu.cmake -DTAMOK_SIMD=OFF ...
# ./dev.sh cross riscv64 does that, the target packages included.
set(TAMOK_CROSS_TRIPLE riscv64-linux-gnu)
set(TAMOK_CROSS_MULTIARCH riscv64-linux-gnu)
set(TAMOK_CROSS_PROCESSOR riscv64)
set(TAMOK_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
