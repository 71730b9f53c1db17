# SPDX-License-Identifier: Apache-2.0 OR MIT
# What the layers above stand on: the CPU decision, wiping, the constant-time
# marks, the shared AVX2 and AVX-512 helpers, the operating system's randomness
# and its fork handlers.
set(TAMOK_PLATFORM_SOURCES
  platform/cpu.cpp
  platform/fork.cpp
  platform/os_random.cpp
)
