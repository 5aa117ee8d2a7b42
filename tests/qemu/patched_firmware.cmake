# The firmware images of the dispatch scenarios: Debian's OVMF and AAVMF code images (the ones
# qemu/runner/qemu_machine.py starts) with the QEMU image set's firmware files added to their
# DXE volume by fwimage, in firmware/<ARCH>/ of this folder. One per architecture serves every
# scenario, which hands its values to QemuPlatformDxe through fw_cfg; made again only when
# fwimage, a firmware file or Debian's image changes.
set(QEMU_PATCHED_FIRMWARE_DIR ${CMAKE_CURRENT_BINARY_DIR}/firmware)
set(stock_X64 /usr/share/OVMF/OVMF_CODE.fd)
set(stock_AARCH64 /usr/share/qemu-efi-aarch64/QEMU_EFI.fd)
set(patched_images)
foreach(arch X64 AARCH64)
  get_property(files GLOBAL PROPERTY QEMU_FIRMWARE_FILES_${arch})
  if(NOT EXISTS ${stock_${arch}} OR NOT files OR NOT TARGET fwimage)
    message(STATUS "QEMU dispatch scenarios on ${arch}: skipped, no ${stock_${arch}}, firmware files or fwimage")
    continue()
  endif()
  cmake_path(GET stock_${arch} FILENAME name)
  set(image ${QEMU_PATCHED_FIRMWARE_DIR}/${arch}/${name})
  add_custom_command(OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QEMU_PATCHED_FIRMWARE_DIR}/${arch}
    COMMAND fwimage add --force ${stock_${arch}} ${image} ${files}
    DEPENDS fwimage ${stock_${arch}} ${files}
    COMMENT "Adding our firmware files to ${arch}/${name}"
    VERBATIM)
  list(APPEND patched_images ${image})
  set(QEMU_PATCHED_FIRMWARE_${arch} ${image})
endforeach()
if(patched_images)
  add_custom_target(qemu_patched_firmware ALL DEPENDS ${patched_images})
  # The firmware files come from custom commands in firmware/: order the targets too, for
  # generators that track such files only within one folder.
  add_dependencies(qemu_patched_firmware qemu_images)
endif()
