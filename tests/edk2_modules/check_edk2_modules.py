#!/usr/bin/env python3
"""Checks the EDK II binary modules of a build against what the drivers were compiled with:
each .inf's FILE_GUID and each .depex against the .ffsguid and .depex sections of the driver's
module object (read here from the COFF object itself, not from the firmware file), the .efi
against the linked image, and the .fdf/.dsc fragments against the list of drivers.

  check_edk2_modules.py FIRMWARE_DIR ARCH[,ARCH...] DRIVER[,DRIVER...]
"""
import glob
import os
import re
import sys
import uuid


def coff_section(path, wanted):
    data = open(path, "rb").read()
    count = int.from_bytes(data[2:4], "little")
    optional = int.from_bytes(data[16:18], "little")
    at = 20 + optional
    for i in range(count):
        header = data[at + 40 * i:at + 40 * (i + 1)]
        name = header[0:8].rstrip(b"\0").decode("ascii", "replace")
        if name == wanted:
            size = int.from_bytes(header[16:20], "little")
            offset = int.from_bytes(header[20:24], "little")
            return data[offset:offset + size]
    raise AssertionError(f"{path}: no section {wanted}")


def inf_defines(path):
    text = open(path).read()
    defines = dict(re.findall(r"^\s*(\w+)\s*=\s*(\S+)\s*$", text, re.M))
    binaries = re.findall(r"^\s*(PE32|DXE_DEPEX|UI)\|([^|\s]+)\|\*\s*$", text, re.M)
    return text, defines, binaries


def main():
    firmware_dir, arches, drivers = sys.argv[1], sys.argv[2].split(","), sys.argv[3].split(",")
    problems = []
    for arch in arches:
        edk2 = os.path.join(firmware_dir, arch, "edk2")
        for driver in drivers:
            where = f"{arch}/edk2/{driver}"
            objects = glob.glob(os.path.join(firmware_dir, "work", arch, driver, "**", "module.cpp.obj"), recursive=True)
            if len(objects) != 1:
                problems.append(f"{where}: expected one module object, found {objects}")
                continue
            guid = str(uuid.UUID(bytes_le=coff_section(objects[0], ".ffsguid"))).upper()
            depex = coff_section(objects[0], ".depex")
            text, defines, binaries = inf_defines(os.path.join(edk2, driver + ".inf"))
            expected = {"BASE_NAME": driver, "FILE_GUID": guid, "MODULE_TYPE": "DXE_DRIVER"}
            for key, value in expected.items():
                if defines.get(key) != value:
                    problems.append(f"{where}.inf: {key} is {defines.get(key)}, expected {value}")
            for key in ("INF_VERSION", "VERSION_STRING"):
                if key not in defines:
                    problems.append(f"{where}.inf: no {key}")
            if f"[Binaries.{arch}]" not in text:
                problems.append(f"{where}.inf: no [Binaries.{arch}] section")
            files = dict(binaries)
            if files != {"PE32": driver + ".efi", "DXE_DEPEX": driver + ".depex", "UI": driver + ".ui"}:
                problems.append(f"{where}.inf: binaries {files}")
            if open(os.path.join(edk2, driver + ".depex"), "rb").read() != depex:
                problems.append(f"{where}.depex differs from the module's dependency bytes")
            if open(os.path.join(edk2, driver + ".efi"), "rb").read() != open(
                    os.path.join(firmware_dir, arch, driver + ".efi"), "rb").read():
                problems.append(f"{where}.efi differs from {arch}/{driver}.efi")
            if open(os.path.join(edk2, driver + ".ui"), "rb").read() != (driver + "\0").encode("utf-16-le"):
                problems.append(f"{where}.ui is not the UCS-2 name")
        for fragment, pattern in (("PlatformDrivers.fdf.inc",
                                   r"^INF\s+RuleOverride = BINARY \$\(PLATFORM_DRIVERS_DIR\)/(\w+)\.inf$"),
                                  ("PlatformDrivers.dsc.inc", r"^\s+\$\(PLATFORM_DRIVERS_DIR\)/(\w+)\.inf$")):
            named = re.findall(pattern, open(os.path.join(edk2, fragment)).read(), re.M)
            if named != drivers:
                problems.append(f"{arch}/edk2/{fragment} names {named}, expected {drivers}")
        if "[Rule.Common.DXE_DRIVER.BINARY]" not in open(os.path.join(edk2, "PlatformDrivers.rules.fdf.inc")).read():
            problems.append(f"{arch}/edk2/PlatformDrivers.rules.fdf.inc lacks the BINARY rule")
    for problem in problems:
        print(problem)
    print(f"{len(arches) * len(drivers)} modules checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
