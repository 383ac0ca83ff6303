# Run after a split test executable is built: lists its functions and data rows
# (-datatags) and writes the ctest entries that run them, one per row (BY rows), per group
# of rows sharing the text before " / " (BY groups) or per function with all its rows
# (BY functions). A row or function added later gets its entry from the next build; a
# listing that fails stops the build.
#   -D EXE=... -D NAME=<ctest name> -D BY=rows|groups|functions -D OUT=<file> -D TIMEOUT=<s>
#   -D ENVIRONMENT=<"|"-list>
cmake_policy(SET CMP0057 NEW)
string(REPLACE "|" ";" ENVIRONMENT "${ENVIRONMENT}")
set(listing_env ${ENVIRONMENT})
list(FILTER listing_env EXCLUDE REGEX "^ASAN_OPTIONS=")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${listing_env} "ASAN_OPTIONS=detect_leaks=0" ${EXE} -datatags
                RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME}: listing the rows failed (${status}):\n${errors}")
endif()

if(listing MATCHES " __global__ ")
  message(FATAL_ERROR "${NAME}: rows of initTestCase_data() are not split; split by function instead")
endif()
if(listing MATCHES ";")
  message(FATAL_ERROR "${NAME}: a data tag holds a ';', which a ctest entry cannot pass on")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(entries "")
foreach(line IN LISTS lines)
  # "<Class> <function>[ <tag>]"; a tag may hold spaces, never the first two words.
  if(NOT line MATCHES "^([^ ]+) ([^ ]+)( (.+))?$")
    continue()
  endif()
  set(function "${CMAKE_MATCH_2}")
  set(tag "${CMAKE_MATCH_4}")
  if(tag STREQUAL "" OR BY STREQUAL "functions")
    set(entry "${function}")
    set(arg "${function}")
  else()
    set(group "${tag}")
    if(BY STREQUAL "groups" AND tag MATCHES "^(.+) / ")
      set(group "${CMAKE_MATCH_1}")
    endif()
    set(entry "${function}/${group}")
    set(arg "${function}:${tag}")
  endif()
  string(MD5 key "${entry}")
  if(NOT DEFINED args_${key})
    list(APPEND entries "${key}")
    set(name_${key} "${entry}")
  endif()
  if(NOT "[==[${arg}]==]" IN_LIST args_${key})
    list(APPEND args_${key} "[==[${arg}]==]")
  endif()
endforeach()
if(NOT entries)
  message(FATAL_ERROR "${NAME}: no test function listed by ${EXE}")
endif()

# QtTest's own limit on a function ends short of ctest's, so a row that hangs names itself.
math(EXPR function_ms "(${TIMEOUT} - 10) * 1000")
set(env ${ENVIRONMENT} "QTEST_FUNCTION_TIMEOUT=${function_ms}")
set(text "")
foreach(key IN LISTS entries)
  list(JOIN args_${key} " " joined)
  set(test "[==[${NAME}/${name_${key}}]==]")
  string(APPEND text "add_test(${test} [==[${EXE}]==] ${joined})\n")
  # A fresh build has no timings yet: the long entries are started first.
  string(APPEND text "set_tests_properties(${test} PROPERTIES TIMEOUT ${TIMEOUT} COST ${TIMEOUT} "
                     "ENVIRONMENT [==[${env}]==])\n")
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
