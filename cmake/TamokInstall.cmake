# Installation: headers, static and shared libraries, a CMake package and
# pkg-config files.
#
#   CMake (find_package(TamokSign))       pkg-config
#   TamokSign::sign_X                     tamok-sign-X                 static
#   TamokSign::sign_X_counting            tamok-sign-X-counting        static, signing statistics
#   TamokSign::sign_X_shared              tamok-sign-X-shared          shared
#   TamokSign::sign_X_counting_shared     tamok-sign-X-counting-shared shared, signing statistics
#
# X is a, b or c; the targets of several sets may be linked into one program.
include(CMakePackageConfigHelpers)

set(_tamok_install_targets tamok_common)
foreach(s IN LISTS TAMOK_SETS)
  list(APPEND _tamok_install_targets tamok_set_${s} tamok_sign_${s} tamok_sign_${s}_counting)
endforeach()
if(TAMOK_BUILD_SHARED)
  list(APPEND _tamok_install_targets tamok_common_shared)
  foreach(s IN LISTS TAMOK_SETS)
    list(APPEND _tamok_install_targets tamok_sign_${s}_shared tamok_sign_${s}_counting_shared)
  endforeach()
endif()

foreach(t IN LISTS _tamok_install_targets)
  string(REGEX REPLACE "^tamok_" "" _export "${t}")
  set_target_properties(${t} PROPERTIES EXPORT_NAME "${_export}")
endforeach()

install(TARGETS ${_tamok_install_targets} EXPORT TamokSignTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/tamok/sign.h include/tamok/sign_stats.h include/tamok/sign.hpp
              include/tamok/sign_sets.hpp include/tamok/export.h
              ${PROJECT_BINARY_DIR}/include/tamok/version.h
              ${PROJECT_BINARY_DIR}/include/tamok/sign_a.h ${PROJECT_BINARY_DIR}/include/tamok/sign_b.h
              ${PROJECT_BINARY_DIR}/include/tamok/sign_c.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tamok)

set(_tamok_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TamokSign)
install(EXPORT TamokSignTargets NAMESPACE TamokSign:: DESTINATION ${_tamok_cmake_dir})
configure_package_config_file(cmake/TamokSignConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfig.cmake INSTALL_DESTINATION ${_tamok_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TamokSignConfigVersion.cmake
        DESTINATION ${_tamok_cmake_dir})

# The .pc files locate the prefix from their own folder, so an installed tree
# can be moved (or installed with cmake --install --prefix) and still work.
file(RELATIVE_PATH TAMOK_PC_PREFIX_REL "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" TAMOK_PC_PREFIX_REL "${TAMOK_PC_PREFIX_REL}")

# The static variants name their archives by path: with the shared libraries
# in the same folder, -ltamok_sign_b would link the shared one. They are C++
# code, so C programs also need the C++ runtime. The shared variants need the
# set's library and, for the generator, libtamok_common.
function(tamok_pc_archive out name)
  set(${out} "\${libdir}/${CMAKE_STATIC_LIBRARY_PREFIX}${name}${CMAKE_STATIC_LIBRARY_SUFFIX}" PARENT_SCOPE)
endfunction()
set(_tamok_pc_kinds static)
if(TAMOK_BUILD_SHARED)
  list(APPEND _tamok_pc_kinds shared)
endif()
tamok_pc_archive(_common_a tamok_common)
foreach(s IN LISTS TAMOK_SETS)
  string(TOUPPER "${s}" TAMOK_PC_SET)
  tamok_pc_archive(_set_a tamok_set_${s})
  foreach(variant "" "_counting")
    foreach(kind IN LISTS _tamok_pc_kinds)
      string(REPLACE "_" "-" _suffix "${variant}")
      set(TAMOK_PC_DESCRIPTION "TAMOK-SIGN signatures, parameter set ${TAMOK_PC_SET}")
      if(variant STREQUAL "_counting")
        string(APPEND TAMOK_PC_DESCRIPTION ", with signing statistics")
      endif()
      if(kind STREQUAL "static")
        set(TAMOK_PC_NAME "tamok-sign-${s}${_suffix}")
        tamok_pc_archive(_sign_a tamok_sign_${s}${variant})
        set(TAMOK_PC_LIBS "${_sign_a} ${_set_a} ${_common_a} -lstdc++")
        string(APPEND TAMOK_PC_DESCRIPTION " (static)")
      else()
        set(TAMOK_PC_NAME "tamok-sign-${s}${_suffix}-shared")
        set(TAMOK_PC_LIBS "-ltamok_sign_${s}${variant} -ltamok_common")
        string(APPEND TAMOK_PC_DESCRIPTION " (shared)")
      endif()
      configure_file(cmake/tamok-sign.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${TAMOK_PC_NAME}.pc @ONLY)
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${TAMOK_PC_NAME}.pc
              DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    endforeach()
  endforeach()
endforeach()
