#!/usr/bin/env python3
"""A debugger on a driver dispatched by real firmware: gdb-multiarch, in batch mode, attached to
QEMU's own gdb stub while AAVMF runs our drivers from its DXE volume.

QEMU starts the patched AAVMF with -gdb; the platform driver's dispatch trace gives the load
address of DRIVER ("QemuPlatformDxe: loaded from flash: NAME at 0xBASE"). gdb then attaches,
loads the driver's debug companion at that address, sets a breakpoint on FUNCTION (by default
the 40-bit check AddressWidthCheckDxe runs at ReadyToBoot, when the boot manager starts the
shell; the platform values set the marker it needs) and continues. The test checks that the
breakpoint is hit in FUNCTION at a source line, that the program counter lies where the linker
map puts FUNCTION in the image loaded at that base, and that a constant of the driver reads back
from the machine's memory as the source has it; gdb, run from the checkout, shows the source
line. gdb's transcript stays in WORK/gdb.txt.

    gdb_breakpoint_test.py --firmware build/tests/qemu/firmware --images build/firmware/qemu --work DIR
Exit status: 0 checked, 1 a check failed, 2 bad usage."""

import argparse
import os
import re
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, HERE)
from fault_dump_test import function_range  # noqa: E402
from firmware_session import FirmwareSession, qemu_machine  # noqa: E402

ARCH = "AARCH64"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def gdb_commands(port, companion, base, function):
    """The session of the guide (docs/integrators.md), as gdb -ex arguments."""
    return ["set pagination off", "set confirm off", f"target remote 127.0.0.1:{port}",
            f"add-symbol-file {companion} -o 0x{base:x}", f"break {function}", "continue",
            "backtrace 1", "info line *$pc", "print/x $pc", "print/x mSocketLimit", "detach"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--firmware", required=True, help="the patched firmware images, build/tests/qemu/firmware")
    parser.add_argument("--images", required=True, help="the QEMU image set, build/firmware/qemu")
    parser.add_argument("--work", required=True)
    parser.add_argument("--gdb", default="gdb-multiarch")
    parser.add_argument("--driver", default="AddressWidthCheckDxe")
    parser.add_argument("--function", default="CheckNumaInfoCallBack")
    args = parser.parse_args()
    driver, function = args.driver, args.function
    companion = os.path.join(args.images, ARCH, driver + ".debug")
    start, end = function_range(os.path.join(os.path.dirname(args.images.rstrip("/")), "work", "qemu", ARCH,
                                             driver + ".map"), function)
    code = os.path.join(args.firmware, ARCH, os.path.basename(qemu_machine.firmware_code(ARCH)))
    port = free_port()
    platform = {"address_width_40bit_marker": 0x5A5A5A5A}
    with FirmwareSession(ARCH, code, args.work, platform, ["-gdb", f"tcp:127.0.0.1:{port}"]) as session:
        loaded = session.wait_for(rf"QemuPlatformDxe: loaded from flash: {driver} at 0x([0-9A-Fa-f]+)", 90)
        if not loaded:
            print(f"FAIL: no dispatch trace line for {driver} (see {args.work}/console.txt)")
            return 1
        base = int(loaded.group(1), 16)
        command = [args.gdb, "-batch", "-nx"]
        for line in gdb_commands(port, os.path.abspath(companion), base, function):
            command += ["-ex", line]
        print(" ".join(f"'{c}'" if " " in c else c for c in command))
        try:
            # From the checkout, where the companion's relative source paths lead.
            done = subprocess.run(command, capture_output=True, text=True, timeout=120, cwd=ROOT)
            transcript = done.stdout + done.stderr
        except subprocess.TimeoutExpired as e:
            transcript = f"{e.stdout or ''}{e.stderr or ''}\n(gdb stopped after 120 s)"
    with open(os.path.join(args.work, "gdb.txt"), "w") as out:
        out.write(transcript)
    print(transcript)

    failures = []
    hit = re.search(rf"Breakpoint 1, (?:0x[0-9a-f]+ in )?{function} \(.*\) at (\S+):(\d+)", transcript)
    if not hit:
        failures.append(f"the breakpoint on {function} was not hit at a source line")
    elif hit.group(1) != "drivers/address_width_check/address_width_check.cpp" and driver == "AddressWidthCheckDxe":
        failures.append(f"the breakpoint stopped in {hit.group(1)}")
    else:
        with open(os.path.join(ROOT, hit.group(1))) as source:
            text = source.read().splitlines()[int(hit.group(2)) - 1]
        if f"{hit.group(2)}\t{text}" not in transcript:
            failures.append(f"gdb did not show line {hit.group(2)} of {hit.group(1)} from the checkout")
    pc = re.search(r"^\$1 = 0x([0-9a-f]+)$", transcript, re.M)
    if not pc or not base + start <= int(pc.group(1), 16) < base + end:
        failures.append(f"the program counter is not in {function}, 0x{base + start:x} to 0x{base + end:x} "
                        f"(base 0x{base:x} and the linker map)")
    if not re.search(rf"^#0 .*{function} ", transcript, re.M):
        failures.append(f"the backtrace's frame #0 is not {function}")
    if driver == "AddressWidthCheckDxe" and "$2 = {0x8000000000, 0x10000000000}" not in transcript:
        failures.append("mSocketLimit does not read back as {512 GiB, 1 TiB}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
