#!/usr/bin/env python3
"""The lcov tracefiles of `boardsim boot --images x64 --coverage` and `boardsim sweep --images
aarch64 --coverage`: lcov and genhtml read them without a complaint, their source paths are the
checkout's files, and known lines of a driver are marked as the boots ran them (or not)."""
import argparse
import os
import re
import shutil
import subprocess
import sys

DRIVER = "drivers/address_width_check/address_width_check.cpp"

# (tracefile, text of the source line, whether the boots ran it)
EXPECTED = [
    # the entry point runs at every boot
    ("boot-x64", "if (MmioRead32(PLATFORM_ADDRESS_WIDTH_40BIT_MARKER)", True),
    ("sweep-aarch64", "if (MmioRead32(PLATFORM_ADDRESS_WIDTH_40BIT_MARKER)", True),
    # the ReadyToBoot callback lists the ranges at every boot that reaches ReadyToBoot
    ("boot-x64", '"Skt %d Index %d: Base', True),
    ("sweep-aarch64", '"Skt %d Index %d: Base', True),
    # CreateEventEx fails only when the sweep makes it fail
    ("boot-x64", '"CreateEventEx CheckNumaInfoCallBack failed', False),
    ("sweep-aarch64", '"CreateEventEx CheckNumaInfoCallBack failed', True),
    # the default board's DIMMs sit where they belong
    ("boot-x64", '"ERROR:40Bit is Enabled!', False),
    ("sweep-aarch64", '"ERROR:40Bit is Enabled!', False),
]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(argv, expect=0):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != expect:
        fail(f"{' '.join(argv)} exited with {result.returncode}, not {expect}:\n{result.stdout[-3000:]}")
    return result.stdout


def read_tracefile(path):
    """{source path: {line: count}}, checking each record's LF and LH against its DA lines."""
    files, current, found, hit = {}, None, None, None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("SF:"):
            current = files.setdefault(line[3:], {})
        elif line.startswith("DA:"):
            number, count = line[3:].split(",")[:2]
            current[int(number)] = int(count)
        elif line.startswith("LF:"):
            found = int(line[3:])
        elif line.startswith("LH:"):
            hit = int(line[3:])
        elif line == "end_of_record":
            if found != len(current) or hit != sum(1 for c in current.values() if c):
                fail(f"{path}: LF/LH of a record disagree with its DA lines")
    return files


def source_line(path, text):
    with open(path, encoding="utf-8") as source:
        numbers = [n for n, line in enumerate(source, 1) if text in line]
    if len(numbers) != 1:
        fail(f"{path}: {len(numbers)} lines hold {text!r}, the test needs one")
    return numbers[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--boardsim", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--genhtml", default="genhtml")
    parser.add_argument("--lcov", default="lcov")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)

    traces = {}
    for name, command, images in (("boot-x64", "boot", "x64"), ("sweep-aarch64", "sweep", "aarch64")):
        path = os.path.join(args.work, name + ".info")
        run([args.boardsim, command, "--images", images, "--coverage", path])
        summary = run([args.lcov, "--summary", path])
        if not re.search(r"lines\.*: [0-9.]+% \([1-9][0-9]* of [1-9][0-9]* lines\)", summary):
            fail(f"lcov --summary {path} gives no lines:\n{summary}")
        html = run([args.genhtml, "--output-directory", os.path.join(args.work, name), path])
        if re.search(r"error|warning", html, re.IGNORECASE):
            fail(f"genhtml complained about {path}:\n{html}")
        traces[name] = read_tracefile(path)
        for source in traces[name]:
            if not os.path.isabs(source) or not os.path.isfile(source):
                fail(f"{path}: SF:{source} is no file")
        if not any(source.startswith(os.path.join(args.source, "lib") + "/") for source in traces[name]):
            fail(f"{path}: no file of lib/")

    driver = os.path.join(args.source, DRIVER)
    for name, text, ran in EXPECTED:
        number = source_line(driver, text)
        lines = traces[name].get(driver, {})
        if number not in lines:
            fail(f"{name}: {DRIVER}:{number} ({text}) is no line with code")
        if bool(lines[number]) != ran:
            fail(f"{name}: {DRIVER}:{number} ({text}) is marked {'not ' if ran else ''}run")
    print("ok")


if __name__ == "__main__":
    main()
