"""What the firmware build and its tools read of a PE32+ image: the machine, the entry point, the
sections and the CodeView record of the debug directory. Anything that is not a well-formed
PE32+ file raises PeError with one line saying what is wrong."""

import struct
from dataclasses import dataclass

MACHINES = {0x8664: "X64", 0xAA64: "AARCH64"}
DEBUG_TYPE_CODEVIEW = 2
DEBUG_DIRECTORY = 6  # index of the debug directory among the data directories
DEBUG_ENTRY_SIZE = 28
DEBUG_ENTRY_FILE_OFFSET = 24  # where in an entry the file offset of its data stands
CODEVIEW_HEADER = 24  # "RSDS", GUID, age; the file name follows


class PeError(Exception):
    pass


@dataclass
class Section:
    name: str
    address: int  # RVA
    size: int  # in memory
    file_offset: int
    file_size: int


@dataclass
class CodeView:
    offset: int  # file offset of the record
    size: int
    guid: bytes
    age: int
    name: str  # the companion the image names; "" when none


@dataclass
class PeImage:
    architecture: str
    entry_point: int  # RVA
    image_size: int
    sections: list
    codeview: CodeView  # None when the debug directory has no CodeView record
    time_stamp: int  # file offset of the COFF header's time stamp
    debug_entries: list  # file offsets of the debug directory's entries

    def time_stamps(self):
        """File offsets of every 4-byte time stamp: the COFF header's and each debug entry's."""
        return [self.time_stamp] + [entry + 4 for entry in self.debug_entries]

    def section(self, name):
        return next((s for s in self.sections if s.name == name), None)

    def file_offset(self, address, length):
        """The file offset of LENGTH bytes at the RVA ADDRESS, all inside one section's data."""
        for s in self.sections:
            if s.address <= address and address + length <= s.address + min(s.size, s.file_size):
                return s.file_offset + address - s.address
        raise PeError(f"RVA 0x{address:X} (+{length}) lies in no section's file data")


def _unpack(fmt, data, offset, what):
    if offset < 0 or offset + struct.calcsize(fmt) > len(data):
        raise PeError(f"{what} lies past the end of the file")
    return struct.unpack_from(fmt, data, offset)


def _section_name(raw, data, strings):
    name = raw.rstrip(b"\0").decode("latin-1")
    if name.startswith("/") and name[1:].isdigit() and strings is not None:
        start = strings + int(name[1:])
        end = data.find(b"\0", start)
        if start < len(data) and end > 0:
            name = data[start:end].decode("latin-1")
    return name


def read(data):
    """The image in DATA (bytes)."""
    if data[:2] != b"MZ":
        raise PeError("no MZ header: not a PE image")
    (pe,) = _unpack("<I", data, 0x3C, "the PE header offset")
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    machine, count, _, symbols, symbol_count, optional_size, _ = _unpack("<HHIIIHH", data, pe + 4, "the COFF header")
    if machine not in MACHINES:
        raise PeError(f"machine 0x{machine:04X} is neither X64 nor AARCH64")
    optional = pe + 24
    (magic,) = _unpack("<H", data, optional, "the optional header")
    if magic != 0x20B:
        raise PeError("not PE32+")
    (entry,) = _unpack("<I", data, optional + 16, "the entry point")
    (image_size,) = _unpack("<I", data, optional + 56, "the image size")
    (directories,) = _unpack("<I", data, optional + 108, "the data directory count")
    debug_rva = debug_size = 0
    if directories > DEBUG_DIRECTORY:
        debug_rva, debug_size = _unpack("<II", data, optional + 112 + 8 * DEBUG_DIRECTORY, "the debug directory")
    strings = symbols + 18 * symbol_count if symbols else None
    sections = []
    table = optional + optional_size
    for index in range(count):
        raw, size, address, file_size, file_offset = _unpack("<8sIIII", data, table + 40 * index, "the section table")
        if file_size and file_offset + file_size > len(data):
            raise PeError(f"section {index + 1} runs past the end of the file")
        sections.append(Section(_section_name(raw, data, strings), address, size, file_offset, file_size))
    image = PeImage(MACHINES[machine], entry, image_size, sections, None, pe + 8, [])
    if debug_size % DEBUG_ENTRY_SIZE:
        raise PeError(f"the debug directory's size {debug_size} is no multiple of {DEBUG_ENTRY_SIZE}")
    if debug_size:
        directory = image.file_offset(debug_rva, debug_size)
        for at in range(directory, directory + debug_size, DEBUG_ENTRY_SIZE):
            kind, size, _, record = _unpack("<12xIIII", data, at, "a debug directory entry")
            image.debug_entries.append(at)
            if kind != DEBUG_TYPE_CODEVIEW:
                continue
            if size < CODEVIEW_HEADER or record + size > len(data) or data[record:record + 4] != b"RSDS":
                raise PeError("the CodeView record is not an RSDS record inside the file")
            name = data[record + CODEVIEW_HEADER:record + size].split(b"\0")[0].decode("latin-1")
            (age,) = struct.unpack_from("<I", data, record + 20)
            image.codeview = CodeView(record, size, bytes(data[record + 4:record + 20]), age, name)
    return image


def read_file(path):
    """The image in the file PATH; OSError when it cannot be read."""
    with open(path, "rb") as f:
        return read(f.read())
