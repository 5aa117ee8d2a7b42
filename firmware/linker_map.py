"""What the tools and tests read of an image's linker map (lld-link /map, beside the objects in
build/firmware/work/): the extent of the code and the public symbols with their RVAs."""

import re

SYMBOL = re.compile(r"^\s*([0-9A-Fa-f]{4}):[0-9A-Fa-f]{8}\s+(\S+)\s+([0-9A-Fa-f]{16})\s+(?:f\s+)?(\S+)\s*$")
TEXT = re.compile(r"^\s*0001:([0-9A-Fa-f]{8})\s+([0-9A-Fa-f]{8})H\s+\.text\b")
CODE_SECTION = 1  # .text is the first section lld-link writes


class LinkerMap:
    """CODE: (start, end) RVAs of .text; SYMBOLS: [(rva, symbol, object, section number)], sorted."""

    def __init__(self, code, symbols):
        self.code, self.symbols = code, symbols

    def functions(self):
        """[(rva, symbol)] of the code's public symbols, sorted."""
        return [(rva, symbol) for rva, symbol, _, section in self.symbols if section == CODE_SECTION]

    def function_range(self, function):
        """(start, end) RVAs of FUNCTION (its plain name): to the next public symbol of the code;
        None when the map has no such function."""
        functions = self.functions()
        for index, (rva, symbol) in enumerate(functions):
            if plain_name(symbol) == function:
                return rva, functions[index + 1][0] if index + 1 < len(functions) else self.code[1]
        return None


def plain_name(symbol):
    """The name a function is written with, from its Microsoft-mangled or C symbol."""
    if symbol.startswith("??$"):  # a template instance: ??$Name@args...
        return symbol[3:].split("@")[0]
    if symbol.startswith("?"):
        return symbol[1:].split("@")[0]
    return symbol


def read(path):
    """The map in the file PATH; OSError when it cannot be read."""
    with open(path, errors="replace") as f:
        lines = f.read().splitlines()
    symbols, text_length = [], 0
    for line in lines:
        m = TEXT.match(line)
        if m:
            text_length = int(m.group(2), 16)
        m = SYMBOL.match(line)
        if m:
            symbols.append((int(m.group(3), 16), m.group(2), m.group(4), int(m.group(1), 16)))
    symbols.sort()
    text_start = min((rva for rva, _, _, _ in symbols), default=0x1000)
    return LinkerMap((text_start, text_start + text_length), symbols)
