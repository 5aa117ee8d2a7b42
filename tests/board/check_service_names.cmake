# The list of known service names (host/board/service_names.cpp) holds exactly the names the
# emulator's service call sites count calls under: a new service is then nameable in [fail] and
# --fail, and a name that went away is not offered.
# cmake -DROOT=<source root> -P check_service_names.cmake
file(GLOB_RECURSE sources "${ROOT}/host/*.cpp" "${ROOT}/host/*.h")
set(used "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "SERVICE_(ENTRY|KEY)\\(\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "SERVICE_(ENTRY|KEY)\\(\"[A-Za-z0-9_.]+\"" calls "${line}")
    foreach(call IN LISTS calls)
      string(REGEX REPLACE ".*\\(\"([^\"]+)\"" "\\1" name "${call}")
      list(APPEND used "${name}")
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES used)
list(SORT used)

file(STRINGS "${ROOT}/host/board/service_names.cpp" listed_lines REGEX "^    \"[A-Za-z0-9_.]+\",$")
set(listed "")
foreach(line IN LISTS listed_lines)
  string(REGEX REPLACE "^    \"([^\"]+)\",$" "\\1" name "${line}")
  list(APPEND listed "${name}")
endforeach()
list(SORT listed)

if(NOT used STREQUAL listed)
  set(missing ${used})
  list(REMOVE_ITEM missing ${listed})
  set(stale ${listed})
  list(REMOVE_ITEM stale ${used})
  message(FATAL_ERROR "host/board/service_names.cpp is out of step with the call sites: "
                      "missing [${missing}], no longer used [${stale}]")
endif()
list(LENGTH used count)
message(STATUS "${count} service names, all listed")
