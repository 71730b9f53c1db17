# SPDX-License-Identifier: Apache-2.0 OR MIT
# Installation: headers, static and shared libraries, a CMake package and
# pkg-config files.
#
#   CMake (find_package(TamokSign))       pkg-config
#   TamokSign::sign_X                     tamok-sign-X                 static
#   TamokSign::sign_X_counting            tamok-sign-X-counting        static, signing statistics
#   TamokSign::sign_X_shared              tamok-sign-X-shared          shared
#   TamokSign::sign_X_counting_shared     tamok-sign-X-counting-shared shared, signing statistics
#   TamokSign::sign                       tamok-sign                   static, all sets, <tamok/sign_any.h>
#   TamokSign::sign_shared                tamok-sign-shared            shared, all sets, <tamok/sign_any.h>
#
# X is a, b or c; the targets of several sets may be linked into one program.
# Every target requires C++20 of a C++ consumer (<tamok/sign.hpp> needs it).
include(CMakePackageConfigHelpers)

set(_tamok_install_targets tamok_common tamok_sign)
foreach(s IN LISTS TAMOK_SETS)
  list(APPEND _tamok_install_targets tamok_set_${s} tamok_sign_${s} tamok_sign_${s}_counting)
endforeach()
if(TAMOK_BUILD_SHARED)
  list(APPEND _tamok_install_targets tamok_common_shared tamok_sign_shared)
  foreach(s IN LISTS TAMOK_SETS)
    list(APPEND _tamok_install_targets tamok_sign_${s}_shared tamok_sign_${s}_counting_shared)
  endforeach()
endif()

foreach(t IN LISTS _tamok_install_targets)
  string(REGEX REPLACE "^tamok_" "" _export "${t}")
  set_target_properties(${t} PROPERTIES EXPORT_NAME "${_export}")
  # The public C++ headers use std::span and concepts: a consumer that links
  # any target compiles with C++20 at least, whatever it sets itself.
  target_compile_features(${t} INTERFACE cxx_std_20)
endforeach()

# Components, for the packages (cmake/TamokPackage.cmake): Runtime the shared
# libraries, Development everything a program is built with.
install(TARGETS ${_tamok_install_targets} EXPORT TamokSignTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime  # Windows: the DLLs
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/tamok/sign.h include/tamok/sign_stats.h include/tamok/sign.hpp
              include/tamok/sign_sets.hpp include/tamok/sign_any.h include/tamok/export.h
              include/tamok/sign_entries.h
              ${PROJECT_BINARY_DIR}/include/tamok/version.h
              ${PROJECT_BINARY_DIR}/include/tamok/sign_a.h ${PROJECT_BINARY_DIR}/include/tamok/sign_b.h
              ${PROJECT_BINARY_DIR}/include/tamok/sign_c.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tamok COMPONENT Development)

set(_tamok_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TamokSign)
install(EXPORT TamokSignTargets NAMESPACE TamokSign:: DESTINATION ${_tamok_cmake_dir} COMPONENT Development)
configure_package_config_file(cmake/TamokSignConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfig.cmake INSTALL_DESTINATION ${_tamok_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfigVersion.cmake
        DESTINATION ${_tamok_cmake_dir} COMPONENT Development)

# The .pc files locate the prefix from their own folder, so an installed tree
# can be moved (or installed with cmake --install --prefix) and still work.
file(RELATIVE_PATH TAMOK_PC_PREFIX_REL "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" TAMOK_PC_PREFIX_REL "${TAMOK_PC_PREFIX_REL}")

# The static variants name their archives by path: with the shared libraries
# in the same folder, -ltamok_sign_b would link the shared one. The set-
# independent part is a package of its own that every set requires, so that
# pkg-config puts it after all the sets of one link line (tamok-sign-a
# tamok-sign-c). The static libraries are C++ code: C programs also need the
# C++ runtime, which the shared ones bring along.
function(tamok_pc_archive out name)
  set(${out} "\${libdir}/${CMAKE_STATIC_LIBRARY_PREFIX}${name}${CMAKE_STATIC_LIBRARY_SUFFIX}" PARENT_SCOPE)
endfunction()

function(tamok_pc name description requires libs)
  # <tamok/export.h>: a static link takes the names without DLL import marks.
  set(TAMOK_PC_CFLAGS "")
  if(NOT name MATCHES "-shared$")
    set(TAMOK_PC_CFLAGS " -DTAMOK_SIGN_STATIC")
  endif()
  set(TAMOK_PC_NAME "${name}")
  set(TAMOK_PC_DESCRIPTION "${description}")
  set(TAMOK_PC_REQUIRES "${requires}")
  set(TAMOK_PC_LIBS "${libs}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tamok-sign.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT Development)
endfunction()

set(_tamok_pc_kinds static)
if(TAMOK_BUILD_SHARED)
  list(APPEND _tamok_pc_kinds shared)
endif()
foreach(kind IN LISTS _tamok_pc_kinds)
  if(kind STREQUAL "static")
    set(_k "")
    tamok_pc_archive(_libs tamok_common)
    string(APPEND _libs " -lstdc++")
    if(WIN32)
      string(APPEND _libs " -lbcrypt")
    endif()
  else()
    set(_k "-shared")
    set(_libs "-ltamok_common")
  endif()
  tamok_pc(tamok-sign-common${_k} "TAMOK-SIGN generator and hashes, shared by all sets (${kind})" "" "${_libs}")
  if(kind STREQUAL "static")
    tamok_pc_archive(_libs tamok_sign)
  else()
    set(_libs "-ltamok_sign")
  endif()
  tamok_pc(tamok-sign${_k} "TAMOK-SIGN signatures, all parameter sets, chosen at run time (${kind})"
           "tamok-sign-common${_k}" "${_libs}")
  foreach(s IN LISTS TAMOK_SETS)
    string(TOUPPER "${s}" S)
    foreach(variant "" "_counting")
      string(REPLACE "_" "-" _v "${variant}")
      set(_desc "TAMOK-SIGN signatures, parameter set ${S}")
      if(variant)
        string(APPEND _desc ", with signing statistics")
      endif()
      if(kind STREQUAL "static")
        tamok_pc_archive(_sign tamok_sign_${s}${variant})
        tamok_pc_archive(_set tamok_set_${s})
        set(_libs "${_sign} ${_set}")
      else()
        set(_libs "-ltamok_sign_${s}${variant}")
      endif()
      tamok_pc(tamok-sign-${s}${_v}${_k} "${_desc} (${kind})" "tamok-sign-common${_k}" "${_libs}")
    endforeach()
  endforeach()
endforeach()

# Manual pages: tamok-sign(3) with the development files, tamok-sign(1) and
# the bash completion with the tool. Compressed where gzip is found (-n: no
# name or time stamp, so that the files depend on their text only).
find_program(TAMOK_GZIP gzip)
set(_tamok_man_pages man/tamok-sign.3)
if(TAMOK_BUILD_TOOL)
  list(APPEND _tamok_man_pages man/tamok-sign.1)
endif()
set(_tamok_man_outputs)
foreach(page IN LISTS _tamok_man_pages)
  get_filename_component(_name "${page}" NAME)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" _section "${page}")
  set(_component Development)
  if(_section STREQUAL "1")
    set(_component Tool)
  endif()
  if(TAMOK_GZIP)
    set(_out ${PROJECT_BINARY_DIR}/man/${_name}.gz)
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${_name}
      COMMAND ${TAMOK_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${_name}
      DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
    list(APPEND _tamok_man_outputs ${_out})
  else()
    set(_out ${PROJECT_SOURCE_DIR}/${page})
  endif()
  install(FILES ${_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section} COMPONENT ${_component})
endforeach()
if(_tamok_man_outputs)
  add_custom_target(tamok_man ALL DEPENDS ${_tamok_man_outputs})
endif()
if(TAMOK_BUILD_TOOL)
  install(FILES cli/completion/tamok-sign DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          COMPONENT Tool)
endif()
