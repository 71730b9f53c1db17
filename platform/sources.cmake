# SPDX-License-Identifier: Apache-2.0 OR MIT
# What the layers above stand on: the CPU decision, wiping, the constant-time
# marks, the shared AVX2 and AVX-512 helpers, the diagnostics.
set(TAMOK_PLATFORM_SOURCES
  platform/cpu.cpp
)
# The operating system's randomness, the C++ layer's wipe and the fork
# handlers of the generator: out of line once, in the common library
# (cmake/TamokShared.cmake).
set(TAMOK_PLATFORM_ONCE_SOURCES
  platform/fork.cpp
  platform/os_random.cpp
)
