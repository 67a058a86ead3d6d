# Fails when one key or label value (16 octets written as 0xNN, ...) is written in two headers.
#   cmake -DSOURCE_DIR=<project root> -P CheckUniqueKeys.cmake
# The first 16 octets of a line count (an explicit mask row writes its pattern first). Headers of the
# libraries are scanned; test sources and test-support headers are not. A header names
# another header's key by its constant, never by its octets.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckUniqueKeys: set SOURCE_DIR")
endif()

set(octet "0[xX][0-9a-fA-F][0-9a-fA-F]")
string(REPEAT "[ \t]*,[ \t]*${octet}" 15 rest)
set(key_regex "${octet}${rest}")

file(GLOB_RECURSE headers LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/checker/*.h ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/volumecore/*.h)
list(FILTER headers EXCLUDE REGEX "(^|/)(tests|testing)/")
list(SORT headers)

set(values)
set(count 0)
foreach(header IN LISTS headers)
  # One list item per source line: file(STRINGS) would join macro continuation lines.
  file(READ ${SOURCE_DIR}/${header} content)
  string(REGEX REPLACE "[\\;[]" " " content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  list(FILTER lines INCLUDE REGEX "${key_regex}")
  set(seen)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${key_regex}" keys "${line}")
    foreach(key IN LISTS keys)
      string(REGEX REPLACE "[ \t,]+" "." key "${key}")
      string(TOLOWER "${key}" key)
      string(REPLACE "0x" "" key "${key}")
      if(key IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${key})
      math(EXPR count "${count} + 1")
      string(MAKE_C_IDENTIFIER "k${key}" slot)
      if(DEFINED where_${slot})
        message(SEND_ERROR "${key} is written in ${where_${slot}} and in ${header}")
        set(failed TRUE)
      else()
        set(where_${slot} ${header})
      endif()
    endforeach()
  endforeach()
endforeach()

if(failed)
  message(FATAL_ERROR "a key or label value is written in more than one header")
endif()
message(STATUS "${count} key and label values, each in one header")
