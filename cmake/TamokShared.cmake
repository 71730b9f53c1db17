# SPDX-License-Identifier: Apache-2.0 OR MIT
# Shared libraries beside the static ones, linked from the same objects.
#
#   libtamok_common.so.MAJOR      the generator (drng_algorithm and its lock)
#                                 and the hashes, with their C names
#   libtamok_sign_X.so.MAJOR      set X: the scheme, its kernels and a private
#   libtamok_sign_X_counting.so   copy of the set-independent kernels
#   libtamok_sign.so.MAJOR        all three sets and <tamok/sign_any.h>, with
#                                 the same private copy
#
# The generator state is one object per process: only libtamok_common.so
# defines drng_algorithm and the lock of the library's draws from it
# (tamok::draw_global_random, exported for this reason), and every set's
# library refers to those (it is linked without the objects of rng/). A
# program using sets A and C shared
# therefore seeds one generator for both (tests/install checks it). The
# stateless set-independent code (hashing, the transforms, packing) is
# copied into each set's library instead, hidden, so that libtamok_common.so
# exports nothing but the public names; the three hash functions' C names
# are therefore defined by every set's library too, which is harmless:
# whichever definition a call binds to computes the same.
#
# SONAME carries the major version; only TAMOK_SIGN_API names are exported
# (cmake/TamokOptions.cmake builds every library object with hidden
# visibility), and -z defs makes any symbol a library needs but does not
# get from its dependencies a link error. They are bound at load time
# (-z now, -z relro; see cmake/TamokOptions.cmake).

set(_tamok_shared_link_options LINKER:--as-needed ${TAMOK_BIND_NOW_LINK_OPTIONS})
# Sanitizer builds leave the runtime's symbols to the executable. A Windows
# DLL is always linked with every symbol resolved, and its linker has no -z.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT WIN32)
  list(APPEND _tamok_shared_link_options LINKER:-z,defs)
endif()

# Installed under /usr (the Debian packages), the loader finds every library
# in the system's folder, which must not be a run path.
set(_tamok_origin_rpath "$ORIGIN")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_tamok_origin_rpath "")
endif()

function(tamok_shared_library target output_name)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINKER_LANGUAGE CXX)
  target_link_options(${target} PRIVATE ${_tamok_shared_link_options})
  target_compile_definitions(${target} PRIVATE TAMOK_SIGN_BUILDING)
  tamok_target_setup(${target})
endfunction()

add_library(tamok_common_shared SHARED $<TARGET_OBJECTS:tamok_common_stateless> $<TARGET_OBJECTS:tamok_common_once>)
tamok_shared_library(tamok_common_shared tamok_common)
if(WIN32)
  target_link_libraries(tamok_common_shared PRIVATE bcrypt)
endif()
add_library(TamokSign::common_shared ALIAS tamok_common_shared)

# The set-independent objects a set's library copies: the stateless part of
# the common code (CMakeLists.txt: TAMOK_COMMON_STATELESS_SOURCES). The
# generator's state and lock, the C++ layer's out-of-line part and the
# version (tamok_common_once) exist once, in libtamok_common.
set(_tamok_stateless_common $<TARGET_OBJECTS:tamok_common_stateless>)

foreach(s IN LISTS TAMOK_SETS)
  foreach(variant "" "_counting")
    set(static tamok_sign_${s}${variant})
    add_library(${static}_shared SHARED
      $<TARGET_OBJECTS:tamok_scheme_${s}${variant}> $<TARGET_OBJECTS:tamok_c_names_${s}${variant}>
      $<TARGET_OBJECTS:tamok_set_${s}> ${_tamok_stateless_common})
    tamok_shared_library(${static}_shared ${static})
    target_link_libraries(${static}_shared PUBLIC tamok_common_shared)
    # Installed, it finds libtamok_common beside itself, wherever the prefix is.
    set_target_properties(${static}_shared PROPERTIES INSTALL_RPATH "${_tamok_origin_rpath}")
    add_library(TamokSign::sign_${s}${variant}_shared ALIAS ${static}_shared)
  endforeach()
endforeach()

add_library(tamok_sign_shared SHARED ${TAMOK_API_ANY_SOURCES} ${TAMOK_ALL_SETS_OBJECTS} ${_tamok_stateless_common})
tamok_shared_library(tamok_sign_shared tamok_sign)
set_target_properties(tamok_sign_shared PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON INSTALL_RPATH "${_tamok_origin_rpath}")
target_link_libraries(tamok_sign_shared PUBLIC tamok_common_shared)
add_library(TamokSign::sign_shared ALIAS tamok_sign_shared)
