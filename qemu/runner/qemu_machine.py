"""The QEMU command line of a scenario: the machine and firmware of the architecture, the FAT
disk, the AHCI disks, USB devices and the BMC. The serial console is QEMU's standard I/O; there
is no monitor, no network and no display."""

import os
import shutil

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS.fd"
AAVMF_CODE = "/usr/share/qemu-efi-aarch64/QEMU_EFI.fd"


def firmware_code(arch):
    return OVMF_CODE if arch == "X64" else AAVMF_CODE


def command_line(arch, code, work_dir, fat_image, disks, usb_devices, bmc_port):
    """CODE: the firmware's code image (Debian's or one with our files added); DISKS: (raw image
    path, model) per AHCI port; USB_DEVICES: QEMU device names."""
    common = ["-display", "none", "-monitor", "none", "-serial", "stdio", "-nic", "none",
              "-no-reboot", "-drive", f"if=none,id=esp,format=raw,file={fat_image}",
              "-device", "virtio-blk-pci,drive=esp,bootindex=1"]
    if arch == "X64":
        vars_copy = os.path.join(work_dir, "OVMF_VARS.fd")
        shutil.copyfile(OVMF_VARS, vars_copy)
        line = ["qemu-system-x86_64", "-machine", "q35", "-m", "512",
                "-drive", f"if=pflash,format=raw,readonly=on,file={code}",
                "-drive", f"if=pflash,format=raw,file={vars_copy}"]
    else:
        line = ["qemu-system-aarch64", "-machine", "virt", "-cpu", "cortex-a57", "-m", "1024",
                "-bios", code]
    line += common
    if disks:
        line += ["-device", "ahci,id=sata"]
        for port, (path, model) in enumerate(disks):
            line += ["-drive", f"if=none,id=disk{port},format=raw,file={path}",
                     "-device", f"ide-hd,drive=disk{port},bus=sata.{port},model={model}"]
    if usb_devices:
        line += ["-device", "qemu-xhci,id=usb"]
        for device in usb_devices:
            line += ["-device", f"{device},bus=usb.0"]
    if bmc_port is not None:
        line += ["-chardev", f"socket,id=bmc,host=127.0.0.1,port={bmc_port},reconnect=2",
                 "-device", "ipmi-bmc-extern,id=bmc0,chardev=bmc",
                 "-device", "isa-ipmi-kcs,bmc=bmc0"]
    return line
