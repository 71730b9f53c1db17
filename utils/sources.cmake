# Hashing and the random generator: set-independent.
set(TAMOK_UTILS_SOURCES
  utils/auxfunc.cpp
  utils/cpu.cpp
  utils/drng.cpp
  utils/os_random.cpp
  utils/version.cpp
)
