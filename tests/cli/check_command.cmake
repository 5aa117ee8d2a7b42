# Runs the command given after "--" and fails unless it exits with EXIT (0 when not given), and
# its output, standard output and error together, matches MATCH and does not match NO_MATCH
# (either may be empty). CTest's own output checks ignore the exit status; this checks both.
#
#   cmake -DEXIT=2 -DMATCH=regex -DNO_MATCH=regex -P check_command.cmake -- program args...
set(command)
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")  # one argument, even with a ";"
    list(APPEND command "${argument}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "no command after --")
endif()
if(NOT DEFINED EXIT)
  set(EXIT 0)
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}")
endif()
if(NOT "${MATCH}" STREQUAL "" AND NOT output MATCHES "${MATCH}")
  message(FATAL_ERROR "the output does not match: ${MATCH}")
endif()
if(NOT "${NO_MATCH}" STREQUAL "" AND output MATCHES "${NO_MATCH}")
  message(FATAL_ERROR "the output matches what it must not: ${NO_MATCH}")
endif()
