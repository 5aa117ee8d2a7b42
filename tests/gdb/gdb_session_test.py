#!/usr/bin/env python3
"""gdb-multiarch in batch mode against `boardsim boot --gdb`, on both architectures.

A breakpoint set by function name before the boot is hit when the driver runs; the backtrace
shows the driver's frames with file and line; a parameter and a local variable print; stepi
and next move; a watchpoint on a CPLD register stops at the driver's store; continue ends
the boot with the report it gives without a debugger; a patched image's undefined instruction
stops the debugger at its line with SIGILL. By hand through the protocol: Ctrl-C, requests out
of the guest's reach, detach. And the option's refusals and help.

    gdb_session_test.py --boardsim BOARDSIM --firmware DIR --gdb GDB
"""
import argparse
import os
import re
import shutil
import socket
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
                    "rwatch -l mBoardType",
                    "continue",
                    "delete",
                    "x/4bx 0x80000010",
                    "x/2gx 0",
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
                    # the driver's load of a global: the watchpoint stops in the line that reads it
                    r"Hardware read watchpoint 2: -location mBoardType\n\nValue = 19 '\\023'\n"
                    r"0x[0-9a-f]+ in GetBoardType \(\) at (\./)?lib/platform_support/board_id/board_id\.cpp:13",
                    # the CPLD's registers as the driver would read them; nothing at 0
                    r"0x80000010:\t0x00\t0x00\t0x00\t0x00\n",
                    r"Cannot access memory at address 0x0",
                    r"Hardware watchpoint 3: \*\(unsigned char \*\)0x80000013",
                    r"Old value = 0 '\\000'\nNew value = 37 '%'",  # the low byte of product 0x0125
                    r"#[01] .*WriteLteIdsToCpld.* at (\./)?drivers/modem_probe/modem_probe\.cpp:4\d",
                    r"\$4 = 0x2c7c\n",  # a local variable of the caller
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


class RemoteClient:
    """The debugger's side of the protocol, by hand: for what gdb's batch mode cannot do."""

    def __init__(self, port):
        self.connection = socket.create_connection(("127.0.0.1", port), timeout=SECONDS)
        self.received = b""

    def send(self, data, raw=False):
        packet = data if raw else b"$%s#%02x" % (data, sum(data) & 0xFF)
        self.connection.sendall(packet)

    def reply(self):
        """The next packet's data, acknowledged."""
        while True:
            found = re.search(rb"\$([^#]*)#[0-9a-f]{2}", self.received)
            if found:
                self.received = self.received[found.end():]
                self.connection.sendall(b"+")
                return found.group(1)
            chunk = self.connection.recv(4096)
            if not chunk:
                raise AssertionError("the connection closed")
            self.received += chunk

    def ask(self, data):
        self.send(data)
        return self.reply()


def waiting_boardsim(arch, *extra):
    server = subprocess.Popen([BOARDSIM, "boot", "--images", arch, *extra], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=ROOT)
    line = server.stderr.readline().decode()
    found = re.search(r"waiting for a debugger on 127\.0\.0\.1:(\d+)", line)
    if not found:
        server.kill()
        raise AssertionError("boardsim did not say where it waits: " + line)
    return server, int(found.group(1))


class Protocol(unittest.TestCase):
    def test_refusals_and_help(self):
        cases = [
            (["boot", "--images", "x64", "--gdb", "12x"], r"--gdb takes \[HOST:\]PORT .*not '12x'"),
            (["boot", "--images", "x64", "--gdb", "70000"], r"--gdb takes \[HOST:\]PORT"),
            (["sel", "--images", "aarch64", "--gdb", "host:"], r"--gdb takes \[HOST:\]PORT"),
            (["boot", "--images", "host", "--gdb", "0"], r"--gdb debugs the shipped images"),
            (["page", "--images", "x64", "--gdb", "192.0.2.1:0"], r"--gdb cannot listen on 192\.0\.2\.1:0: "),
        ]
        for arguments, message in cases:
            with self.subTest(" ".join(arguments)):
                done = subprocess.run([BOARDSIM, *arguments], capture_output=True, timeout=SECONDS, cwd=ROOT)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                errors = done.stderr.decode()
                self.assertEqual(errors.count("\n"), 1, errors)
                self.assertRegex(errors, r"^boardsim: " + message)
        for command in ("boot", "page", "sel"):
            done = subprocess.run([BOARDSIM, command, "--help"], capture_output=True, timeout=SECONDS)
            self.assertEqual(done.returncode, 0)
            self.assertRegex(" ".join(done.stdout.decode().split()), r"--gdb \[HOST:\]PORT .*127\.0\.0\.1 \(this machine only\)")

    def test_interrupt_bad_requests_and_detach(self):
        """Ctrl-C stops the running guest; requests out of reach get errors, not a crash; after
        a detach the boot ends as it would have without the debugger."""
        arch = "x64"
        clean_status, clean_report = boot(arch)
        server, port = waiting_boardsim(arch, "--gdb", "127.0.0.1:0")
        try:
            client = RemoteClient(port)
            self.assertIn(b"qXfer:libraries:read+", client.ask(b"qSupported:swbreak+"))
            cases = [
                (b"m0,8", b"E14"),                  # nothing mapped at 0
                (b"mffffffffffffffff,10", b"E14"),  # a range that wraps around
                (b"m12x,4", b"E01"),                # not a number
                (b"M0,2:0000", b"E14"),
                (b"M0,2:00", b"E01"),               # fewer bytes than it says
                (b"p999", b"E01"),                  # no such register
                (b"Z2,0,4", b"E22"),                # a watchpoint on nothing the guest reaches
                (b"qXfer:features:read:other.xml:0,10", b"E00"),
                (b"vNoSuchPacket", b""),
            ]
            for request, answer in cases:
                self.assertEqual(client.ask(request), answer, request)
            # The interrupt byte right after the resume: the image loads on the way stop
            # (and go on) without taking it, the first instructions of guest code stop with SIGINT.
            client.send(b"$vCont;c#a8\x03", raw=True)
            reply = client.reply()
            while reply.startswith(b"T05library:"):
                reply = client.ask(b"vCont;c")
            self.assertEqual(reply, b"T02thread:1;")
            self.assertEqual(client.ask(b"?"), b"T02thread:1;")
            self.assertNotEqual(client.ask(b"p10")[:12], b"000000000000", "rip should be in a driver")
            self.assertEqual(client.ask(b"D"), b"OK")
            client.connection.close()
            report, _ = server.communicate(timeout=SECONDS)
            self.assertEqual((server.returncode, report.decode()), (clean_status, clean_report))
        finally:
            server.kill()
            server.wait()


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
