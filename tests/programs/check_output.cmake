# SPDX-License-Identifier: Apache-2.0 OR MIT
# Runs one of the test programs and checks its complete standard output.
#
#   cmake -DKIND=primcheck|schemecheck -DPROGRAM=<exe> [options] -P check_output.cmake
#
# Options:
#   PROGRAM_ARGS=<args>  space-separated arguments for PROGRAM (the test
#                        programs take none; used by the checker's own tests)
#   INPUT=<file>         check this saved output instead of running PROGRAM
#                        (exit status and standard error are then not checked)
#   SAVE=<file>          write the captured standard output to <file>
#   EMULATOR=<a|b|...>  run PROGRAM through this command (a cross build's
#                        emulator, its words joined by '|')
#   SAME_AS=<file>       the output must also equal the contents of <file> byte for byte
#   SK_LEN, PK_LEN, SIG_LEN, OMEGA
#                        (schemecheck) the set's lengths and hint bound
#   MUTATE_LINE=<text>   test hook for the checker's own tests: the first line
#   MUTATE_TO=<text>     beginning with MUTATE_LINE is replaced by MUTATE_TO, or
#                        removed when MUTATE_TO is "<drop>"; MUTATE_APPEND=<text>
#                        appends a line. A mutated output must fail the check.
#
# A program passes when it exits with status 0, writes nothing to standard
# error, and its standard output is exactly the expected sequence of lines:
# nothing missing, nothing in between, nothing after.

cmake_minimum_required(VERSION 3.25)

# The reason goes out as a plain (unwrapped) message so that the checker's own
# tests can match it; the fatal error then sets the exit status.
function(fail msg)
  message("OUTPUT CHECK FAILED: ${msg}")
  message(FATAL_ERROR "output check failed")
endfunction()

if(NOT KIND STREQUAL "primcheck" AND NOT KIND STREQUAL "schemecheck")
  fail("KIND must be primcheck or schemecheck, got '${KIND}'")
endif()

# ---- Capture -----------------------------------------------------------------
if(DEFINED INPUT)
  if(NOT EXISTS "${INPUT}")
    fail("saved output ${INPUT} does not exist")
  endif()
  file(READ "${INPUT}" out)
else()
  if(NOT EXISTS "${PROGRAM}")
    fail("program ${PROGRAM} does not exist")
  endif()
  separate_arguments(args UNIX_COMMAND "${PROGRAM_ARGS}")
  set(emulator)
  if(DEFINED EMULATOR)
    string(REPLACE "|" ";" emulator "${EMULATOR}")
  endif()
  execute_process(COMMAND ${emulator} "${PROGRAM}" ${args}
                  OUTPUT_VARIABLE out
                  ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(DEFINED SAVE)
    file(WRITE "${SAVE}" "${out}")
  endif()
  if(NOT rc STREQUAL "0")
    fail("${PROGRAM} exited with '${rc}'\n--- stdout ---\n${out}\n--- stderr ---\n${err}")
  endif()
  if(NOT err STREQUAL "")
    fail("${PROGRAM} wrote to standard error:\n${err}")
  endif()
endif()

if(DEFINED SAME_AS)
  if(NOT EXISTS "${SAME_AS}")
    fail("reference output ${SAME_AS} does not exist")
  endif()
  file(READ "${SAME_AS}" reference)
  if(NOT out STREQUAL reference)
    fail("output differs from the earlier run saved in ${SAME_AS}")
  endif()
endif()

# ---- Split into lines ----------------------------------------------------------
# CMake lists are ';'-separated and treat brackets and backslashes specially;
# none of these characters belongs in the expected output, so reject them
# before splitting rather than let them distort the line count.
if(out MATCHES "[][;\\\\\r]")
  fail("output contains a character that no expected line contains:\n${out}")
endif()
if(out STREQUAL "")
  fail("empty output")
endif()
string(LENGTH "${out}" out_len)
math(EXPR last "${out_len} - 1")
string(SUBSTRING "${out}" ${last} 1 last_char)
if(NOT last_char STREQUAL "\n")
  fail("output does not end with a newline")
endif()
string(SUBSTRING "${out}" 0 ${last} body)
string(REPLACE "\n" ";" lines "${body}")

# Test hook: mutate the captured lines (see above).
if(DEFINED MUTATE_LINE)
  set(at -1)
  string(LENGTH "${MUTATE_LINE}" mlen)
  list(LENGTH lines count)
  set(idx 0)
  while(idx LESS count AND at LESS 0)
    list(GET lines ${idx} line)
    string(SUBSTRING "${line}" 0 ${mlen} head)
    if(head STREQUAL MUTATE_LINE)
      set(at ${idx})
    endif()
    math(EXPR idx "${idx} + 1")
  endwhile()
  if(at LESS 0)
    message(FATAL_ERROR "checker self-test: line '${MUTATE_LINE}' not in the output")
  endif()
  list(REMOVE_AT lines ${at})
  if(NOT MUTATE_TO STREQUAL "<drop>")
    list(INSERT lines ${at} "${MUTATE_TO}")
  endif()
endif()
if(DEFINED MUTATE_APPEND)
  list(APPEND lines "${MUTATE_APPEND}")
endif()

# ---- Expected lines ------------------------------------------------------------
# Each entry is either "=<exact text>" or "~<name>", a statistics line that is
# parsed below.
set(expected)
if(KIND STREQUAL "primcheck")
  foreach(t crt poly_mul32 ring_mul32 packing uniform w1 sampleInBall poly_reduce_pow2
            power2round pack_hint)
    list(APPEND expected "=${t} tests complete")
  endforeach()
  list(APPEND expected "=Success!")
else()
  foreach(v SK_LEN PK_LEN SIG_LEN OMEGA)
    if(NOT DEFINED ${v} OR NOT ${v} MATCHES "^[0-9]+$")
      fail("${v} must be given as a number")
    endif()
  endforeach()
  list(APPEND expected "=Positive test 0 complete")
  math(EXPR sig_bits "${SIG_LEN} * 8")
  math(EXPR pk_bits "${PK_LEN} * 8")
  set(i 0)
  while(i LESS sig_bits)
    list(APPEND expected "=Signature bit flip: ${i}")
    math(EXPR i "${i} + 1000")
  endwhile()
  set(i 0)
  while(i LESS pk_bits)
    list(APPEND expected "=Public key bit flip: ${i}")
    math(EXPR i "${i} + 1000")
  endwhile()
  list(APPEND expected "=Message bit flip: 0" "=Negative test 0 complete" "=Success!"
       "~max_hints" "~rej_hint" "~rej_w" "~rej_y" "~rej_ct0" "~rounds"
       "=sk len: ${SK_LEN}" "=pk len: ${PK_LEN}" "=sn len: ${SIG_LEN}")
endif()

# Statistics lines: text before the value, and the value's pattern.
set(stat_max_hints "max number of hints: ")
set(stat_rej_hint "number of rejections based on hints: ")
set(stat_rej_w "number of rejections based on w: ")
set(stat_rej_y "number of rejections based on y: ")
set(stat_rej_ct0 "number of rejections based on ct0: ")
set(stat_rounds "number of rounds: ")

# ---- Compare -------------------------------------------------------------------
list(LENGTH lines n_got)
list(LENGTH expected n_want)
set(n ${n_got})
if(n_want LESS n)
  set(n ${n_want})
endif()
set(idx 0)
while(idx LESS n)
  list(GET lines ${idx} got)
  list(GET expected ${idx} want)
  math(EXPR line_no "${idx} + 1")
  string(SUBSTRING "${want}" 0 1 kind)
  string(SUBSTRING "${want}" 1 -1 want)
  if(kind STREQUAL "=")
    if(NOT got STREQUAL want)
      fail("line ${line_no}: expected '${want}', got '${got}'")
    endif()
  else()
    set(prefix "${stat_${want}}")
    string(LENGTH "${prefix}" plen)
    string(SUBSTRING "${got}" 0 ${plen} got_prefix)
    if(NOT got_prefix STREQUAL prefix)
      fail("line ${line_no}: expected '${prefix}<value>', got '${got}'")
    endif()
    string(SUBSTRING "${got}" ${plen} -1 value)
    if(want STREQUAL "rounds")
      # Six decimals, as printed by %f.
      if(NOT value MATCHES "^([0-9]+)\\.([0-9][0-9][0-9][0-9][0-9][0-9])$")
        fail("line ${line_no}: rounds figure '${value}' is not a number with six decimals")
      endif()
      # The value times 10^6 as an integer (leading zeros stripped for math()).
      set(whole "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "^0+([0-9])" "\\1" frac "${CMAKE_MATCH_2}")
      math(EXPR micro "${whole} * 1000000 + ${frac}")
      set(rounds_micro ${micro})
    else()
      if(NOT value MATCHES "^-?(0|[1-9][0-9]*)$")
        fail("line ${line_no}: '${value}' is not an integer")
      endif()
      if(value LESS 0)
        fail("line ${line_no}: negative count ${value}")
      endif()
      set(${want} ${value})
    endif()
  endif()
  math(EXPR idx "${idx} + 1")
endwhile()
if(n_got GREATER n_want)
  list(GET lines ${n_want} extra)
  math(EXPR line_no "${n_want} + 1")
  fail("line ${line_no}: unexpected line after the last expected one: '${extra}'")
endif()
if(n_got LESS n_want)
  list(GET expected ${n_got} missing)
  string(SUBSTRING "${missing}" 1 -1 missing)
  fail("output ends after ${n_got} lines; next expected: '${missing}'")
endif()

# ---- Consistency of the statistics ---------------------------------------------
if(KIND STREQUAL "schemecheck")
  # 1001 signatures (1000 positive runs and the negative one) each take at least
  # one attempt, and the figure is the attempt total divided by 1000.
  if(rounds_micro LESS 1001000)
    fail("number of rounds below 1.001")
  endif()
  # Attempts: the figure times 1000, to the nearest integer.
  math(EXPR attempts "(${rounds_micro} + 500) / 1000")
  # Every attempt is accepted, rejected by exactly one check, or dropped.
  math(EXPR rejected "${rej_hint} + ${rej_w} + ${rej_y} + ${rej_ct0}")
  math(EXPR max_rejected "${attempts} - 1001")
  if(rejected GREATER max_rejected)
    fail("${rejected} rejections but only ${attempts} attempts for 1001 signatures")
  endif()
  # A hint rejection means some attempt's hint weight exceeded OMEGA.
  if(rej_hint GREATER 0 AND NOT max_hints GREATER OMEGA)
    fail("hint rejections counted but the largest hint weight ${max_hints} is at most ${OMEGA}")
  endif()
endif()

message(STATUS "output check passed: ${n_got} lines")
