#!/usr/bin/env python3
"""Turns the place of a fault in one of our driver images back into the function, the source
line and the inlined calls that led there: from an exception dump of real firmware, from
boardsim's fault lines, or from an address and the image's base.

  scripts/fault_address.py [options] < dump.txt
  scripts/fault_address.py [options] --base IMAGEBASE [--driver NAME] ADDRESS
  scripts/fault_address.py [options] NAME+0xOFFSET

What it reads on standard input (a whole console log will do):
  OVMF (X64)      RIP - ADDRESS, and "Find image based on IP(...) NAME.debug (ImageBase=...,
                  EntryPoint=...)" or "(No PDB)" in its place: the image named, or else the one
                  whose entry point the dump's EntryPoint is
  AAVMF (AArch64) "Synchronous Exception at ADDRESS" (Debian's build prints no more); the base
                  comes from --base or from the QEMU platform driver's dispatch trace in the same
                  log ("QemuPlatformDxe: loaded from flash: NAME at 0xBASE")
  boardsim        "... at NAME+0xOFFSET" in a fault line of the text or JSON report, every one

The offset in the image is ADDRESS - IMAGEBASE (our images are linked at base 0). Each image's
debug companion, NAME.debug beside NAME.efi, gives the function, file:line and the inlined
frames through llvm-symbolizer (Debian package llvm). Without a companion, the linker map in
build/firmware/work/ gives the public function at or below the offset and its object. --json
prints the same as JSON: per place asked, the images whose code holds it, each with function,
offset in it and frames (innermost first: function, file, line, column).

Images: build/firmware/<ARCH>/ (--qemu: build/firmware/qemu/<ARCH>/, the QEMU set), or the
folder --images names (a copy of either, or an EDK II module folder; no linker maps then). The
architecture comes from the dump (OVMF: X64, AAVMF: AARCH64), else from --arch; it may be left
out when only one architecture's images are there.
Exit status: 0 found, 1 no image's code holds the address, 2 bad usage or a dump without what is
needed (the message says what to give), 3 an image, companion or map cannot be read.
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.join(ROOT, "firmware"))
import linker_map  # noqa: E402
import pe_image  # noqa: E402

HEX = r"(?:0x)?([0-9A-Fa-f]{1,16})"
X64_DUMP = re.compile(r"X64 Exception Type")
AARCH64_DUMP = re.compile(r"Synchronous Exception at|\bELR\b|\bESR\b")
REGISTER = re.compile(r"\b(?:RIP|ELR|PC)\s*[-=:]?\s*(?:0x)?([0-9A-Fa-f]{8,16})\b")
SYNCHRONOUS = re.compile(r"Synchronous Exception at 0x([0-9A-Fa-f]{1,16})")
FOUND = re.compile(r"Find image based on IP\(0x[0-9A-Fa-f]+\)\s+(\(No PDB\)|\S+)\s+\(ImageBase=" + HEX +
                   r"(?:,\s*EntryPoint=" + HEX + r")?")
TRACE = re.compile(r"QemuPlatformDxe: loaded from flash: (\w+) at 0x([0-9A-Fa-f]{1,16})")
LOADING = re.compile(r"Loading driver at 0x([0-9A-Fa-f]{1,16}) EntryPoint=0x[0-9A-Fa-f]+ (\w+)\.efi")
PLACE = re.compile(r"([A-Za-z_]\w*)\+0x([0-9A-Fa-f]{1,16})")
REPORTED = re.compile(r"\bat ([A-Za-z_]\w*)\+0x([0-9A-Fa-f]{1,16})\b")
BASE_HELP = ("give --base, the image's load address: the QEMU platform driver's dispatch trace prints it "
             "(\"QemuPlatformDxe: loaded from flash: NAME at 0x...\"; give the whole console log), and so does "
             "the UEFI shell (\"dh -v -p LoadedImage\": ImageBase of each loaded image)")


class Refused(Exception):
    """Input that cannot be resolved: one line for the user, exit status 2."""


class Unreadable(Exception):
    """A file that cannot be read: exit status 3."""


class Driver:
    """One image of the set: its image file, debug companion and linker map, where present."""

    def __init__(self, name, image, companion, map_path):
        self.name, self.image, self.companion, self.map = name, image, companion, map_path
        self._layout = None

    def layout(self):
        if self._layout is None:
            try:
                self._layout = pe_image.read_file(self.image)
            except OSError as e:
                raise Unreadable(f"{self.image}: cannot read: {e.strerror}")
            except pe_image.PeError as e:
                raise Unreadable(f"{self.image}: {e}")
        return self._layout

    def code(self):
        """The RVA range of the image's code."""
        if self.image:
            text = self.layout().section(".text")
            return (text.address, text.address + text.size) if text else (0, 0)
        return read_map(self.map).code

    def size(self):
        return self.layout().image_size if self.image else self.code()[1]


def read_map(path):
    try:
        return linker_map.read(path)
    except OSError as e:
        raise Unreadable(f"{path}: cannot read: {e.strerror}")


def image_set(folder, work):
    """The drivers by name: images and companions from FOLDER, linker maps from WORK (None: no
    maps)."""
    drivers = {}
    for image in sorted(glob.glob(os.path.join(folder, "*.efi"))):
        name = os.path.basename(image)[:-4]
        companion = os.path.join(folder, name + ".debug")
        map_path = os.path.join(work, name + ".map") if work else None
        drivers[name] = Driver(name, image, companion if os.path.exists(companion) else None,
                               map_path if map_path and os.path.exists(map_path) else None)
    for map_path in sorted(glob.glob(os.path.join(work, "*.map"))) if work else []:
        name = os.path.basename(map_path)[:-4]
        drivers.setdefault(name, Driver(name, None, None, map_path))
    return drivers


def build_folders(build, qemu, arch):
    """The build's images folder and linker-map folder for ARCH."""
    subset = ["qemu"] if qemu else []
    return os.path.join(build, "firmware", *subset, arch), os.path.join(build, "firmware", "work", *subset, arch)


def choose_images(args, dump_arch):
    """(architecture, drivers): the images folder given, or the build's folder of the
    architecture the dump or --arch names, or the only one built."""
    if dump_arch and args.arch and dump_arch != args.arch:
        raise Refused(f"the dump is from {dump_arch} firmware, not {args.arch}")
    wanted = dump_arch or args.arch
    if args.images:
        drivers = image_set(args.images, None)
        if not drivers:
            raise Unreadable(f"{args.images}: no images (NAME.efi) there")
        arch = next(iter(drivers.values())).layout().architecture
        if wanted and arch != wanted:
            raise Refused(f"the images in {args.images} are for {arch}, the fault happened on {wanted}")
        return arch, drivers
    if not wanted:
        built = [a for a in ("X64", "AARCH64") if image_set(*build_folders(args.build, args.qemu, a))]
        if len(built) != 1:
            raise Refused("give --arch X64 or AARCH64: the input does not say which images ran")
        wanted = built[0]
    folder, work = build_folders(args.build, args.qemu, wanted)
    drivers = image_set(folder, work)
    if not drivers:
        raise Unreadable(f"no images or linker maps for {wanted} in {folder}: build the real images (-DFIRMWARE_IMAGES=ON)")
    return wanted, drivers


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


def symbolize(driver, rva, symbolizer):
    """The frames at RVA from the companion, innermost first, as llvm-symbolizer's JSON gives
    them, or None when it found no function there."""
    done = subprocess.run([symbolizer, "--obj", driver.companion, "--inlining", "--output-style=JSON", f"0x{rva:x}"],
                          capture_output=True, text=True)
    try:
        answer = json.loads(done.stdout) if done.stdout.strip() else []
        frames = (answer[0] if isinstance(answer, list) else answer)["Symbol"]
    except (ValueError, KeyError, IndexError, TypeError):
        frames = []
    if done.returncode != 0 or not frames or frames[0].get("FunctionName") in (None, "", "??"):
        return None
    return frames


def shown_path(path):
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


def describe(driver, rva, symbolizer):
    """What lies at RVA in DRIVER, as a dict (image, offset, function, function_offset, frames
    innermost first with function, file, line, column; source: the companion or map read), or
    None when its code does not hold RVA."""
    start, end = driver.code()
    if not start <= rva < end:
        return None
    answer = {"image": driver.name, "offset": rva}
    if driver.companion and symbolizer:
        frames = symbolize(driver, rva, symbolizer)
        if frames:
            outer = frames[-1]
            return dict(answer, function=outer["FunctionName"],
                        function_offset=rva - int(outer["StartAddress"], 16) if outer.get("StartAddress") else None,
                        frames=[{"function": f["FunctionName"],
                                 "file": os.path.normpath(f["FileName"]) if f.get("FileName") else None,
                                 "line": f.get("Line") or None, "column": f.get("Column") or None} for f in frames],
                        source=shown_path(driver.companion))
    if not driver.map:
        return dict(answer, function=None, function_offset=None, frames=[], source=None)
    below = [s for s in read_map(driver.map).symbols if s[0] <= rva]
    if not below:
        return None
    at, name, obj, _ = below[-1]
    return dict(answer, function=demangle(name), function_offset=rva - at,
                frames=[{"function": demangle(name), "file": source_of(obj), "line": None, "column": None}],
                source=shown_path(driver.map), object=obj, companion=bool(driver.companion))


def as_text(answer):
    head = f"{answer['image']} + 0x{answer['offset']:X}: "
    if answer["source"] is None:
        return head + "in its code, but neither a debug companion nor a linker map is there"
    if "object" in answer:
        why = "no llvm-symbolizer (Debian package llvm)" if answer["companion"] else "no debug companion"
        return (head + f"{answer['function']} + 0x{answer['function_offset']:X}\n"
                f"  in {answer['frames'][0]['file']} (object {answer['object']}; map {answer['source']}; {why}, so no line)")
    offset = answer["function_offset"]
    lines = [head + answer["function"] + (f" + 0x{offset:X}" if offset is not None else "")]
    frames = answer["frames"]
    width = max(len(f["function"]) for f in frames)
    for number, frame in enumerate(frames):
        place = frame["file"] or "?"
        place += f":{frame['line']}:{frame['column'] or 0}" if frame["line"] else ", no line (code the compiler made)"
        inlined = f"  (inlined into #{number + 1})" if number + 1 < len(frames) else ""
        lines.append(f"  #{number} {frame['function']:<{width}}  {place}{inlined}")
    lines.append(f"  (debug companion {answer['source']})")
    return "\n".join(lines)


def number(text, what):
    try:
        value = int(text, 16)
    except ValueError:
        raise Refused(f"{what} {text!r} is not a hex number")
    if not 0 <= value < 1 << 64:
        raise Refused(f"{what} {text!r} is no 64-bit address")
    return value


def trace_bases(dump, before):
    """The images the log's dispatch trace (or a DEBUG firmware's loader) saw loaded before
    offset BEFORE: [(name, load address)] in the order loaded."""
    found = []
    for pattern, name_group, base_group in ((TRACE, 1, 2), (LOADING, 2, 1)):
        found += [(m.start(), m.group(name_group), int(m.group(base_group), 16)) for m in pattern.finditer(dump, 0, before)]
    return [(name, base) for _, name, base in sorted(found)]


class Place:
    """One place to look up: an RVA in the image NAME (or in any image), or, with BASES (the
    images loaded, [(name, load address)]), the faulting ADDRESS itself. ENTRY: the RVA of the
    image's entry point, when the dump gave it."""

    def __init__(self, name, rva=None, entry=None, address=None, bases=None):
        self.name, self.rva, self.entry, self.address, self.bases = name, rva, entry, address, bases

    def __str__(self):
        return f"address 0x{self.address:X}" if self.bases is not None else f"offset 0x{self.rva:X}"


def architecture_of(dump):
    if X64_DUMP.search(dump):
        return "X64"
    if AARCH64_DUMP.search(dump):
        return "AARCH64"
    return None


def read_dump(dump, base_option, driver_option):
    """The places the input names: every boardsim "at NAME+0xOFFSET", or else the first
    exception of a firmware dump."""
    reported = dict.fromkeys((m.group(1), m.group(2)) for m in REPORTED.finditer(dump))
    if reported:
        return [Place(driver_option or name, number(offset, "the offset")) for name, offset in reported]
    fault = SYNCHRONOUS.search(dump) or REGISTER.search(dump)
    if not fault:
        raise Refused("the input holds no fault: no RIP, ELR or PC, no \"Synchronous Exception at\", "
                      "no \"at NAME+0xOFFSET\"")
    address = int(fault.group(1), 16)
    found = FOUND.search(dump)
    if found:
        base = int(found.group(2), 16)
        name = driver_option
        if found.group(1) != "(No PDB)" and not name:
            name = re.sub(r"\.(efi|dll|pdb|debug)$", "", os.path.basename(found.group(1).replace("\\", "/")))
        entry = int(found.group(3), 16) - base if found.group(3) else None
    elif base_option:
        base, name, entry = number(base_option, "--base"), driver_option, None
    else:
        bases = trace_bases(dump, fault.start())
        if not bases:
            raise Refused(f"the dump gives the faulting address 0x{address:X} but no image base: {BASE_HELP}")
        return [Place(driver_option, address=address, bases=bases)]
    if address < base:
        raise Refused(f"the address 0x{address:X} lies below the base 0x{base:X}")
    return [Place(name, address - base, entry)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (default: build/)")
    parser.add_argument("--arch", choices=["X64", "AARCH64"], help="the images' architecture, when the input does not say")
    parser.add_argument("--qemu", action="store_true", help="the QEMU image set (build/firmware/qemu/<ARCH>/)")
    parser.add_argument("--images", help="the folder of the images and their companions, instead of the build's")
    parser.add_argument("--base", help="the image's base address (hex), from the dump or the loaded-image list")
    parser.add_argument("--driver", help="the driver's name, when known")
    parser.add_argument("--json", action="store_true",
                        help="the answers as JSON: per place asked, the images, functions and frames")
    parser.add_argument("address", nargs="?", help="the faulting address (hex), or NAME+0xOFFSET")
    args = parser.parse_args()
    try:
        return run(args)
    except Refused as e:
        print(f"fault_address.py: {e}", file=sys.stderr)
        return 2
    except Unreadable as e:
        print(f"fault_address.py: {e}", file=sys.stderr)
        return 3


def run(args):
    dump_arch = None
    if args.address is None:
        if sys.stdin.isatty():
            raise Refused("give ADDRESS and --base, NAME+0xOFFSET, or the exception dump on standard input")
        dump = sys.stdin.buffer.read().decode("latin-1")
        dump_arch = architecture_of(dump)
        places = read_dump(dump, args.base, args.driver)
    elif PLACE.fullmatch(args.address):
        name, offset = PLACE.fullmatch(args.address).groups()
        places = [Place(args.driver or name, number(offset, "the offset"))]
    else:
        if not args.base:
            raise Refused("--base is needed with an ADDRESS")
        address, base = number(args.address, "ADDRESS"), number(args.base, "--base")
        if address < base:
            raise Refused(f"the address 0x{address:X} lies below the base 0x{base:X}")
        places = [Place(args.driver, address - base)]

    arch, drivers = choose_images(args, dump_arch)
    symbolizer = shutil.which("llvm-symbolizer")

    status, found = 0, []
    for place in places:
        answers = resolve(drivers, place, symbolizer)
        found.append({"asked": str(place), "answers": answers})
        if not answers:
            status = 1
        if args.json:
            continue
        if place.name and place.name not in drivers:
            print(f"fault_address.py: the fault is in {place.name}, which is none of our {arch} images")
        elif not answers:
            named = f", {place.name}" if place.name else ""
            print(f"fault_address.py: {place} lies in no driver's code here ({arch}{named}): "
                  "not one of ours, or a wrong base or image set")
        else:
            mismatch = place.name and place.entry is not None and drivers[place.name].image and \
                drivers[place.name].layout().entry_point != place.entry
            if mismatch:
                print(f"fault_address.py: careful: {place.name}'s entry point is at 0x"
                      f"{drivers[place.name].layout().entry_point:X} here, the dump's at 0x{place.entry:X}: "
                      "not the image that ran (the QEMU set is --qemu)", file=sys.stderr)
            if len(answers) > 1:
                print(f"The {place} is in the code of {len(answers)} drivers; the dump's image name or "
                      "entry point decides (--driver NAME):")
            print("\n".join(as_text(answer) for answer in answers))
    if args.json:
        print(json.dumps(found, indent=2))
    return status


def resolve(drivers, place, symbolizer):
    """The descriptions of PLACE in the drivers that may hold it."""
    if place.name:
        candidates = [drivers[place.name]] if place.name in drivers else []
    else:
        candidates = list(drivers.values())
    if place.bases is not None:
        # The last image loaded where the address lies: an image loaded later over the same
        # memory means the earlier one was unloaded by then.
        found = []
        for index, (name, base) in enumerate(place.bases):
            driver = drivers.get(name)
            if driver is None or driver not in candidates or not base <= place.address < base + driver.size():
                continue
            if not any(base <= later < base + driver.size() for _, later in place.bases[index + 1:]):
                found = [(driver, place.address - base)]
    else:
        if place.entry is not None and not place.name:
            candidates = [d for d in candidates if d.image and d.layout().entry_point == place.entry] or candidates
        found = [(driver, place.rva) for driver in candidates]
    return [a for a in (describe(driver, rva, symbolizer) for driver, rva in found) if a]


if __name__ == "__main__":
    sys.exit(main())
