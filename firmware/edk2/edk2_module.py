#!/usr/bin/env python3
"""Writes EDK II binary modules for the drivers' firmware files, so that a platform built with
EDK II's tools can take our drivers as they are.

  edk2_module.py module --ffs DIR/Name.ffs --arch X64 --out-dir DIR/edk2 [--debug DIR/Name.debug]
      Name.inf    [Defines] and [Binaries.<ARCH>] of a DXE_DRIVER binary module
      Name.efi    the PE32 image, byte for byte the firmware file's PE32 section
      Name.depex  the dependency expression, byte for byte the file's DXE_DEPEX section
      Name.ui     the user-interface name, the file's UI section body (UCS-2, NUL-terminated)
      Name.debug  with --debug: the image's debug companion, listed as DISPOSABLE (a file of the
                  module that no firmware volume takes); it must be the one the image names
  edk2_module.py fragments --arch X64 --out-dir DIR/edk2 Name...
      PlatformDrivers.fdf.inc  one INF line per driver, for a flash description's DXE volume, each
                               placed by the BINARY rule
      PlatformDrivers.rules.fdf.inc  that rule, [Rule.Common.DXE_DRIVER.BINARY], for the end of
                               the flash description where a platform does not have it yet
      PlatformDrivers.dsc.inc  the same modules for a platform description's [Components.<ARCH>]

Everything is taken from the firmware file itself, so the GUID and the dependency bytes are the
ones the .ffs carries. Exit status: 0 written, 2 bad usage, 3 a file could not be read, written
or understood.
"""
import argparse
import os
import sys
import uuid

sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pe_image  # noqa: E402

SECTION_PE32, SECTION_DXE_DEPEX, SECTION_UI = 0x10, 0x13, 0x15
FFS_ATTRIB_LARGE_FILE = 0x01
VERSION_STRING = "1.0"


class Refused(Exception):
    pass


def read_ffs(path):
    """The file's GUID (text) and its sections by type, from a PI firmware file."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Refused(f"{path}: cannot read: {e.strerror}")
    if len(data) < 24:
        raise Refused(f"{path}: too short for a firmware file header")
    guid = str(uuid.UUID(bytes_le=data[0:16]))
    attributes = data[19]
    if attributes & FFS_ATTRIB_LARGE_FILE:
        header, size = 32, int.from_bytes(data[24:32], "little")
    else:
        header, size = 24, int.from_bytes(data[20:23], "little")
    if size < header or size > len(data):
        raise Refused(f"{path}: the header states {size} bytes, the file holds {len(data)}")
    sections = {}
    at = header
    while at + 4 <= size:
        length = int.from_bytes(data[at:at + 3], "little")
        kind = data[at + 3]
        body = at + 4
        if length == 0xFFFFFF:
            if at + 8 > size:
                raise Refused(f"{path}: section at {at:#x} cut short")
            length = int.from_bytes(data[at + 4:at + 8], "little")
            body = at + 8
        if length < body - at or at + length > size:
            raise Refused(f"{path}: section at {at:#x} of {length} bytes runs past the file")
        sections.setdefault(kind, data[body:at + length])
        at += (length + 3) & ~3
    for kind, what in ((SECTION_PE32, "PE32"), (SECTION_DXE_DEPEX, "DXE_DEPEX"), (SECTION_UI, "UI")):
        if kind not in sections:
            raise Refused(f"{path}: no {what} section")
    return guid, sections


def write(path, data):
    try:
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
    except OSError as e:
        raise Refused(f"{path}: cannot write: {e.strerror}")


def companion_of(image, path):
    """The bytes of the debug companion at PATH, refused unless IMAGE names it and both carry
    the same CodeView GUID."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Refused(f"{path}: cannot read: {e.strerror}")
    try:
        named, own = pe_image.read(image).codeview, pe_image.read(data).codeview
    except pe_image.PeError as e:
        raise Refused(f"{path} or its image: {e}")
    if named is None or named.name != os.path.basename(path) or own is None or own.guid != named.guid:
        raise Refused(f"{path}: not the debug companion the firmware file's image names")
    return data


def module(args):
    guid, sections = read_ffs(args.ffs)
    ui = sections[SECTION_UI]
    name = ui.decode("utf-16-le").rstrip("\0")
    if not name or not all(c.isalnum() or c == "_" for c in name):
        raise Refused(f"{args.ffs}: UI name {name!r} is not a module name")
    companion = companion_of(sections[SECTION_PE32], args.debug) if args.debug else None
    os.makedirs(args.out_dir, exist_ok=True)
    if companion is not None:
        write(os.path.join(args.out_dir, os.path.basename(args.debug)), companion)
    write(os.path.join(args.out_dir, name + ".efi"), sections[SECTION_PE32])
    write(os.path.join(args.out_dir, name + ".depex"), sections[SECTION_DXE_DEPEX])
    write(os.path.join(args.out_dir, name + ".ui"), ui)
    write(os.path.join(args.out_dir, name + ".inf"), f"""## @file
#  {name}: a binary DXE driver of the platform drivers, for {args.arch}.
#  Made from {os.path.basename(args.ffs)}; the GUID and the dependency are the firmware file's.
##

[Defines]
  INF_VERSION                    = 0x00010005
  BASE_NAME                      = {name}
  FILE_GUID                      = {guid.upper()}
  MODULE_TYPE                    = DXE_DRIVER
  VERSION_STRING                 = {VERSION_STRING}

[Binaries.{args.arch}]
  PE32|{name}.efi|*
  DXE_DEPEX|{name}.depex|*
  UI|{name}.ui|*
""" + (f"  DISPOSABLE|{os.path.basename(args.debug)}|*\n" if companion is not None else ""))


def fragments(args):
    os.makedirs(args.out_dir, exist_ok=True)
    lines = "".join(f"INF  RuleOverride = BINARY $(PLATFORM_DRIVERS_DIR)/{name}.inf\n" for name in args.names)
    head = (f"# The platform drivers for {args.arch}, as binary modules. Define PLATFORM_DRIVERS_DIR as\n"
            f"# the folder of these .inf files (relative to the workspace or a PACKAGES_PATH entry).\n")
    write(os.path.join(args.out_dir, "PlatformDrivers.fdf.inc"), head + lines)
    write(os.path.join(args.out_dir, "PlatformDrivers.rules.fdf.inc"),
          "# How the BINARY rule that PlatformDrivers.fdf.inc names makes a firmware file of a binary\n"
          "# DXE driver: its dependency, its PE32 image and its name. Include this among the flash\n"
          "# description's rules, unless it has a [Rule.Common.DXE_DRIVER.BINARY] already.\n"
          "[Rule.Common.DXE_DRIVER.BINARY]\n"
          "  FILE DRIVER = $(NAMED_GUID) {\n"
          "    DXE_DEPEX DXE_DEPEX Optional |.depex\n"
          "    PE32      PE32                |.efi\n"
          "    UI        STRING=\"$(MODULE_NAME)\" Optional\n"
          "  }\n")
    write(os.path.join(args.out_dir, "PlatformDrivers.dsc.inc"),
          head + f"[Components.{args.arch}]\n" + "".join(f"  $(PLATFORM_DRIVERS_DIR)/{n}.inf\n" for n in args.names))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    one = commands.add_parser("module", help="the binary module of one firmware file")
    one.add_argument("--ffs", required=True)
    one.add_argument("--arch", required=True, choices=["AARCH64", "X64"])
    one.add_argument("--out-dir", required=True)
    one.add_argument("--debug", help="the image's debug companion, to copy and list")
    many = commands.add_parser("fragments", help="the .fdf and .dsc lines for the drivers named")
    many.add_argument("--arch", required=True, choices=["AARCH64", "X64"])
    many.add_argument("--out-dir", required=True)
    many.add_argument("names", nargs="+")
    args = parser.parse_args()  # exits 2 on bad usage, 0 after --help
    try:
        (module if args.command == "module" else fragments)(args)
    except Refused as e:
        print(f"edk2_module.py: {e}", file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
