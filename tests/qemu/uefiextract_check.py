#!/usr/bin/env python3
"""An independent reader's view of our firmware files: Debian's UEFIExtract parses each image
and must list every named driver exactly once, as a DXE driver file with a DXE dependency, a
PE32 image and a UI section, and report no parse problem. A firmware image we added files to
may show only the messages UEFIExtract also prints for the image we started from; anything
may show the note that it has no volume top file, which only an x86 boot flash has (a driver
volume has none, nor has AAVMF).

    uefiextract_check.py --uefiextract PATH --drivers NAME... --image FILE[=STARTED_FROM]...

Exits 1 with one line per failure, 0 when every image passes."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

NEEDED_SECTIONS = ("DXE dependency", "PE32 image", "UI")
NO_TOP_FILE = "parse: not a single Volume Top File is found, the image may be corrupted"


def extract_report(uefiextract, image, folder):
    """(exit status, UEFIExtract's messages, report lines) for a copy of IMAGE in FOLDER; the
    report lands beside the file it reads."""
    copy = os.path.join(folder, os.path.basename(image))
    shutil.copyfile(image, copy)
    run = subprocess.run([uefiextract, copy, "report"], capture_output=True, text=True, timeout=120)
    messages = [line.strip() for line in (run.stdout + run.stderr).splitlines() if line.strip()]
    report = copy + ".report.txt"
    lines = open(report, encoding="latin-1").read().splitlines() if os.path.exists(report) else []
    return run.returncode, messages, lines


def driver_files(lines):
    """name -> list of (file subtype, section subtypes) for every file line of the report."""
    files = {}
    current = None
    for line in lines[1:]:
        cells = [cell.strip() for cell in line.split("|")]
        if len(cells) < 6:
            continue
        kind, subtype = cells[0], cells[1]
        if kind == "File":
            name = cells[6] if len(cells) > 6 else ""
            current = (subtype, [])
            files.setdefault(name, []).append(current)
        elif kind == "Section" and current is not None:
            current[1].append(subtype)
        else:
            current = None
    return files


def check_image(uefiextract, image, started_from, drivers, folder):
    failures = []
    status, messages, lines = extract_report(uefiextract, image, folder)
    if status != 0:
        failures.append(f"UEFIExtract exited with {status}")
    if not lines:
        failures.append("UEFIExtract wrote no report")
    allowed = {NO_TOP_FILE}
    if started_from:
        with tempfile.TemporaryDirectory() as stock_folder:
            allowed.update(extract_report(uefiextract, started_from, stock_folder)[1])
    failures += [f"UEFIExtract reports: {message}" for message in messages if message not in allowed]
    files = driver_files(lines)
    for name in drivers:
        found = files.get(name, [])
        if len(found) != 1:
            failures.append(f"{name}: {len(found)} files of that name, expected 1")
            continue
        subtype, sections = found[0]
        if subtype != "DXE driver":
            failures.append(f"{name}: file type {subtype!r}, expected a DXE driver")
        for section in NEEDED_SECTIONS:
            if sections.count(section) != 1:
                failures.append(f"{name}: {sections.count(section)} {section} sections, expected 1")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--uefiextract", required=True)
    parser.add_argument("--drivers", nargs="+", required=True)
    parser.add_argument("--image", action="append", required=True, help="FILE or FILE=IMAGE_IT_WAS_MADE_FROM")
    args = parser.parse_args()
    failed = False
    for entry in args.image:
        image, _, started_from = entry.partition("=")
        with tempfile.TemporaryDirectory() as folder:
            failures = check_image(args.uefiextract, image, started_from, args.drivers, folder)
        print(f"{image}: {'FAILED' if failures else 'all drivers listed with their sections, no parse problem'}")
        for failure in failures:
            print("  FAIL:", failure)
        failed = failed or bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
