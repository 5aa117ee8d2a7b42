#!/usr/bin/env python3
"""gdb-multiarch in batch mode against `boardsim boot --gdb`, on both architectures.

A breakpoint set by function name before the boot is hit when the driver runs; the backtrace
shows the driver's frames with file and line; a parameter and a local variable print; stepi
and next move; a watchpoint on a CPLD register stops at the driver's store; continue ends
the boot with the report it gives without a debugger; a patched image's undefined instruction
stops the debugger at its line with SIGILL.

    gdb_session_test.py --boardsim BOARDSIM --firmware DIR --gdb GDB
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.join(ROOT, "firmware"))
import pe_image  # noqa: E402

BOARDSIM = FIRMWARE = GDB = None
ARCHES = {"aarch64": "AARCH64", "x64": "X64"}
# The instruction a processor refuses: AArch64's udf #0, X64's ud2.
UNDEFINED = {"aarch64": bytes(4), "x64": bytes([0x0F, 0x0B])}
SECONDS = 120


def boot(arch, *extra, image_dir=None):
    """The boot without a debugger: status and standard output."""
    command = [BOARDSIM, "boot", "--images", arch, *extra]
    if image_dir:
        command += ["--image-dir", image_dir]
    done = subprocess.run(command, capture_output=True, timeout=SECONDS, cwd=ROOT)
    return done.returncode, done.stdout.decode()


def debug(arch, commands, image_dir=None):
    """The boot with gdb attached running COMMANDS: (status, report) of boardsim, gdb's output."""
    command = [BOARDSIM, "boot", "--images", arch, "--gdb", "127.0.0.1:0"]
    if image_dir:
        command += ["--image-dir", image_dir]
    server = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=ROOT)
    try:
        line = server.stderr.readline().decode()
        found = re.search(r"waiting for a debugger on 127\.0\.0\.1:(\d+)", line)
        if not found:
            raise AssertionError("boardsim did not say where it waits: " + line)
        script = ["set pagination off", "set confirm off", "set width 0", "set breakpoint pending on",
                  "target remote 127.0.0.1:" + found.group(1)] + commands
        arguments = [GDB, "-nx", "-batch"]
        for text in script:
            arguments += ["-ex", text]
        gdb = subprocess.run(arguments, capture_output=True, timeout=SECONDS, cwd=ROOT)
        report, errors = server.communicate(timeout=SECONDS)
        return server.returncode, report.decode(), (gdb.stdout + gdb.stderr).decode(), errors.decode()
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


class GdbOnTheBoard(unittest.TestCase):
    def check(self, output, patterns):
        for pattern in patterns:
            self.assertRegex(output, pattern, "gdb said:\n" + output)

    def test_driver_session(self):
        for arch in ARCHES:
            with self.subTest(arch):
                clean_status, clean_report = boot(arch)
                status, report, said, _ = debug(arch, [
                    "break ModemProbeEntryPoint",
                    "continue",
                    "bt 1",
                    "print SystemTable->Hdr.Signature",
                    "print/x $pc",
                    "stepi",
                    "print/x $pc",
                    "next",
                    "info line *$pc",
                    "watch *(unsigned char *)0x80000013",
                    "continue",
                    "bt 3",
                    "frame 2",
                    "print/x Descriptor.IdVendor",
                    "delete",
                    "continue",
                ])
                self.check(said, [
                    r"Breakpoint 1, (0x[0-9a-f]+ in )?ModemProbeEntryPoint \(ImageHandle=0x[0-9a-f]+, "
                    r"SystemTable=0x[0-9a-f]+\) at (\./)?drivers/modem_probe/modem_probe\.cpp:\d+",
                    r"#0 +(0x[0-9a-f]+ in )?ModemProbeEntryPoint \(.*\) at (\./)?drivers/modem_probe/modem_probe\.cpp:\d+",
                    r"\$1 = 6076298535811760713\n",  # "IBI SYST", the system table's signature
                    r"GetBoardType \(\) at (\./)?lib/platform_support/board_id/board_id\.cpp:\d+",
                    r"Line \d+ of \"(\./)?lib/platform_support/board_id/board_id\.cpp\"",
                    r"Hardware watchpoint 2: \*\(unsigned char \*\)0x80000013",
                    r"Old value = 0 '\\000'\nNew value = 37 '%'",  # the low byte of product 0x0125
                    r"#[01] .*WriteLteIdsToCpld.* at (\./)?drivers/modem_probe/modem_probe\.cpp:4\d",
                    r"\$4 = 0x2c7c\n",
                    r"\[Inferior 1 \(Remote target\) exited normally\]",
                ])
                pcs = re.findall(r"\$[23] = (0x[0-9a-f]+)", said)
                self.assertEqual(len(pcs), 2, said)
                self.assertNotEqual(pcs[0], pcs[1], "stepi did not move:\n" + said)
                self.assertEqual((status, report), (clean_status, clean_report))

    def test_fault_stops_at_its_line(self):
        for arch, folder in ARCHES.items():
            with self.subTest(arch), tempfile.TemporaryDirectory() as images:
                for name in os.listdir(os.path.join(FIRMWARE, folder)):
                    if name.endswith((".efi", ".ffs", ".debug")):
                        shutil.copy(os.path.join(FIRMWARE, folder, name), images)
                patch(os.path.join(images, "AddressWidthCheckDxe"), "GetSocketCount", UNDEFINED[arch])
                clean_status, clean_report = boot(arch, image_dir=images)
                status, report, said, _ = debug(arch, ["continue", "bt 1", "continue"], image_dir=images)
                self.check(said, [
                    r"boardsim: cpu-fault: an undefined instruction",
                    r"Program received signal SIGILL, Illegal instruction\.",
                    r"#0 +(0x[0-9a-f]+ in )?GetSocketCount \(\) at (\./)?drivers/address_width_check/socket_count\.cpp:\d+",
                    r"\[Inferior 1 \(Remote target\) exited with code 01\]",
                ])
                self.assertEqual(clean_status, 1)
                self.assertEqual((status, report), (clean_status, clean_report))


def patch(stem, function, code):
    """Puts CODE at the start of FUNCTION in STEM.efi, and the image so patched into STEM.ffs,
    whose data checksum then still adds up."""
    with open(stem + ".efi", "rb") as f:
        original = f.read()
    image = pe_image.read(original)
    offset = image.file_offset(function_rva(stem + ".debug", function), len(code))
    patched = original[:offset] + code + original[offset + len(code):]
    with open(stem + ".efi", "wb") as f:
        f.write(patched)
    with open(stem + ".ffs", "rb") as f:
        ffs = bytearray(f.read())
    at = ffs.find(original)
    assert at > 0, "the firmware file does not carry its image"
    ffs[at:at + len(original)] = patched
    ffs[17] = (ffs[17] + sum(original) - sum(patched)) & 0xFF  # the header's data checksum
    with open(stem + ".ffs", "wb") as f:
        f.write(ffs)


def function_rva(companion, function):
    """The RVA of FUNCTION in an image, from its companion (gdb reads it: `info address`)."""
    done = subprocess.run([GDB, "-nx", "-batch", "-ex", "info address " + function, companion], capture_output=True,
                          timeout=SECONDS)
    found = re.search(r"at address (0x[0-9a-f]+)", done.stdout.decode())
    if not found:
        raise AssertionError(done.stdout.decode() + done.stderr.decode())
    return int(found.group(1), 16) - image_base(companion)


def image_base(path):
    """The ImageBase field of a PE32+ file's optional header."""
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[pe + 24 + 24:pe + 24 + 32], "little")


def main():
    global BOARDSIM, FIRMWARE, GDB
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--boardsim", required=True)
    parser.add_argument("--firmware", required=True, help="folder of the built images, <ARCH>/ below it")
    parser.add_argument("--gdb", required=True)
    options, rest = parser.parse_known_args()
    BOARDSIM, FIRMWARE, GDB = options.boardsim, options.firmware, options.gdb
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
