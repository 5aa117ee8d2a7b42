#!/usr/bin/env bash
# Line and branch coverage of the firmware code (drivers/ and lib/) by the test suite: builds
# with gcc's coverage counters into build-coverage/ (host images only, no real UEFI images),
# runs every test except the QEMU ones, and writes an HTML report to
# build-coverage/coverage/index.html and a table per driver and per library to
# build-coverage/coverage/table.md (also printed, with the number of tests run). Installs the
# Debian packages it needs first, only those missing (as root, or with sudo). Exit status 1 when
# a test failed; the report is written anyway.
#
#   scripts/coverage.sh [--build DIR]   # DIR instead of build-coverage/
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build-coverage"
case "${1:-}" in
  -h|--help) print_help "$0"; exit 0 ;;
  --build) [ $# -ge 2 ] || usage_error "$0" "--build needs a folder"; build="$2"; shift 2 ;;
  --build=*) build="${1#--build=}"; shift ;;
  "") ;;
  *) usage_error "$0" "unknown argument '$1'" ;;
esac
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
exit $status
