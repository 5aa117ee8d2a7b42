# EDK II binary modules of the drivers' firmware files, in <ARCH>/edk2/: for each driver an .inf
# with its PE32, DXE_DEPEX and UI files and its debug companion (DISPOSABLE), and for each
# architecture the .fdf and .dsc lines of all of them. They are made from the .ffs files, so they carry the same GUIDs and dependency bytes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(EDK2_MODULE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/edk2_module.py)

# The binary module of DRIVER for ARCH from its firmware file FFS and the image's debug
# companion COMPANION, into OUT_DIR.
function(edk2_binary_module driver arch ffs companion out_dir)
  firmware_image_target(owner)
  cmake_path(GET companion FILENAME companion_name)
  set(outputs ${out_dir}/${driver}.inf ${out_dir}/${driver}.efi ${out_dir}/${driver}.depex ${out_dir}/${driver}.ui
    ${out_dir}/${companion_name})
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${EDK2_MODULE_SCRIPT} module --ffs ${ffs} --arch ${arch} --out-dir ${out_dir}
      --debug ${companion}
    DEPENDS ${ffs} ${companion} ${EDK2_MODULE_SCRIPT}
    COMMENT "Making EDK II binary module ${arch}/edk2/${driver}.inf"
    VERBATIM)
  target_sources(${owner} PRIVATE ${outputs})
endfunction()

# The .fdf and .dsc fragments naming DRIVERS for ARCH, into OUT_DIR.
function(edk2_module_fragments arch out_dir drivers)
  firmware_image_target(owner)
  set(outputs ${out_dir}/PlatformDrivers.fdf.inc ${out_dir}/PlatformDrivers.rules.fdf.inc
      ${out_dir}/PlatformDrivers.dsc.inc)
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${EDK2_MODULE_SCRIPT} fragments --arch ${arch} --out-dir ${out_dir} ${drivers}
    DEPENDS ${EDK2_MODULE_SCRIPT}
    COMMENT "Making EDK II fragments ${arch}/edk2/PlatformDrivers.fdf.inc and .dsc.inc"
    VERBATIM)
  target_sources(${owner} PRIVATE ${outputs})
endfunction()
