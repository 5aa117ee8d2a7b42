#!/usr/bin/env python3
"""Turns an address from a firmware exception dump back into a driver, a function and a source
file, from the linker maps the build leaves in build/firmware/work/<ARCH>/<Name>.map.

  scripts/fault_address.py [--build DIR] [--arch X64|AARCH64] [--qemu] < dump.txt
  scripts/fault_address.py [--build DIR] [--arch X64|AARCH64] [--qemu] --base IMAGEBASE [--driver NAME] ADDRESS

From a dump, it takes the faulting address (RIP, ELR or PC) and, when the firmware printed it,
the image's base and name ("Find image ... NAME.efi (ImageBase=..."). The offset into the image
is ADDRESS - IMAGEBASE (our images are linked at base 0, so it is the map's RVA); the function is
the last public symbol at or below it. Without a name, every driver whose code covers the offset
is listed. --qemu reads the maps of the QEMU image set (build/firmware/work/qemu/<ARCH>/).

The shipped images carry no line tables; the function and the offset into it, with the source
file, lead to the line: disassemble the object named (llvm-objdump -d OBJECT) at that offset.
Exit status: 0 found, 1 no driver's code holds the address, 2 bad usage, 3 a map cannot be read.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAULT = re.compile(r"\b(?:RIP|ELR|PC)\s*[-=:]?\s*(?:0x)?([0-9A-Fa-f]{8,16})\b")
FOUND = re.compile(r"Find image based on IP\(0x[0-9A-Fa-f]+\)\s+(\S+)\s+\(ImageBase=(?:0x)?([0-9A-Fa-f]+)")
SYMBOL = re.compile(r"^\s*[0-9A-Fa-f]{4}:[0-9A-Fa-f]{8}\s+(\S+)\s+([0-9A-Fa-f]{16})\s+(?:f\s+)?(\S+)\s*$")
TEXT = re.compile(r"^\s*0001:([0-9A-Fa-f]{8})\s+([0-9A-Fa-f]{8})H\s+\.text\b")


def read_map(path):
    """(start and end of .text as RVAs, [(rva, symbol, object)] sorted)."""
    try:
        lines = open(path).read().splitlines()
    except OSError as e:
        print(f"fault_address.py: {path}: cannot read: {e.strerror}", file=sys.stderr)
        sys.exit(3)
    symbols, text_length = [], 0
    for line in lines:
        m = TEXT.match(line)
        if m:
            text_length = int(m.group(2), 16)
        m = SYMBOL.match(line)
        if m:
            symbols.append((int(m.group(2), 16), m.group(1), m.group(3)))
    symbols.sort()
    text_start = min((rva for rva, _, _ in symbols), default=0x1000)
    return (text_start, text_start + text_length), symbols


def demangle(name):
    tool = shutil.which("llvm-undname")
    if tool and name.startswith("?"):
        out = subprocess.run([tool, name], capture_output=True, text=True).stdout.splitlines()
        if len(out) >= 2 and out[1].strip():
            return out[1].strip()
    return name


def source_of(obj):
    base = obj.split(":")[-1]
    if base.endswith(".obj"):
        base = base[:-4]
    hits = [p for folder in ("drivers", "lib", "qemu") for p in glob.glob(os.path.join(ROOT, folder, "**", base), recursive=True)]
    return os.path.relpath(hits[0], ROOT) if len(hits) == 1 else base


def describe(driver, map_path, rva):
    (start, end), symbols = read_map(map_path)
    if not start <= rva < end:
        return None
    below = [s for s in symbols if s[0] <= rva]
    if not below:
        return None
    at, name, obj = below[-1]
    return (f"{driver} + 0x{rva:X}: {demangle(name)} + 0x{rva - at:X}\n"
            f"  in {source_of(obj)} (object {obj}; map {os.path.relpath(map_path)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (default: build/)")
    parser.add_argument("--arch", choices=["X64", "AARCH64"], default="X64")
    parser.add_argument("--qemu", action="store_true", help="the QEMU image set's maps")
    parser.add_argument("--base", help="the image's base address (hex), from the dump or the loaded-image list")
    parser.add_argument("--driver", help="the driver's name, when known")
    parser.add_argument("address", nargs="?", help="the faulting address (hex)")
    args = parser.parse_args()

    def number(text, what):
        try:
            return int(text, 16)
        except ValueError:
            parser.error(f"{what} {text!r} is not a hex number")

    driver = args.driver
    if args.address is None:
        if sys.stdin.isatty():
            parser.error("give ADDRESS and --base, or the exception dump on standard input")
        dump = sys.stdin.read()
        fault, found = FAULT.search(dump), FOUND.search(dump)
        if not fault:
            parser.error("the dump holds no RIP, ELR or PC")
        address = int(fault.group(1), 16)
        if found:
            driver = driver or re.sub(r"\.(efi|dll|pdb)$", "", os.path.basename(found.group(1)))
            base = int(found.group(2), 16)
        elif args.base:
            base = number(args.base, "--base")
        else:
            parser.error("the dump names no ImageBase: give --base (the image's load address)")
    else:
        if not args.base:
            parser.error("--base is needed with an ADDRESS")
        address, base = number(args.address, "ADDRESS"), number(args.base, "--base")
    if address < base:
        parser.error(f"the address 0x{address:X} lies below the base 0x{base:X}")
    rva = address - base

    work = os.path.join(args.build, "firmware", "work", *(["qemu"] if args.qemu else []), args.arch)
    maps = sorted(glob.glob(os.path.join(work, "*.map")))
    if not maps:
        print(f"fault_address.py: no linker maps in {work}: build the real images (-DFIRMWARE_IMAGES=ON)",
              file=sys.stderr)
        return 3
    if driver:
        maps = [m for m in maps if os.path.basename(m) == driver + ".map"]
        if not maps:
            print(f"fault_address.py: {driver} is not one of our images ({work})", file=sys.stderr)
            return 1
    answers = [a for a in (describe(os.path.basename(m)[:-4], m, rva) for m in maps) if a]
    if not answers:
        print(f"fault_address.py: offset 0x{rva:X} lies in no driver's code here: not one of ours, or a wrong base")
        return 1
    if len(answers) > 1:
        print(f"The offset 0x{rva:X} is in the code of {len(answers)} drivers; the dump's image name decides:")
    print("\n".join(answers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
