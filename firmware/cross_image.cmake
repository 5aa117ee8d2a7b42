# Cross-building one driver image for a UEFI architecture with clang++ and lld-link, by custom
# commands: CMake's own support for Windows targets does not fit inside a Linux build.
#
# The sources, include directories and definitions come from the host targets themselves, so a
# driver registered with firmware_driver() needs nothing more to get its real images. Each
# library is compiled once per architecture into an archive, from which the linker takes only
# the members the image needs.
#
# Each driver's firmware file takes its GUID and dependency bytes from the object of its module
# file (firmware_files.cmake).
#
# ARCH is AARCH64 or X64 for the real board, or qemu/AARCH64 or qemu/X64 for the QEMU board
# ports: those are compiled with BOARD_PORT_QEMU_<ARCH> and kept in work/qemu/<ARCH>/. The
# images are made by the target named in FIRMWARE_IMAGE_TARGET (firmware_images by default).
#
# Every command makes the folder of its output first: Ninja does so by itself, Make does not.

set(FIRMWARE_WORK_DIR ${CMAKE_CURRENT_BINARY_DIR}/work)
set(FIRMWARE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FIRMWARE_DEBUG_COMPANION ${CMAKE_CURRENT_LIST_DIR}/debug_companion.py)
include(${CMAKE_CURRENT_LIST_DIR}/firmware_files.cmake)

set(FIRMWARE_TARGET_AARCH64 aarch64-unknown-windows)
set(FIRMWARE_TARGET_X64 x86_64-unknown-windows)
set(FIRMWARE_MACHINE_AARCH64 arm64)
set(FIRMWARE_MACHINE_X64 x64)

set(FIRMWARE_CROSS_FLAGS
  -std=c++20 -ffreestanding -fno-ms-compatibility
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  # Firmware leaves the floating-point and vector registers alone.
  -mgeneral-regs-only
  -Oz -ffunction-sections -fdata-sections
  # DWARF for the debug companion (the linker keeps it out of the image); it changes no byte of
  # the code. Source paths relative to the checkout, from a compilation folder of "."; functions
  # named as written, not by their Microsoft-mangled names, which debuggers cannot demangle.
  -gdwarf-4 -fdebug-compilation-dir=. -mllvm -dwarf-linkage-names=Abstract
  # Large frames are allocated without calls to a stack-probe helper firmware does not have.
  -fstack-protector-strong -mno-stack-arg-probe
  # Reproducible output: no time stamp in the objects, no build paths in the strings that
  # name source files.
  -mno-incremental-linker-compatible
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -Wall -Wextra ${BOARDSIM_WERROR} -Wno-unused-parameter)

# Base 0 with base relocations, so the firmware can load the image anywhere; sections at the
# linker's default 4 KiB alignment, so the firmware can map code read-only and data
# non-executable; file alignment of 32 bytes, as firmware images usually have, to keep the
# image small. /Brepro: no time stamp from the clock (debug_companion.py then makes it a hash of
# the contents).
set(FIRMWARE_LINK_FLAGS
  /nologo ${BOARDSIM_WERROR_LINK} /entry:_ModuleEntryPoint
  /nodefaultlib /opt:ref /opt:icf /base:0 /filealign:32 /Brepro)

# The processor of ARCH (X64 for qemu/X64) into OUT_CPU, the extra definitions of its board
# port into OUT_DEFINES.
function(firmware_cross_arch arch out_cpu out_defines)
  cmake_path(GET arch FILENAME cpu)
  set(defines)
  if(arch MATCHES "^qemu/")
    set(defines -DBOARD_PORT_QEMU_${cpu})
  endif()
  set(${out_cpu} ${cpu} PARENT_SCOPE)
  set(${out_defines} ${defines} PARENT_SCOPE)
endfunction()

# The target that makes the images being defined.
function(firmware_image_target out)
  if(FIRMWARE_IMAGE_TARGET)
    set(${out} ${FIRMWARE_IMAGE_TARGET} PARENT_SCOPE)
  else()
    set(${out} firmware_images PARENT_SCOPE)
  endif()
endfunction()

# Compiles the C++ sources of TARGET for ARCH; the object paths go to OUT.
function(firmware_cross_compile target arch out)
  firmware_cross_arch(${arch} cpu port_defines)
  firmware_image_target(owner)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(defines "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,EXCLUDE,^UEFI_HOST_IMAGE(=|$)>")
  set(objects)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      message(FATAL_ERROR "${target}: the real-image build cannot follow the source ${source}")
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
    if(source MATCHES "\\.(h|hpp|inc)$")
      continue()
    elseif(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      message(FATAL_ERROR "${target}: the real-image build compiles C++ only, not ${source}")
    endif()
    get_source_file_property(generated ${source} GENERATED)
    if(generated)
      add_dependencies(${owner} ${target})
    endif()

    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} NORMALIZE in_build_tree)
    if(in_build_tree)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_BINARY_DIR} OUTPUT_VARIABLE name)
    else()
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
    endif()
    set(object ${FIRMWARE_WORK_DIR}/${arch}/${target}/${name}.obj)
    cmake_path(GET object PARENT_PATH object_dir)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${FIRMWARE_CLANGXX} --target=${FIRMWARE_TARGET_${cpu}} ${FIRMWARE_CROSS_FLAGS} ${port_defines}
        "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
        "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
        -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${name} for ${arch}"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

# What LIBRARY contributes to an image for ARCH, built on first use: the objects of an object
# library, the archive of a static one.
function(firmware_cross_library library arch out)
  get_property(built GLOBAL PROPERTY FIRMWARE_CROSS_${arch}_${library} SET)
  if(NOT built)
    firmware_cross_compile(${library} ${arch} objects)
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      set(result ${objects})
    else()
      set(result ${FIRMWARE_WORK_DIR}/${arch}/${library}.lib)
      add_custom_command(OUTPUT ${result}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${FIRMWARE_WORK_DIR}/${arch}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${result}
        COMMAND ${FIRMWARE_LLD_LINK} /lib /nologo /out:${result} ${objects}
        DEPENDS ${objects}
        COMMENT "Archiving ${library} for ${arch}"
        VERBATIM)
    endif()
    set_property(GLOBAL PROPERTY FIRMWARE_CROSS_${arch}_${library} ${result})
  endif()
  get_property(result GLOBAL PROPERTY FIRMWARE_CROSS_${arch}_${library})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The static and object libraries TARGET links, directly or through other libraries.
function(firmware_linked_libraries target out)
  set(pending ${target})
  set(seen ${target})
  set(libraries)
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT TARGET ${link} OR link IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${link})
      list(APPEND pending ${link})
      get_target_property(type ${link} TYPE)
      if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
        list(APPEND libraries ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# Builds the real image of DRIVER for ARCH at IMAGE. A boot-service driver unless SUBSYSTEM
# names another (efi_application for a test application). With FIRMWARE_FILE, also the
# driver's firmware file at that path (firmware_file()).
function(firmware_cross_image driver arch image)
  cmake_parse_arguments(IMAGE "" "SUBSYSTEM;FIRMWARE_FILE" "" ${ARGN})
  if(NOT IMAGE_SUBSYSTEM)
    set(IMAGE_SUBSYSTEM efi_boot_service_driver)
  endif()
  firmware_cross_arch(${arch} cpu port_defines)
  firmware_image_target(owner)
  firmware_cross_compile(${driver} ${arch} inputs)
  firmware_linked_libraries(${driver} libraries)
  foreach(library IN LISTS libraries)
    firmware_cross_library(${library} ${arch} contribution)
    list(APPEND inputs ${contribution})
  endforeach()

  # One link makes the image and its debug companion, <Name>.debug beside it, which
  # debug_companion.py then splits: /debug keeps the objects' DWARF in the output and puts a
  # CodeView record naming the companion into the image's debug directory (/pdbaltpath). The
  # PDB lld-link writes on the way stays in work/ (the objects carry no CodeView, so it holds
  # little); its hash, which lld-link makes the record's GUID, depends on the link's command
  # line and folders, so debug_companion.py replaces GUID and time stamps with a hash of the
  # contents. /ignore:longsections: the DWARF sections' names do not fit a section header.
  # The map beside the objects turns an address from a fault report back into a function.
  cmake_path(GET image PARENT_PATH image_dir)
  cmake_path(GET image STEM name)
  set(companion ${image_dir}/${name}.debug)
  set(work ${FIRMWARE_WORK_DIR}/${arch})
  add_custom_command(OUTPUT ${image} ${companion}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${image_dir} ${work}
    COMMAND ${FIRMWARE_LLD_LINK} /machine:${FIRMWARE_MACHINE_${cpu}} /subsystem:${IMAGE_SUBSYSTEM}
      ${FIRMWARE_LINK_FLAGS} /debug /pdb:${work}/${name}.pdb /pdbaltpath:${name}.debug /ignore:longsections
      /out:${work}/${name}.linked /map:${work}/${name}.map ${inputs}
    COMMAND Python3::Interpreter ${FIRMWARE_DEBUG_COMPANION} --objcopy ${FIRMWARE_LLVM_OBJCOPY}
      --linked ${work}/${name}.linked --image ${image} --companion ${companion}
    DEPENDS ${inputs} ${FIRMWARE_DEBUG_COMPANION} ${FIRMWARE_DIR}/pe_image.py
    BYPRODUCTS ${work}/${name}.map ${work}/${name}.pdb ${work}/${name}.linked
    COMMENT "Linking ${arch}/${driver}.efi and its debug companion"
    VERBATIM)
  target_sources(${owner} PRIVATE ${image})
  if(IMAGE_FIRMWARE_FILE)
    firmware_file(${driver} ${arch} ${image} "${inputs}" ${IMAGE_FIRMWARE_FILE})
  endif()
endfunction()
