# Firmware code is compiled freestanding, the same way for host images (shared objects the
# emulator loads) as for real UEFI images: no exceptions, no RTTI, no C++ runtime, no libc.

add_library(firmware_options INTERFACE)
target_include_directories(firmware_options INTERFACE
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/lib/uefi_kit/include
  ${PROJECT_SOURCE_DIR}/lib/platform_support/include)
target_compile_options(firmware_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -ffreestanding -fno-builtin -fPIC -fvisibility=hidden -funwind-tables
  -fstack-protector-strong -mstack-protector-guard=global
  -Wall -Wextra ${BOARDSIM_WERROR} -Wno-unused-parameter)
# Unwind tables let the emulator end a halted boot by unwinding through firmware frames.
target_compile_definitions(firmware_options INTERFACE UEFI_HOST_IMAGE=1)

# firmware_library(NAME SOURCES...): a static library of firmware code in its host form.
function(firmware_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC firmware_options)
endfunction()

# firmware_driver(NAME SOURCES... LIBRARIES libs... [TEST_ONLY]): a driver image in its host
# form, a shared object with its own copy of every library and only the image interface
# exported. TEST_ONLY images serve the test suite and are never shipped.
function(firmware_driver name)
  cmake_parse_arguments(FW "TEST_ONLY" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} SHARED ${FW_SOURCES})
  target_link_libraries(${name} PRIVATE ${FW_LIBRARIES} uefi_kit_image uefi_kit firmware_options)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/images)
  target_link_options(${name} PRIVATE -nostdlib -Wl,--exclude-libs,ALL -Wl,-z,norelro
    -Wl,-z,defs -Wl,--allow-shlib-undefined)
  if(BOARDSIM_SANITIZE OR BOARDSIM_FUZZ)
    # The sanitizer runtime (and the fuzzer's coverage hooks) lives in the host program that loads the image.
    target_link_options(${name} PRIVATE -Wl,-z,undefs)
  endif()
  if(BOARDSIM_COVERAGE)
    # Each image gets its own coverage runtime, which takes the C library from the host
    # program, and the hook the emulator calls to write the counts before it resets them.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/coverage_dump.cpp)
    target_link_options(${name} PRIVATE -Wl,-z,undefs)
    target_link_libraries(${name} PRIVATE gcov)
  endif()
  if(FW_TEST_ONLY)
    set_property(GLOBAL APPEND PROPERTY BOARDSIM_TEST_IMAGES ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY BOARDSIM_IMAGES ${name})
    # The real-image build (firmware/) cross-builds every driver listed here from the
    # target's own sources and libraries.
    set_property(GLOBAL APPEND PROPERTY FIRMWARE_DRIVERS ${name})
  endif()
endfunction()
