#!/usr/bin/env python3
"""scripts/fault_address.py on what firmware and boardsim really print, against the build's
images and debug companions.

The dumps are the lines Debian's OVMF and AAVMF printed in the QEMU fault test
(tests/qemu/fault_dump_test.py), and the fault line boardsim printed for the same patch in a
shipped image, with the addresses made fields: the place asked about is the
first instruction of GetSocketCount in AddressWidthCheckDxe of this build, so the answer is
known from the linker map without the test reading the DWARF itself.

    fault_address_test.py --build BUILD
"""
import argparse
import os
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "fault_address.py")
sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.join(ROOT, "firmware"))
import linker_map  # noqa: E402
import pe_image  # noqa: E402

BUILD = None

OVMF_DUMP = """\
!!!! X64 Exception Type - 06(#UD - Invalid Opcode)  CPU Apic ID - 00000000 !!!!
RIP  - {rip:016X}, CS  - 0000000000000038, RFLAGS - 0000000000000202
RAX  - 0000000000000001, RCX - 0000000008000310, RDX - 000000001E602018
RBX  - 0000000000000001, RSP - 000000001FEFA700, RBP - 000000001E68AD01
CR0  - 0000000080010033, CR2 - 0000000000000000, CR3 - 000000001F801000
FXSAVE_STATE - 000000001FEFA360
!!!! Find image based on IP(0x{rip:X}) {pdb} (ImageBase={base:016X}, EntryPoint={entry:016X}) !!!!
"""
AAVMF_DUMP = "\n\nSynchronous Exception at 0x{rip:016X}\n\n\nSynchronous Exception at 0x{rip:016X}\n"
TRACE = "QemuPlatformDxe: loaded from flash: {name} at 0x{base:X}\n"


def run(arguments, given=b""):
    done = subprocess.run([sys.executable, SCRIPT, "--build", BUILD, *arguments], input=given, capture_output=True)
    return done.returncode, (done.stdout + done.stderr).decode("latin-1")


def function_rva(arch, driver, function):
    return linker_map.read(os.path.join(BUILD, "firmware", "work", arch, driver + ".map")).function_range(function)[0]


def entry_rva(arch, driver):
    return pe_image.read_file(os.path.join(BUILD, "firmware", arch, driver + ".efi")).entry_point


class FaultAddress(unittest.TestCase):
    def setUp(self):
        self.rva = {arch: function_rva(arch, "AddressWidthCheckDxe", "GetSocketCount") for arch in ("X64", "AARCH64")}
        self.entry = entry_rva("X64", "AddressWidthCheckDxe")

    def answer(self, arch):
        """The first lines of the answer for the first instruction of GetSocketCount."""
        return (rf"AddressWidthCheckDxe \+ 0x{self.rva[arch]:X}: GetSocketCount \+ 0x0\n"
                rf"  #0 GetSocketCount +drivers/address_width_check/socket_count\.cpp:\d+:\d+\n")

    def check(self, arguments, given, status, patterns, absent=()):
        got_status, output = run(arguments, given.encode("latin-1"))
        self.assertEqual(got_status, status, output)
        for pattern in patterns:
            self.assertRegex(output, pattern)
        for pattern in absent:
            self.assertNotRegex(output, pattern)
        self.assertNotIn("Traceback", output)

    def test_ovmf_dumps(self):
        base = 0x1E5FE000
        rip = base + self.rva["X64"]
        several = r"The offset 0x[0-9A-F]+ is in the code of [2-9] drivers"
        cases = [
            # what the image names, what EntryPoint the dump gives -> status, answer
            ("AddressWidthCheckDxe.debug", base + self.entry, 0, [r"\A" + self.answer("X64")], [several, "careful"]),
            ("(No PDB)", base + self.entry, 0, [r"\A" + self.answer("X64")], [several]),
            ("(No PDB)", base + 0x10, 0, [several, self.answer("X64")], []),
            ("AddressWidthCheckDxe.debug", base + 0x10, 0,
             [r"careful: AddressWidthCheckDxe's entry point is at 0x[0-9A-F]+ here, the dump's at 0x10: not the image "
              r"that ran", self.answer("X64")], [several]),
            ("/build/edk2/Build/OvmfX64/RELEASE_GCC5/X64/MdeModulePkg/Core/Dxe/DxeMain/DEBUG/DxeCore.dll",
             base + self.entry, 1, [r"the fault is in DxeCore, which is none of our X64 images"], []),
        ]
        for pdb, entry, status, patterns, absent in cases:
            with self.subTest(pdb=pdb, entry=hex(entry)):
                dump = "BdsDxe: loading Boot0002\n" + OVMF_DUMP.format(rip=rip, pdb=pdb, base=base, entry=entry)
                self.check([], dump, status, patterns, absent)
        with self.subTest("a dump from X64 firmware read for AArch64 images"):
            dump = OVMF_DUMP.format(rip=rip, pdb="(No PDB)", base=base, entry=base + self.entry)
            self.check(["--arch", "AARCH64"], dump, 2, [r"the dump is from X64 firmware, not AARCH64"])
        with self.subTest("a base above the address"):
            dump = OVMF_DUMP.format(rip=rip, pdb="(No PDB)", base=rip + 0x1000, entry=base + self.entry)
            self.check([], dump, 2, [r"lies below the base"])

    def test_aavmf_dumps(self):
        base, other = 0x7F803000, 0x7F7FD000
        rip = base + self.rva["AARCH64"]
        dump = AAVMF_DUMP.format(rip=rip)
        loaded = TRACE.format(name="PinDirectionDxe", base=base) + TRACE.format(name="AddressWidthCheckDxe", base=other)
        cases = [
            # what comes before the dump, options -> status, answer
            ("the dump's line alone", "", [], 2,
             [r"the dump gives the faulting address 0x7F80[0-9A-F]+ but no image base", r"dispatch trace",
              r"dh -v -p LoadedImage"]),
            ("the dispatch trace before it", TRACE.format(name="AddressWidthCheckDxe", base=base), [], 0,
             [r"\A" + self.answer("AARCH64")]),
            ("the base used again by a later image: the later one ran", loaded +
             TRACE.format(name="PinDirectionDxe", base=other) + TRACE.format(name="AddressWidthCheckDxe", base=base), [], 0,
             [r"\A" + self.answer("AARCH64")]),
            ("a later image over the driver: the address is the later one's",
             TRACE.format(name="AddressWidthCheckDxe", base=base) + TRACE.format(name="PinDirectionDxe", base=base), [], 0,
             [rf"\APinDirectionDxe \+ 0x{self.rva['AARCH64']:X}: "]),
            ("a later image of the firmware's over the driver",
             TRACE.format(name="AddressWidthCheckDxe", base=base) + TRACE.format(name="Shell", base=base + 0x1000), [], 1,
             [r"address 0x7F80[0-9A-F]+ lies in no driver's code here \(AARCH64\)"]),
            ("a DEBUG firmware's loader line",
             f"Loading driver at 0x{base:011X} EntryPoint=0x{base + 0x1000:011X} AddressWidthCheckDxe.efi\n", [], 0,
             [r"\A" + self.answer("AARCH64")]),
            ("--base without a name", "", ["--base", f"{base:X}"], 0,
             [r"is in the code of [2-9] drivers", self.answer("AARCH64")]),
            ("--base and --driver", "", ["--base", f"{base:X}", "--driver", "AddressWidthCheckDxe"], 0,
             [r"\A" + self.answer("AARCH64")]),
        ]
        for what, before, arguments, status, patterns in cases:
            with self.subTest(what):
                self.check(arguments, before + dump, status, patterns)

    def test_boardsim_reports(self):
        x64, aarch64 = self.rva["X64"], self.rva["AARCH64"]
        line = ("cpu-fault in AddressWidthCheckDxe: an undefined instruction or a trap the firmware does not handle at "
                "AddressWidthCheckDxe+0x{:x}; the boot ended there\n")
        report = ('{"faults": [{"kind": "cpu-fault", "image": "AddressWidthCheckDxe", "detail": "a read of address 0x0 at '
                  f'AddressWidthCheckDxe+0x{aarch64:x}; the boot ended there"}}, {{"kind": "cpu-fault", "image": '
                  '"PinDirectionDxe", "detail": "a branch into data at PinDirectionDxe+0x2; the boot ended there"}]}')
        cases = [
            ("a fault line, X64", ["--arch", "X64"], "Faults\n------\n  " + line.format(x64), 0, [r"\A" + self.answer("X64")]),
            ("a fault line, AArch64", ["--arch", "AARCH64"], line.format(aarch64), 0, [r"\A" + self.answer("AARCH64")]),
            ("the JSON report: every fault", ["--arch", "AARCH64"], report, 1,
             [r"\A" + self.answer("AARCH64"), r"offset 0x2 lies in no driver's code here \(AARCH64, PinDirectionDxe\)"]),
            ("a fault line without --arch", [], line.format(x64), 2, [r"give --arch X64 or AARCH64"]),
        ]
        for what, arguments, given, status, patterns in cases:
            with self.subTest(what):
                self.check(arguments, given, status, patterns)

    def test_command_line(self):
        rva = self.rva["X64"]
        cases = [
            ("NAME+0xOFFSET", ["--arch", "X64", f"AddressWidthCheckDxe+0x{rva:x}"], "", 0, [r"\A" + self.answer("X64")]),
            ("ADDRESS and --base", ["--arch", "X64", "--base", "0x100000", "--driver", "AddressWidthCheckDxe",
                                    f"0x{0x100000 + rva:x}"], "", 0, [r"\A" + self.answer("X64")]),
            ("NAME+0xOFFSET as JSON", ["--json", "--arch", "X64", f"AddressWidthCheckDxe+0x{rva:x}"], "", 0,
             [r'"function": "GetSocketCount",\s+"function_offset": 0,\s+"frames": \[\s+\{\s+"function": "GetSocketCount",'
              r'\s+"file": "drivers/address_width_check/socket_count.cpp",\s+"line": \d+']),
            ("JSON for a driver that is none of ours", ["--json", "--arch", "X64", "NoSuchDxe+0x1000"], "", 1,
             [r'"asked": "offset 0x1000",\s+"answers": \[\]']),
            ("an offset past the code", ["--arch", "X64", "AddressWidthCheckDxe+0x100000"], "", 1, [r"lies in no driver's code here \(X64, AddressWidthCheckDxe\)"]),
            ("a driver that is none of ours", ["--arch", "X64", "NoSuchDxe+0x1000"], "", 1, [r"which is none of our X64 images"]),
            ("an address that is no number", ["--base", "0x1000", "0x12zz"], "", 2, [r"ADDRESS '0x12zz' is not a hex number"]),
            ("an input without a fault", ["--arch", "X64"], "Shell> ls\nfs0:\n", 2, [r"the input holds no fault"]),
            ("bytes that are no text", ["--arch", "X64"], "\x00\xff\xfe" * 500 + "RIP - zz", 2, [r"the input holds no fault"]),
            ("a folder without images", ["--images", os.path.join(BUILD, "firmware", "work"), "AddressWidthCheckDxe+0x10"],
             "", 3, [r"no images \(NAME\.efi\) there"]),
            ("another architecture's images", ["--arch", "X64", "--images", os.path.join(BUILD, "firmware", "AARCH64"),
                                               "AddressWidthCheckDxe+0x10"], "", 2, [r"are for AARCH64, the fault happened on X64"]),
        ]
        for what, arguments, given, status, patterns in cases:
            with self.subTest(what):
                self.check(arguments, given, status, patterns)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build)
    unittest.main(argv=[sys.argv[0], *rest])
