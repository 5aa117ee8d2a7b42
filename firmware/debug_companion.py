#!/usr/bin/env python3
"""Splits one link of a driver into the image that ships and its debug companion.

  debug_companion.py --linked LINKED --objcopy llvm-objcopy --image NAME.efi --companion NAME.debug

LINKED is lld-link's output with /debug: the image, the DWARF of its objects in .debug_*
sections after its loaded ones, and a CodeView record in its debug directory naming the
companion (/pdbaltpath). First LINKED gets its identity from its contents: the record's GUID
and the time stamps (COFF header, debug entries), which lld-link derives from the PDB it wrote
and so from its command line and folders, become a SHA-256 of the file with those fields zeroed.
The image is then LINKED without the DWARF sections (llvm-objcopy --strip-debug: the loaded
sections keep their addresses and bytes). The companion is LINKED itself, with the file name in
its own CodeView record blanked: GUID and age stay, so the pair can be matched, but
llvm-symbolizer takes a COFF file that names a file there for one with a PDB, and would look
for that instead of reading the DWARF beside it.

Exit status: 0 written, 2 bad usage, 3 a file could not be read or written, or LINKED is not
what the link should have made.
"""
import argparse
import hashlib
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_image  # noqa: E402


class Refused(Exception):
    pass


def stamp(linked, layout):
    """Sets the GUID and the time stamps of LINKED (a bytearray) from a hash of the rest."""
    guid = layout.codeview.offset + 4
    linked[guid:guid + 16] = bytes(16)
    for at in layout.time_stamps():
        linked[at:at + 4] = bytes(4)
    digest = hashlib.sha256(linked).digest()
    linked[guid:guid + 16] = digest[:16]
    for at in layout.time_stamps():
        linked[at:at + 4] = digest[16:20]


def split(linked_path, objcopy, image_path, companion_path):
    try:
        with open(linked_path, "rb") as f:
            linked = bytearray(f.read())
    except OSError as e:
        raise Refused(f"{linked_path}: cannot read: {e.strerror}")
    try:
        layout = pe_image.read(linked)
    except pe_image.PeError as e:
        raise Refused(f"{linked_path}: {e}")
    wanted = os.path.basename(companion_path)
    if layout.codeview is None or layout.codeview.name != wanted:
        raise Refused(f"{linked_path}: its CodeView record does not name {wanted} (link with /debug /pdbaltpath:{wanted})")
    if layout.section(".debug_info") is None:
        raise Refused(f"{linked_path}: no .debug_info section (compile with -gdwarf)")
    stamp(linked, layout)
    try:
        with open(linked_path, "wb") as f:
            f.write(linked)
    except OSError as e:
        raise Refused(f"{linked_path}: cannot write: {e.strerror}")
    done = subprocess.run([objcopy, "--strip-debug", linked_path, image_path], capture_output=True, text=True)
    if done.returncode != 0:
        raise Refused(f"{objcopy} --strip-debug {linked_path}: {done.stderr.strip()}")
    name = layout.codeview.offset + pe_image.CODEVIEW_HEADER
    end = layout.codeview.offset + layout.codeview.size
    linked[name:end] = bytes(end - name)
    try:
        with open(companion_path, "wb") as f:
            f.write(linked)
    except OSError as e:
        raise Refused(f"{companion_path}: cannot write: {e.strerror}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--linked", required=True, help="lld-link's output, with DWARF and the CodeView record")
    parser.add_argument("--objcopy", required=True, help="llvm-objcopy")
    parser.add_argument("--image", required=True, help="the image to write, NAME.efi")
    parser.add_argument("--companion", required=True, help="the companion to write, NAME.debug")
    args = parser.parse_args()  # exits 2 on bad usage, 0 after --help
    try:
        split(args.linked, args.objcopy, args.image, args.companion)
    except Refused as e:
        print(f"debug_companion.py: {e}", file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
