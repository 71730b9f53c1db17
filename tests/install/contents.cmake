# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DLIBS=<.a and .so files> -DNM=... -P contents.cmake
#
# What each library holds, by the names its objects define (exported or
# hidden): the parts that exist once per process (the generator and its
# lock, the operating system's randomness, the version) only in the common
# library; the stateless set-independent code in the common library and,
# as a private copy, in each set's shared library; a set's plain C names in
# that set's libraries and nowhere else. A library put together from the
# wrong objects (a file renamed or moved out of its room's list) fails here.
cmake_minimum_required(VERSION 3.25)

# Defined by the objects that exist once per process.
set(once "drng_algorithm" "tamok::draw_global_random\\(" "tamok::detail::os_random\\(" "tamok_sign_version")
# Defined by the stateless common objects (native/, hash/, arith/, encode/, platform/).
set(stateless "pseudoXOF" "pseudohash" "sm3hash" "tamok::native::active\\(\\)")

function(defined_names lib out)
  execute_process(COMMAND ${NM} -C --defined-only "${lib}" OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${lib}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect lib text want pattern)
  if(text MATCHES "\n[0-9a-f]+ [A-Za-z] ${pattern}")
    set(has TRUE)
  else()
    set(has FALSE)
  endif()
  if(want AND NOT has)
    message(SEND_ERROR "${lib} does not hold ${pattern}")
  elseif(NOT want AND has)
    message(SEND_ERROR "${lib} holds ${pattern}, which belongs elsewhere")
  endif()
endfunction()

foreach(lib IN LISTS LIBS)
  get_filename_component(file "${lib}" NAME)
  if(NOT file MATCHES "^libtamok_(common|sign|set_[abc]|sign_([abc])(_counting)?)\\.(a|so)")
    message(FATAL_ERROR "unexpected library ${lib}")
  endif()
  set(kind "${CMAKE_MATCH_1}")
  set(set "${CMAKE_MATCH_2}")
  set(shared FALSE)
  if(CMAKE_MATCH_4 STREQUAL "so")
    set(shared TRUE)
  endif()
  defined_names("${lib}" text)
  set(text "\n${text}\n")

  if(kind STREQUAL "common")
    set(want_once TRUE)
    set(want_stateless TRUE)
  elseif(kind MATCHES "^set_")
    set(want_once FALSE)
    set(want_stateless FALSE)
  else()
    set(want_once FALSE)
    # The shared libraries of the sets carry the private copy; the static
    # ones take it from libtamok_common.a.
    set(want_stateless ${shared})
  endif()
  foreach(p IN LISTS once)
    expect("${file}" "${text}" ${want_once} "${p}")
  endforeach()
  foreach(p IN LISTS stateless)
    expect("${file}" "${text}" ${want_stateless} "${p}")
  endforeach()

  # The plain C names: in a set's own libraries only.
  set(want_plain FALSE)
  if(NOT set STREQUAL "")
    set(want_plain TRUE)
  endif()
  expect("${file}" "${text}" ${want_plain} "sig_keygen_from_seed\n")
  # The prefixed names and the scheme: in a set's libraries and the library of all sets.
  foreach(s a b c)
    set(want FALSE)
    if(s STREQUAL set OR kind STREQUAL "sign")
      set(want TRUE)
    endif()
    expect("${file}" "${text}" ${want} "tamok_${s}_sign_with_rnd\n")
  endforeach()
  set(want_any FALSE)
  if(kind STREQUAL "sign")
    set(want_any TRUE)
  endif()
  expect("${file}" "${text}" ${want_any} "tamok_scheme_at\n")
  message(STATUS "${file}: holds what it should")
endforeach()
