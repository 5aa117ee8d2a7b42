#!/usr/bin/env bash
# Line and branch coverage of the firmware code (drivers/ and lib/) by the test suite: builds
# with gcc's coverage counters into build-coverage/ (host images only, no real UEFI images),
# runs every test except the QEMU ones, and writes an HTML report to
# build-coverage/coverage/index.html and a table per driver and per library to
# build-coverage/coverage/table.md (also printed, with the number of tests run).
# Then the lines of the images that ship: builds boardsim and the real UEFI images in build/ (as
# scripts/test.sh configures it), runs `boardsim sweep` and `boardsim matrix` of every board in
# boards/ on the aarch64 and x64 images with --coverage, and writes lcov tracefiles, genhtml reports
# (build-coverage/coverage/shipped-<arch>/index.html) and the same table for them
# (build-coverage/coverage/table-shipped.md, also printed). Installs the Debian packages it needs
# first, only those missing (as root, or with sudo). Exit status 1 when a test failed; the
# reports are written anyway.
#
#   scripts/coverage.sh [--build DIR] [--images-build DIR]   # DIR instead of build-coverage/, build/
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build-coverage"
images_build="$BOARDSIM_ROOT/build"
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) print_help "$0"; exit 0 ;;
    --build) [ $# -ge 2 ] || usage_error "$0" "--build needs a folder"; build="$2"; shift 2 ;;
    --build=*) build="${1#--build=}"; shift ;;
    --images-build) [ $# -ge 2 ] || usage_error "$0" "--images-build needs a folder"; images_build="$2"; shift 2 ;;
    --images-build=*) images_build="${1#--images-build=}"; shift ;;
    *) usage_error "$0" "unknown argument '$1'" ;;
  esac
done
install_missing_packages

out="$build/coverage"
configure_and_build "$build" -DBOARDSIM_COVERAGE=ON -DFIRMWARE_IMAGES=OFF -DCMAKE_BUILD_TYPE=Debug
find "$build" -name '*.gcda' -delete
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE qemu || status=1

rm -rf "$out"
mkdir -p "$out"
gcovr --root "$BOARDSIM_ROOT" --object-directory "$build" -j "$(nproc)" \
  --filter "$BOARDSIM_ROOT/(drivers|lib)/" --exclude-unreachable-branches \
  --html-details "$out/index.html" --json-summary "$out/summary.json" --print-summary

# One row per drivers/<name> and lib/<name>, from gcovr's summary of each file.
python3 - "$out/summary.json" > "$out/table.md" <<'PYTHON'
import json, sys
from collections import defaultdict

totals = defaultdict(lambda: [0, 0, 0, 0])
for entry in json.load(open(sys.argv[1]))["files"]:
    folder = "/".join(entry["filename"].split("/")[:2])
    row = totals[folder]
    for i, key in enumerate(("line_covered", "line_total", "branch_covered", "branch_total")):
        row[i] += entry[key]

def percent(covered, total):
    return f"{100 * covered / total:.0f} %" if total else "-"

print("| Folder | Lines | Line coverage | Branches | Branch coverage |")
print("|---|---:|---:|---:|---:|")
for folder in sorted(totals, key=lambda f: (not f.startswith("drivers/"), f)):
    lc, lt, bc, bt = totals[folder]
    print(f"| {folder} | {lc}/{lt} | {percent(lc, lt)} | {bc}/{bt} | {percent(bc, bt)} |")
PYTHON
cat "$out/table.md"
echo "$(ctest --test-dir "$build" -N -LE qemu | sed -n 's/^Total Tests: //p') tests run"
echo "HTML report: $out/index.html"

# The shipped images: what a fault sweep (every service call failed once) and the matrix (every
# board type) of each board in boards/ ran of them, merged. Exit status 1 of boardsim is a
# finding of the boots, not a failure to measure.
configure "$images_build" "${BOARDSIM_BUILD_OPTIONS[@]}"
build "$images_build" boardsim
boardsim="$images_build/tools/boardsim/boardsim"
for arch in aarch64 x64; do
  traces=()
  for board in "$BOARDSIM_ROOT"/boards/*.toml; do
    for command in sweep matrix; do
      trace="$out/shipped-$arch-$command-$(basename "$board" .toml).info"
      "$boardsim" "$command" "$board" --images "$arch" --coverage "$trace" > /dev/null || [ $? -eq 1 ]
      traces+=(--add-tracefile "$trace")
    done
  done
  lcov --quiet "${traces[@]}" --output-file "$out/shipped-$arch.info"
  genhtml --quiet --output-directory "$out/shipped-$arch" "$out/shipped-$arch.info"
done

# One row per drivers/<name> and lib/<name>, from the tracefiles' line records. A file has a
# record per test name (sweep, matrix): a line counts once, as run when any record ran it.
python3 - "$BOARDSIM_ROOT" "$out/shipped-aarch64.info" "$out/shipped-x64.info" > "$out/table-shipped.md" <<'PYTHON'
import sys
from collections import defaultdict

root = sys.argv[1].rstrip("/") + "/"
totals = []
for path in sys.argv[2:]:
    lines, source = {}, None
    for line in open(path):
        if line.startswith("SF:"):
            source = line[3:].strip()
        elif line.startswith("DA:"):
            number, count = line[3:].split(",")[:2]
            key = (source, int(number))
            lines[key] = lines.get(key, False) or int(count) > 0
    column = defaultdict(lambda: [0, 0])
    for (source, _), run in lines.items():
        parts = source[len(root):].split("/") if source.startswith(root) else []
        if len(parts) > 2 and parts[0] in ("drivers", "lib"):
            row = column["/".join(parts[:2])]
            row[0] += run
            row[1] += 1
    totals.append(column)

def percent(covered, total):
    return f"{100 * covered / total:.0f} %" if total else "-"

print("| Folder | Lines, aarch64 | Line coverage, aarch64 | Lines, x64 | Line coverage, x64 |")
print("|---|---:|---:|---:|---:|")
folders = set().union(*totals)
for folder in sorted(folders, key=lambda f: (not f.startswith("drivers/"), f)):
    cells = []
    for column in totals:
        covered, total = column.get(folder, [0, 0])
        cells += [f"{covered}/{total}", percent(covered, total)]
    print(f"| {folder} | " + " | ".join(cells) + " |")
PYTHON
echo
echo "Shipped images (lines run by a sweep and a matrix of each board in boards/ on the CPU emulator):"
cat "$out/table-shipped.md"
echo "HTML reports: $out/shipped-aarch64/index.html $out/shipped-x64/index.html"
exit $status
