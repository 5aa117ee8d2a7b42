#!/usr/bin/env python3
"""A driver patched to fault inside real firmware, and the way back from the firmware's
exception dump to the source line.

The QEMU set's DRIVER gets an undefined instruction (X64 ud2, AArch64 udf #0) at the first
instruction of FUNCTION that lies in an inlined call (else at its first instruction), is made
into a firmware file again and added with the rest of the set to Debian's OVMF or AAVMF. By
default that is GetSocketCount of AddressWidthCheckDxe, where IsOneSocketBoardType is inlined:
the platform values set the 40-bit marker and leave the socket count and hint unset, so the
driver's ReadyToBoot check runs it and reaches the board-type test. The firmware dumps the
exception on the serial console; the test keeps the dump
(WORK/dump.txt) and checks that scripts/fault_address.py, given the console log, names the
driver, the offset patched and the frames llvm-symbolizer gives for it, as the firmware printed
it and, on X64, with "(No PDB)" for the image's name (found by the dump's EntryPoint). On
AArch64, whose dump holds only the address, the base comes from the platform driver's dispatch
trace in the log; the dump's line alone is refused with a word on where to get the base.

    fault_dump_test.py --arch X64 --images build/firmware/qemu --work DIR --fwimage FWIMAGE \\
        --make-firmware-files TOOL --files FFS... [--driver NAME --function NAME]
Exit status: 0 checked, 1 a check failed, 2 bad usage."""

import argparse
import glob
import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.join(ROOT, "firmware"))
sys.path.insert(0, HERE)
import linker_map  # noqa: E402
import pe_image  # noqa: E402
from firmware_session import FirmwareSession, qemu_machine  # noqa: E402

FAULTING = {"X64": b"\x0f\x0b", "AARCH64": b"\x00\x00\x00\x00"}
DUMP_END = {"X64": r"!!!! Find image based on IP[^\n]*!!!!", "AARCH64": r"Synchronous Exception at 0x[0-9A-Fa-f]+"}
DUMP_START = {"X64": "!!!! X64 Exception Type", "AARCH64": "Synchronous Exception at"}


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, **kw)


def function_range(map_path, function):
    found = linker_map.read(map_path).function_range(function)
    if found is None:
        raise SystemExit(f"FAIL: {function} is not in {map_path}")
    return found


def frames_at(companion, addresses):
    done = run(["llvm-symbolizer", "--obj", companion, "--inlining", "--output-style=JSON",
                *(f"0x{a:x}" for a in addresses)])
    return [entry["Symbol"] for entry in json.loads(done.stdout)]


def patch_point(arch, companion, start, end):
    """The first instruction of [START, END) inside an inlined call, else START, and its frames."""
    if arch == "AARCH64":
        addresses = list(range(start, end, 4))
    else:
        listing = run(["llvm-objdump", "-d", "--no-show-raw-insn", f"--start-address=0x{start:x}",
                       f"--stop-address=0x{end:x}", companion]).stdout
        addresses = [int(m.group(1), 16) for m in re.finditer(r"^\s*([0-9a-f]+):", listing, re.M)]
    frames = frames_at(companion, addresses)
    for address, stack in zip(addresses, frames):
        if len(stack) >= 2 and stack[0].get("Line"):
            return address, stack
    return addresses[0], frames[0]


def fault_address(arch, images, text, *extra):
    done = run([sys.executable, os.path.join(ROOT, "scripts", "fault_address.py"), "--images",
                os.path.join(images, arch), *extra], input=text)
    return done.returncode, done.stdout + done.stderr


def expected_lines(driver, rva, stack):
    lines = [f"{driver} + 0x{rva:X}: {stack[-1]['FunctionName']}"]
    for frame in stack:
        place = os.path.normpath(frame["FileName"]) + (f":{frame['Line']}:" if frame.get("Line") else "")
        lines.append(f"{frame['FunctionName']} ")
        lines.append(place)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", required=True, choices=["X64", "AARCH64"])
    parser.add_argument("--images", required=True, help="the QEMU image set, build/firmware/qemu")
    parser.add_argument("--work", required=True)
    parser.add_argument("--fwimage", required=True)
    parser.add_argument("--make-firmware-files", required=True)
    parser.add_argument("--files", nargs="+", required=True, help="the QEMU set's firmware files")
    parser.add_argument("--driver", default="AddressWidthCheckDxe")
    parser.add_argument("--function", default="GetSocketCount")
    args = parser.parse_args()
    arch, driver, work = args.arch, args.driver, args.work
    os.makedirs(work, exist_ok=True)
    folder = os.path.join(args.images, arch)
    companion = os.path.join(folder, driver + ".debug")
    firmware_work = os.path.join(os.path.dirname(args.images.rstrip("/")), "work", "qemu", arch)

    # The patch.
    start, end = function_range(os.path.join(firmware_work, driver + ".map"), args.function)
    rva, stack = patch_point(arch, companion, start, end)
    with open(os.path.join(folder, driver + ".efi"), "rb") as f:
        image = bytearray(f.read())
    at = pe_image.read(image).file_offset(rva, len(FAULTING[arch]))
    image[at:at + len(FAULTING[arch])] = FAULTING[arch]
    patched = os.path.join(work, driver + ".efi")
    with open(patched, "wb") as f:
        f.write(image)
    module = glob.glob(os.path.join(firmware_work, driver, "**", "module.cpp.obj"), recursive=True)
    ffs = os.path.join(work, driver + ".ffs")
    done = run([args.make_firmware_files, "file", "--object", *module, "--pe32", patched, "--name", driver, "--out", ffs])
    if done.returncode != 0:
        raise SystemExit(f"FAIL: make_firmware_files: {done.stderr}")
    files = [ffs if os.path.basename(f) == driver + ".ffs" else f for f in args.files]
    code = os.path.join(work, os.path.basename(qemu_machine.firmware_code(arch)))
    done = run([args.fwimage, "add", "--force", qemu_machine.firmware_code(arch), code, *files])
    if done.returncode != 0:
        raise SystemExit(f"FAIL: fwimage: {done.stdout}{done.stderr}")
    print(f"{driver}: {FAULTING[arch].hex()} at 0x{rva:X} in {stack[-1]['FunctionName']} "
          f"({' in '.join(f['FunctionName'] for f in stack)})")

    # The run, to the dump.
    platform = {"address_width_40bit_marker": 0x5A5A5A5A, "socket_count": 0, "socket_hint": 0}
    with FirmwareSession(arch, code, os.path.join(work, "qemu"), platform) as session:
        found = session.wait_for(DUMP_END[arch], 120)
        if found:
            time.sleep(2)  # what the handler prints after it
        text = session.text()
    if not found:
        print(f"FAIL: no exception dump on the console (see {work}/qemu/console.txt)")
        return 1
    dump = text[text.rfind("\n", 0, text.find(DUMP_START[arch])) + 1:].strip() + "\n"
    with open(os.path.join(work, "dump.txt"), "w") as out:
        out.write(dump)
    print("The dump:\n" + dump)

    failures = []
    wanted = expected_lines(driver, rva, stack)
    cases = [("the console log", text, 0, wanted)]
    if arch == "X64":
        no_name = re.sub(r"(Find image based on IP\(0x[0-9A-Fa-f]+\)) \S+", r"\1 (No PDB)", text)
        cases.append(("the dump with (No PDB)", no_name, 0, wanted))
    else:
        cases.append(("the dump's line alone", dump, 2, ["dispatch trace"]))
    for what, given, status, lines in cases:
        got_status, output = fault_address(arch, args.images, given)
        print(f"fault_address.py on {what}:\n{output}")
        if got_status != status:
            failures.append(f"{what}: exit status {got_status}, expected {status}")
        failures += [f"{what}: the answer lacks {line!r}" for line in lines if line not in output]
        if status == 0 and not output.startswith(lines[0]):
            failures.append(f"{what}: the answer does not start with {lines[0]!r} (one driver, the one patched)")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
