#!/usr/bin/env python3
"""Checks that each image's debug companion describes that very image, for every driver of
both architectures (build/firmware/<ARCH>/) and every image of the QEMU set
(build/firmware/qemu/<ARCH>/):

  - the image's CodeView record names NAME.debug; the companion's has the same GUID and age
    and names no file (llvm-symbolizer would take a name for a PDB to look for);
  - the image holds no DWARF, the companion holds DWARF (.debug_info, .debug_abbrev,
    .debug_line, .debug_str);
  - both have the same entry point, image size and loaded sections (name, address, size),
    with the same bytes, the record's file name apart;
  - every function the linker map lists alone at its address is, for llvm-symbolizer reading
    the companion, a function of that name starting at that address;
  - gdb-multiarch (with --gdb) reads the companion: the entry point's address is a line of
    lib/uefi_kit/module/module_entry.cpp;
  - neither file holds the path of the source or the build folder.

    check_companions.py --firmware build/firmware --drivers A,B,... --source SRC --build BUILD [--gdb GDB]
Exit status: 0 all hold, 1 a check failed, 2 bad usage."""

import argparse
import glob
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "firmware"))
import linker_map  # noqa: E402
import pe_image  # noqa: E402

DWARF = (".debug_info", ".debug_abbrev", ".debug_line", ".debug_str")


def symbolized_name(name):
    """llvm-symbolizer's function name, without parameters, template arguments or qualification."""
    return name.split("(")[0].split("<")[0].split("::")[-1]


def loaded_bytes(data, section):
    return data[section.file_offset:section.file_offset + min(section.size, section.file_size)]


def check_pair(image_path, companion_path, map_path, forbidden, gdb):
    problems = []
    name = os.path.basename(image_path)[:-4]
    try:
        with open(image_path, "rb") as f:
            image_data = bytearray(f.read())
        with open(companion_path, "rb") as f:
            companion_data = f.read()
        image, companion = pe_image.read(image_data), pe_image.read(companion_data)
    except (OSError, pe_image.PeError) as e:
        return [str(e)]

    named, own = image.codeview, companion.codeview
    if named is None or named.name != name + ".debug":
        problems.append(f"the image's CodeView record names {named.name if named else None!r}, not {name}.debug")
    if own is None or named is None or (own.guid, own.age) != (named.guid, named.age) or own.name:
        problems.append("the companion's CodeView record is not the image's GUID and age without a name")
    if any(s.name.startswith(".debug") for s in image.sections):
        problems.append("the image holds DWARF sections")
    problems += [f"the companion lacks {s}" for s in DWARF if companion.section(s) is None]

    if image.entry_point != companion.entry_point:
        problems.append("the entry points differ")
    loaded = [(s.name, s.address, s.size) for s in image.sections]
    if loaded != [(s.name, s.address, s.size) for s in companion.sections[:len(loaded)]]:
        problems.append(f"loaded sections differ: {loaded} against the companion's")
    elif named is not None:
        # Apart from the file name in the record, which the companion leaves blank, and where
        # each file holds the debug entries' data: the companion's headers are longer.
        start = named.offset + pe_image.CODEVIEW_HEADER
        image_data[start:named.offset + named.size] = bytes(named.offset + named.size - start)
        companion_data = bytearray(companion_data)
        for data, layout in ((image_data, image), (companion_data, companion)):
            for entry in layout.debug_entries:
                at = entry + pe_image.DEBUG_ENTRY_FILE_OFFSET
                data[at:at + 4] = bytes(4)
        for ours, theirs in zip(image.sections, companion.sections):
            if loaded_bytes(image_data, ours) != loaded_bytes(companion_data, theirs):
                problems.append(f"{ours.name}: the bytes differ")

    alone = {}
    for rva, symbol in linker_map.read(map_path).functions():
        alone.setdefault(rva, []).append(symbol)
    functions = sorted((rva, names[0]) for rva, names in alone.items() if len(names) == 1)
    if not functions:
        problems.append(f"{map_path}: no functions")
    done = subprocess.run(["llvm-symbolizer", "--obj", companion_path, "--inlining", "--output-style=JSON",
                           *(f"0x{rva:x}" for rva, _ in functions)], capture_output=True, text=True)
    answers = json.loads(done.stdout) if done.returncode == 0 and done.stdout.strip() else []
    if len(answers) != len(functions):
        problems.append(f"llvm-symbolizer answered {len(answers)} of {len(functions)} addresses: {done.stderr.strip()}")
    for (rva, symbol), answer in zip(functions, answers):
        frame = answer["Symbol"][-1]  # the function itself, after the calls inlined into it
        start = int(frame.get("StartAddress") or "-1", 16)  # none when no function is there
        if symbolized_name(frame.get("FunctionName", "")) != linker_map.plain_name(symbol) or start != rva:
            problems.append(f"0x{rva:X}: the map has {symbol}, the companion {frame.get('FunctionName')} "
                            f"from 0x{start:X}")

    if gdb:
        done = subprocess.run([gdb, "-batch", "-nx", "-ex", f"info line *0x{image.entry_point:x}", companion_path],
                              capture_output=True, text=True)
        if 'of "lib/uefi_kit/module/module_entry.cpp"' not in done.stdout:
            problems.append(f"gdb: the entry point is no line of module_entry.cpp: {done.stdout}{done.stderr}".strip())

    for path, data in ((image_path, image_data), (companion_path, companion_data)):
        for folder in forbidden:
            if folder.encode() in data:
                problems.append(f"{os.path.basename(path)} holds the path {folder}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--firmware", required=True, help="the build's firmware folder")
    parser.add_argument("--drivers", required=True, help="the shipped drivers, comma-separated")
    parser.add_argument("--architectures", default="X64,AARCH64")
    parser.add_argument("--source", required=True, help="the source folder, which no file may name")
    parser.add_argument("--build", required=True, help="the build folder, which no file may name")
    parser.add_argument("--gdb", help="gdb-multiarch, to check it reads each shipped companion")
    args = parser.parse_args()
    forbidden = [os.path.realpath(args.source), os.path.realpath(args.build)]
    pairs = []
    for arch in args.architectures.split(","):
        for driver in args.drivers.split(","):
            pairs.append((os.path.join(args.firmware, arch), driver, os.path.join(args.firmware, "work", arch), args.gdb))
        qemu = os.path.join(args.firmware, "qemu", arch)
        for image in sorted(glob.glob(os.path.join(qemu, "*.efi"))):
            pairs.append((qemu, os.path.basename(image)[:-4], os.path.join(args.firmware, "work", "qemu", arch), None))
    failed = 0
    for folder, name, work, gdb in pairs:
        problems = check_pair(os.path.join(folder, name + ".efi"), os.path.join(folder, name + ".debug"),
                              os.path.join(work, name + ".map"), forbidden, gdb)
        where = os.path.relpath(os.path.join(folder, name), args.firmware)
        for problem in problems:
            print(f"FAIL {where}: {problem}")
        failed += bool(problems)
    print(f"{len(pairs) - failed} of {len(pairs)} images and their debug companions agree")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
