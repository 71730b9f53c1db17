# SPDX-License-Identifier: Apache-2.0 OR MIT
# cmake -DLIBS=<.so files> -DNM=... -DREADELF=... -DMAJOR=... -DENTRIES_HEADER=<tamok/sign_entries.h> -P exports.cmake
# cmake -DLIBS=<.dll files> -DOBJDUMP=... -DCXXFILT=... -DENTRIES_HEADER=<tamok/sign_entries.h> -P exports.cmake (Windows)
#
# Each shared library has the SONAME lib<name>.so.MAJOR and exports exactly
# the public names: every exported name must match the allowed patterns of
# its library (no internal kernel may leak), and the names a caller needs
# must be there (a missing TAMOK_SIGN_API marker fails here). The sets'
# libraries must import the generator's lock from libtamok_common.
#
# The DLLs of a Windows build are held to the same lists: their export
# tables (objdump -p, demangled by c++filt) instead of the dynamic symbol
# tables, and no SONAME (a DLL is found by its file name, libtamok_sign_b.dll).
cmake_minimum_required(VERSION 3.25)

# size_t and uint64_t are unsigned long on 64-bit ELF, unsigned long long on
# 64-bit Windows.
set(u64 "unsigned long( long)?")

# Names of the generator and the hashes, and the C++ layer's out-of-line part.
set(common_allowed
  "drng_algorithm" "init_random_number" "get_random_number"
  "pseudoXOF" "sm3hash" "pseudohash" "tamok_sign_version"
  "tamok::detail::os_random\\(unsigned char\\*, ${u64}\\)"
  "tamok::detail::wipe\\(void\\*, ${u64}\\)"
  # Internal, but the shared libraries of every set must take its one lock.
  "tamok::draw_global_random\\(unsigned char\\*, ${u64}\\)")
set(common_required ${common_allowed})

# Every entry of a set, from the one list of them.
file(READ "${ENTRIES_HEADER}" _entries_text)
string(REGEX MATCHALL "X\\([^,()]+, [a-z_0-9]+," _entries "${_entries_text}")
set(entries)
foreach(e IN LISTS _entries)
  string(REGEX REPLACE "^X\\([^,]+, ([a-z_0-9]+),$" "\\1" e "${e}")
  list(APPEND entries "${e}")
endforeach()
list(LENGTH entries _n)
if(_n LESS 20)
  message(FATAL_ERROR "found only ${_n} entries in ${ENTRIES_HEADER}: ${entries}")
endif()
set(counters num_rounds num_rejects_w num_rejects_y num_rejects_ct0 num_rejects_hint max_hint_weight)

function(check lib)
  get_filename_component(file "${lib}" NAME)
  if(NOT file MATCHES "^libtamok_(common|sign|sign_([abc])(_counting)?)\\.(so|dll)")
    message(FATAL_ERROR "unexpected library ${lib}")
  endif()
  set(set "${CMAKE_MATCH_2}")
  set(counting "${CMAKE_MATCH_3}")
  set(all_sets FALSE)
  if(CMAKE_MATCH_1 STREQUAL "sign")
    set(all_sets TRUE)
  endif()
  string(REGEX REPLACE "\\.(so|dll).*" "" base "${file}")
  set(pe FALSE)
  if(file MATCHES "\\.dll$")
    set(pe TRUE)
  endif()

  if(NOT pe)
    execute_process(COMMAND ${READELF} -d "${lib}" OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT dyn MATCHES "SONAME[^\n]*\\[${base}\\.so\\.${MAJOR}\\]")
      message(FATAL_ERROR "${file}: SONAME is not ${base}.so.${MAJOR}:\n${dyn}")
    endif()
  endif()

  if(all_sets)
    # Every set by prefix and namespace, the run-time choice; no unprefixed
    # C names (they would be three definitions of each).
    set(allowed "tamok_[abc]_[a-z_0-9]+" "tamok::set_[abc]::sig_[a-z_0-9]+\\(.*\\)" "tamok_scheme_[a-z_0-9]+"
                "pseudoXOF" "sm3hash" "pseudohash")
    set(required)
    foreach(e by_name at name pk_bytes sk_bytes sig_bytes seed_bytes rnd_bytes keygen_from_seed sign_with_rnd verify
              keygen sign public_key_from_secret prepare_pk verify_prepared free_prepared_pk prepare_sk
              sign_prepared free_prepared_sk sign_init verify_init stream_update sign_final verify_final)
      list(APPEND required "tamok_scheme_${e}")
    endforeach()
    foreach(s a b c)
      foreach(e IN LISTS entries)
        list(APPEND required "tamok_${s}_${e}" "tamok::set_${s}::sig_${e}\\(.*\\)")
      endforeach()
    endforeach()
  elseif(set STREQUAL "")
    set(allowed ${common_allowed})
    set(required ${common_required})
  else()
    set(ns "tamok::set_${set}::")
    if(counting)
      string(APPEND ns "counting::")
    endif()
    # The plain and prefixed C names, the namespaced functions; the hashes
    # (a private copy of the stateless code, see cmake/TamokShared.cmake).
    set(allowed "sig_[a-z_0-9]+" "tamok_${set}_[a-z_0-9]+" "${ns}sig_[a-z_0-9]+\\(.*\\)"
                "pseudoXOF" "sm3hash" "pseudohash")
    set(required)
    foreach(e IN LISTS entries)
      list(APPEND required "sig_${e}" "tamok_${set}_${e}" "${ns}sig_${e}\\(.*\\)")
    endforeach()
    if(counting)
      list(APPEND allowed ${counters})
      foreach(c IN LISTS counters)
        list(APPEND allowed "${ns}${c}")
        list(APPEND required "${c}" "${ns}${c}")
      endforeach()
    endif()
  endif()

  if(pe)
    pe_tables("${lib}" out imports)
  else()
    execute_process(COMMAND ${NM} -D -C --defined-only "${lib}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${NM} failed on ${lib}")
    endif()
  endif()
  string(REPLACE ";" "\\;" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(names)
  set(bad)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    list(APPEND names "${name}")
    set(ok FALSE)
    foreach(pattern IN LISTS allowed)
      if(name MATCHES "^${pattern}$")
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      list(APPEND bad "${name}")
    endif()
  endforeach()
  if(bad)
    list(JOIN bad "\n  " bad)
    message(SEND_ERROR "${file} exports names that are not public:\n  ${bad}")
  endif()
  foreach(pattern IN LISTS required)
    set(found FALSE)
    foreach(name IN LISTS names)
      if(name MATCHES "^${pattern}$")
        set(found TRUE)
        break()
      endif()
    endforeach()
    if(NOT found)
      message(SEND_ERROR "${file} does not export ${pattern}")
    endif()
  endforeach()
  # A set's library takes the generator's lock from libtamok_common, not
  # from a private copy (which would not be exported, so look at what it imports).
  if(NOT set STREQUAL "" OR all_sets)
    if(NOT pe)
      execute_process(COMMAND ${NM} -D -C --undefined-only "${lib}" OUTPUT_VARIABLE imports)
    endif()
    if(NOT imports MATCHES "U tamok::draw_global_random\\(")
      message(SEND_ERROR "${file} does not take tamok::draw_global_random from libtamok_common")
    endif()
  endif()
  list(LENGTH names n)
  if(pe)
    message(STATUS "${file}: ${n} exported names, all public")
  else()
    message(STATUS "${file}: SONAME ${base}.so.${MAJOR}, ${n} exported names, all public")
  endif()
endfunction()

# pe_tables(<dll> <exports var> <imports var>): the DLL's exported names as
# lines "0 T <name>" and the names it imports from libtamok_common.dll as
# "U <name>", demangled: the forms nm prints, so that check() reads both alike.
function(pe_tables lib exports_var imports_var)
  execute_process(COMMAND ${OBJDUMP} -p "${lib}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${lib}")
  endif()
  string(REPLACE ";" "\\;" dump "${dump}")
  string(REPLACE "\n" ";" lines "${dump}")
  set(section "")
  set(exports "")
  set(imports "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(section exports)
    elseif(line MATCHES "^[ \t]*DLL Name: (.*)$")
      set(section "import:${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*$" AND section STREQUAL "exports")
      set(section "")
    elseif(section STREQUAL "exports" AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      string(APPEND exports "${CMAKE_MATCH_1}\n")
    elseif(section STREQUAL "import:libtamok_common.dll" AND line MATCHES "^[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+(.+)$")
      string(APPEND imports "${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  get_filename_component(name "${lib}" NAME)
  foreach(kind exports imports)
    set(tmp "${CMAKE_CURRENT_BINARY_DIR}/${name}.${kind}")
    file(WRITE "${tmp}" "${${kind}}")
    execute_process(COMMAND ${CXXFILT} INPUT_FILE "${tmp}" OUTPUT_VARIABLE plain RESULT_VARIABLE rc)
    file(REMOVE "${tmp}")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${CXXFILT} failed")
    endif()
    if(kind STREQUAL "exports")
      string(REGEX REPLACE "([^\n]+)" "0 T \\1" plain "${plain}")
    else()
      string(REGEX REPLACE "([^\n]+)" "U \\1" plain "${plain}")
    endif()
    set(${kind}_var_value "${plain}")
  endforeach()
  set(${exports_var} "${exports_var_value}" PARENT_SCOPE)
  set(${imports_var} "${imports_var_value}" PARENT_SCOPE)
endfunction()

foreach(lib IN LISTS LIBS)
  check("${lib}")
endforeach()
