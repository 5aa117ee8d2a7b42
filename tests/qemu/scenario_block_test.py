#!/usr/bin/env python3
"""The runner packs the scenario file by its own description of the C struct. In each
architecture's QemuPlatformDxe.efi the compiler left the struct's size and its defaults behind
the marker: the runner's block of defaults must be exactly those bytes, and the image must look
for the fw_cfg file under the runner's name. A field added, moved or resized on one side only
shows up here, before a QEMU run reads a shifted scenario (or refuses one of another size)."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "qemu", "runner"))
import scenario_block  # noqa: E402


def main(images_dir):
    failures = 0
    for arch in ("X64", "AARCH64"):
        with open(os.path.join(images_dir, arch, "QemuPlatformDxe.efi"), "rb") as image:
            data = image.read()
        size, built = scenario_block.image_defaults(data)
        ours = scenario_block.pack(arch, {})
        if size != struct.calcsize(scenario_block.LAYOUT):
            print(f"{arch}: the image's block has {size} bytes, the runner's {len(ours)}")
            failures += 1
        elif built != ours:
            print(f"{arch}: the runner's default block differs from the image's:\n  {built.hex()}\n  {ours.hex()}")
            failures += 1
        if scenario_block.FW_CFG_NAME.encode() + b"\0" not in data:
            print(f"{arch}: the image does not look for the fw_cfg file {scenario_block.FW_CFG_NAME}")
            failures += 1
    print("scenario block layout:", "FAILED" if failures else "the same on both sides")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
