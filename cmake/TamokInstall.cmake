# Installation: headers, static libraries, a CMake package and pkg-config files.
include(CMakePackageConfigHelpers)

set(_tamok_install_targets tamok_common)
foreach(s IN LISTS TAMOK_SETS)
  list(APPEND _tamok_install_targets tamok_set_${s} tamok_sign_${s} tamok_sign_${s}_counting)
endforeach()

foreach(t IN LISTS _tamok_install_targets)
  string(REGEX REPLACE "^tamok_" "" _export "${t}")
  set_target_properties(${t} PROPERTIES EXPORT_NAME "${_export}")
endforeach()

install(TARGETS ${_tamok_install_targets} EXPORT TamokSignTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/tamok/sign.h include/tamok/sign_stats.h include/tamok/sign.hpp
              include/tamok/sign_sets.hpp include/tamok/export.h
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

# pkg-config: tamok-sign-a, tamok-sign-a-counting, ... The libraries are static
# C++ code, so C programs also need the C++ runtime.
foreach(s IN LISTS TAMOK_SETS)
  foreach(variant "" "_counting")
    string(REPLACE "_" "-" _suffix "${variant}")
    set(TAMOK_PC_NAME "tamok-sign-${s}${_suffix}")
    set(TAMOK_PC_LIBS "-ltamok_sign_${s}${variant} -ltamok_set_${s} -ltamok_common")
    string(TOUPPER "${s}" TAMOK_PC_SET)
    if(variant STREQUAL "")
      set(TAMOK_PC_DESCRIPTION "TAMOK-SIGN signatures, parameter set ${TAMOK_PC_SET}")
    else()
      set(TAMOK_PC_DESCRIPTION "TAMOK-SIGN signatures, parameter set ${TAMOK_PC_SET}, with signing statistics")
    endif()
    configure_file(cmake/tamok-sign.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${TAMOK_PC_NAME}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${TAMOK_PC_NAME}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endforeach()
