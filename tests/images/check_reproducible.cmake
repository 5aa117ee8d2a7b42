# Builds the real UEFI images, their debug companions, firmware files and the volumes a second
# time, in a fresh build tree at another path, and compares them byte for byte with this build's.
# Time stamps, build paths or an unstable order in the output would all show up here.
#
# cmake -D SOURCE_DIR=... -D REFERENCE_DIR=<build>/firmware -D SCRATCH_DIR=... -D GENERATOR=...
#       -D MAKE_PROGRAM=... -D C_COMPILER=... -D CXX_COMPILER=... -D MAKE_FIRMWARE_FILES=...
#       -D ARCHITECTURES=A,B
#       -P check_reproducible.cmake

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${SCRATCH_DIR})
run("Configuring the second build"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR} -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_C_COMPILER=${C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DFIRMWARE_IMAGES=ON
  -DBOARDSIM_MAKE_FIRMWARE_FILES=${MAKE_FIRMWARE_FILES})
run("Building the images again" ${CMAKE_COMMAND} --build ${SCRATCH_DIR} --target firmware_images --parallel 2)

string(REPLACE "," ";" ARCHITECTURES "${ARCHITECTURES}")
set(patterns)
foreach(architecture IN LISTS ARCHITECTURES)
  list(APPEND patterns ${architecture}/*.efi ${architecture}/*.debug ${architecture}/*.ffs ${architecture}/*.fv)
endforeach()
set(reference_patterns ${patterns})
set(second_patterns ${patterns})
list(TRANSFORM reference_patterns PREPEND ${REFERENCE_DIR}/)
list(TRANSFORM second_patterns PREPEND ${SCRATCH_DIR}/firmware/)
file(GLOB reference RELATIVE ${REFERENCE_DIR} LIST_DIRECTORIES false ${reference_patterns})
file(GLOB second RELATIVE ${SCRATCH_DIR}/firmware LIST_DIRECTORIES false ${second_patterns})
list(SORT reference)
list(SORT second)
if(NOT reference)
  message(FATAL_ERROR "No images in ${REFERENCE_DIR}")
endif()
if(NOT reference STREQUAL second)
  message(FATAL_ERROR "The two builds made different images:\n  ${reference}\n  ${second}")
endif()

set(differing)
foreach(image IN LISTS reference)
  file(SHA256 ${REFERENCE_DIR}/${image} first_hash)
  file(SHA256 ${SCRATCH_DIR}/firmware/${image} second_hash)
  if(NOT first_hash STREQUAL second_hash)
    list(APPEND differing ${image})
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "Not byte-identical in the second build: ${differing} (kept in ${SCRATCH_DIR})")
endif()
list(LENGTH reference count)
message(STATUS "${count} images, debug companions, firmware files and volumes byte-identical in a second build")
file(REMOVE_RECURSE ${SCRATCH_DIR})
