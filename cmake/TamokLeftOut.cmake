# SPDX-License-Identifier: Apache-2.0 OR MIT
# What a missing tool left out of the installed files (TAMOK_NOT_INSTALLED,
# from cmake/TamokDependencies.cmake), said once more as the last line of
# the build and of the install: the configure's list scrolls away long
# before anyone looks for bin/tamok-sign. Included last, after every target
# and install rule.
if(NOT TAMOK_NOT_INSTALLED)
  return()
endif()
list(JOIN TAMOK_NOT_INSTALLED " and " _tamok_left_out)
set(_tamok_left_out "TAMOK-SIGN: not built and not installed: ${_tamok_left_out}")

# The install: the rules run in the order they were declared, the
# subfolders' among them (policy CMP0082), so this one comes last.
install(CODE "message(STATUS [==[${_tamok_left_out}]==])")

# The build: a target that depends on every other target of the default
# build, so that it runs last (the Makefile generators still print their
# "Built target" line after it).
function(_tamok_default_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
    get_target_property(type ${t} TYPE)
    if(NOT excluded AND NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(d IN LISTS subdirs)
    get_property(excluded DIRECTORY "${d}" PROPERTY EXCLUDE_FROM_ALL)
    if(NOT excluded)
      _tamok_default_targets("${d}" sub)
      list(APPEND found ${sub})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
_tamok_default_targets("${PROJECT_SOURCE_DIR}" _tamok_targets)
add_custom_target(tamok_left_out ALL COMMAND ${CMAKE_COMMAND} -E echo "${_tamok_left_out}"
                  COMMENT "What a missing tool left out:" VERBATIM)
if(_tamok_targets)
  add_dependencies(tamok_left_out ${_tamok_targets})
endif()
