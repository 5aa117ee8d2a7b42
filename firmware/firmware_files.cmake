# Firmware files and the volume, made by make_firmware_files (tools/make_firmware_files) from
# the cross-built images. BOARDSIM_MAKE_FIRMWARE_FILES names one already built instead (the
# reproducibility check's second build uses the first build's tool: the images are what it
# compares, and the tool is most of what that build would otherwise compile).
set(BOARDSIM_MAKE_FIRMWARE_FILES "" CACHE FILEPATH "A make_firmware_files to use instead of building one")

# The make_firmware_files the commands run, into OUT.
function(make_firmware_files_tool out)
  if(BOARDSIM_MAKE_FIRMWARE_FILES)
    set(${out} ${BOARDSIM_MAKE_FIRMWARE_FILES} PARENT_SCOPE)
  else()
    set(${out} make_firmware_files PARENT_SCOPE)
  endif()
endfunction()

# The firmware file FFS of DRIVER for ARCH: IMAGE as its PE32 section, the GUID and dependency
# bytes from the object of the driver's module file (module.cpp) among OBJECTS, its name as UI.
function(firmware_file driver arch image objects ffs)
  list(FILTER objects INCLUDE REGEX "/module\\.cpp\\.obj$")
  list(LENGTH objects count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${driver}: a firmware file needs exactly one module.cpp among its sources")
  endif()
  firmware_image_target(owner)
  make_firmware_files_tool(make_firmware_files_tool)
  cmake_path(GET ffs PARENT_PATH ffs_dir)
  add_custom_command(OUTPUT ${ffs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ffs_dir}
    COMMAND ${make_firmware_files_tool} file --object ${objects} --pe32 ${image} --name ${driver} --out ${ffs}
    DEPENDS ${make_firmware_files_tool} ${objects} ${image}
    COMMENT "Making firmware file ${arch}/${driver}.ffs"
    VERBATIM)
  target_sources(${owner} PRIVATE ${ffs})
endfunction()

# The volume VOLUME holding the firmware files FILES, in that order.
function(firmware_file_volume volume files)
  firmware_image_target(owner)
  make_firmware_files_tool(make_firmware_files_tool)
  cmake_path(RELATIVE_PATH volume BASE_DIRECTORY ${PROJECT_BINARY_DIR}/firmware OUTPUT_VARIABLE name)
  cmake_path(GET volume PARENT_PATH volume_dir)
  add_custom_command(OUTPUT ${volume}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${volume_dir}
    COMMAND ${make_firmware_files_tool} volume --out ${volume} ${files}
    DEPENDS ${make_firmware_files_tool} ${files}
    COMMENT "Making firmware volume ${name}"
    VERBATIM)
  target_sources(${owner} PRIVATE ${volume})
endfunction()
