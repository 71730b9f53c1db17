# SPDX-License-Identifier: Apache-2.0 OR MIT
# Cross build for i686 Linux (Debian's g++-i686-linux-gnu), run under qemu-i386.
#   cmake -B build/cross-i686 --toolchain cmake/toolchains/i686-linux-gnu.cmake -DTAMOK_SIMD=OFF ...
# ./dev.sh cross i686 does that, the target packages included.
set(TAMOK_CROSS_TRIPLE i686-linux-gnu)
set(TAMOK_CROSS_MULTIARCH i386-linux-gnu)
set(TAMOK_CROSS_PROCESSOR i686)
set(TAMOK_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
