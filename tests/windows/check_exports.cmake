# Fails unless the DLL's export table names exactly ZQXFR and ZQSXFR.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table.*" table "${dump}")
# The table ends at the first empty line.
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
# Each entry is a line "[   n] NAME"; the brackets are taken off first (a
# CMake list keeps them together with the next element).
string(REGEX REPLACE "[[] *[0-9]+[]] " "export:" table "${table}")
string(REGEX MATCHALL "export:[A-Za-z_][A-Za-z0-9_@]*" names "${table}")
list(TRANSFORM names REPLACE "^export:" "")
list(SORT names)
if(NOT names STREQUAL "ZQSXFR;ZQXFR")
  message(FATAL_ERROR "exports of ${DLL}: ${names}")
endif()
message(STATUS "exports of ${DLL}: ${names}")
