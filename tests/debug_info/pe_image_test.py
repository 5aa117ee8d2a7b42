#!/usr/bin/env python3
"""firmware/pe_image.py on damaged images, and debug_companion.py on links it must refuse: each
is refused with one line, never a Python error. The images are the build's.

    pe_image_test.py --build BUILD
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.join(ROOT, "firmware"))
import pe_image  # noqa: E402

BUILD = None


def image_bytes(arch="X64", name="AddressWidthCheckDxe.efi"):
    with open(os.path.join(BUILD, "firmware", arch, name), "rb") as f:
        return bytearray(f.read())


def put(data, offset, fmt, value):
    copy = bytearray(data)
    struct.pack_into(fmt, copy, offset, value)
    return copy


class PeImage(unittest.TestCase):
    def test_damaged_images_are_refused(self):
        good = image_bytes()
        pe = struct.unpack_from("<I", good, 0x3C)[0]
        optional = pe + 24
        sections = optional + struct.unpack_from("<H", good, pe + 20)[0]
        layout = pe_image.read(good)
        cases = [
            ("empty", bytearray(), "no MZ header"),
            ("the PE header past the end", put(good, 0x3C, "<I", len(good) + 8), "no PE signature"),
            ("a 32-bit x86 image", put(good, pe + 4, "<H", 0x14C), "neither X64 nor AARCH64"),
            ("PE32, not PE32+", put(good, optional, "<H", 0x10B), "not PE32+"),
            ("a section's data past the end", put(good, sections + 20, "<I", len(good)), "runs past the end"),
            ("a debug directory of 27 bytes", put(good, optional + 116 + 8 * pe_image.DEBUG_DIRECTORY, "<I", 27),
             "no multiple of 28"),
            ("a debug directory in no section", put(good, optional + 112 + 8 * pe_image.DEBUG_DIRECTORY, "<I", 0x7FFF0000),
             "lies in no section"),
            ("a CodeView record that is no RSDS", put(good, layout.codeview.offset, "<I", 0x3031424E), "not an RSDS record"),
            ("a CodeView record past the end", put(good, layout.debug_entries[0] + 24, "<I", len(good) - 8),
             "not an RSDS record"),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(pe_image.PeError, message):
                    pe_image.read(data)

    def test_every_cut_is_an_error_or_an_image(self):
        # Any other exception fails the test.
        good = image_bytes("AARCH64")
        for length in range(0, len(good), 61):
            try:
                pe_image.read(good[:length])
            except pe_image.PeError:
                pass

    def test_the_images_read(self):
        for arch in ("X64", "AARCH64"):
            with self.subTest(arch):
                layout = pe_image.read(image_bytes(arch))
                self.assertEqual(layout.architecture, arch)
                self.assertEqual(layout.codeview.name, "AddressWidthCheckDxe.debug")
                self.assertEqual([s.name for s in layout.sections], [".text", ".rdata", ".data", ".reloc"])


class DebugCompanion(unittest.TestCase):
    def test_links_it_refuses(self):
        script = os.path.join(ROOT, "firmware", "debug_companion.py")
        image = os.path.join(BUILD, "firmware", "X64", "AddressWidthCheckDxe.efi")
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ("a file that is not there", os.path.join(folder, "none"), "AddressWidthCheckDxe.debug", "cannot read"),
                ("a link naming another companion", image, "Other.debug", "does not name Other.debug"),
                ("a link without DWARF", image, "AddressWidthCheckDxe.debug", "no .debug_info section"),
            ]
            for what, linked, companion, message in cases:
                with self.subTest(what):
                    done = subprocess.run([sys.executable, script, "--linked", linked, "--objcopy", "llvm-objcopy",
                                           "--image", os.path.join(folder, "x.efi"),
                                           "--companion", os.path.join(folder, companion)], capture_output=True, text=True)
                    self.assertEqual(done.returncode, 3, done.stderr)
                    self.assertIn(message, done.stderr)
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build)
    unittest.main(argv=[sys.argv[0], *rest])
