#!/usr/bin/env python3
"""The runner writes the scenario block by its own description of the C struct. Built with the
defaults, that description must give exactly the bytes the compiler put after the marker in
each architecture's QemuPlatformDxe.efi; a field added, moved or resized on one side only
shows up here, before a QEMU run would read a shifted scenario."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "qemu", "runner"))
import scenario_block  # noqa: E402


def main(images_dir):
    failures = 0
    size = struct.calcsize(scenario_block.LAYOUT)
    for arch in ("X64", "AARCH64"):
        with open(os.path.join(images_dir, arch, "QemuPlatformDxe.efi"), "rb") as image:
            data = image.read()
        at = data.find(scenario_block.MARKER) + len(scenario_block.MARKER)
        built = data[at:at + size]
        if built != scenario_block.pack(arch, {}):
            print(f"{arch}: the runner's default block differs from the image's:\n  {built.hex()}\n"
                  f"  {scenario_block.pack(arch, {}).hex()}")
            failures += 1
        patched = scenario_block.patch(data, arch, {"board_type": 0x13, "password_set": 1})
        if len(patched) != len(data) or patched[at:at + 4] != struct.pack("<I", 0x13):
            print(f"{arch}: patching moved or missed the board type")
            failures += 1
    print("scenario block layout:", "FAILED" if failures else "the same on both sides")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
