#!/usr/bin/env bash
# Measures the figures the documents hold and prints them as the documents show them, to be
# copied over the old ones (the documents say which command made each):
#
#   README.md             a whole boot of the default board with the host build, the AArch64 and
#                         the X64 images (build/bench/boot_benchmark, the median of REPETITIONS
#                         runs), and per driver the instructions and deepest stack of the shipped
#                         images on the default board
#   docs/measurements.md  the boot benchmark's cases, and the number of tests of the suite and
#                         of the qemu label
#   docs/qemu.md          the tests of the qemu label
#
# Installs the Debian packages it needs first, only those missing (as root, or with sudo), and
# builds what it needs into build/, configured as scripts/boot.sh and scripts/test.sh configure
# it. Run it on a quiet machine: the benchmark's figures move with whatever else runs. The stage
# times of docs/measurements.md are what scripts/test.sh prints at its end; the coverage table
# is what scripts/coverage.sh prints.
#
#   scripts/figures.sh [--build DIR] [--repetitions N]
#   --build DIR       the build folder (default: build/)
#   --repetitions N   benchmark runs of each case (default 5)
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build"
repetitions=5
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) print_help "$0"; exit 0 ;;
    --build|--repetitions)
      [ $# -ge 2 ] || usage_error "$0" "$1 needs a value"
      if [ "$1" = --build ]; then build="$2"; else repetitions="$2"; fi
      shift 2 ;;
    --build=*) build="${1#--build=}"; shift ;;
    --repetitions=*) repetitions="${1#--repetitions=}"; shift ;;
    *) usage_error "$0" "unknown argument '$1'" ;;
  esac
done
[[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || usage_error "$0" "--repetitions needs a whole number from 1, not '$repetitions'"
install_missing_packages

configure "$build" "${BOARDSIM_BUILD_OPTIONS[@]}"
build "$build" boardsim firmware_images boot_benchmark

work="$(mktemp -d "${TMPDIR:-/tmp}/boardsim-figures.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/boot_benchmark" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/benchmark.json" --benchmark_out_format=json >/dev/null
for images in aarch64 x64; do
  "$build/tools/boardsim/boardsim" boot --images "$images" --report "$work/$images.json" >/dev/null
done
count_tests() { ctest --test-dir "$build" -N "$@" | sed -n 's/^Total Tests: //p'; }

python3 - "$work" "$(count_tests)" "$(count_tests -LE qemu)" "$(count_tests -L qemu)" <<'PYTHON'
import json, sys
work, every, plain, qemu = sys.argv[1:]

medians = {}
for case in json.load(open(f"{work}/benchmark.json"))["benchmarks"]:
    if case.get("aggregate_name") == "median":
        medians[case["run_name"]] = case["real_time"]  # microseconds

def duration(microseconds):
    return f"{microseconds:.0f} µs" if microseconds < 1000 else f"{microseconds / 1000:.1f} ms"

print("README.md, a whole boot of the default board (build/bench/boot_benchmark, warm, median):")
print(f"  host build {duration(medians['DefaultBoardBoot'])}, "
      f"AArch64 images {duration(medians['DefaultBoardBootAarch64Image'])}, "
      f"X64 images {duration(medians['DefaultBoardBootX64Image'])}")
print()
print("docs/measurements.md, the benchmark's cases (median):")
print("| Case | Time |\n|---|---:|")
for name, microseconds in medians.items():
    print(f"| `{name}` | {duration(microseconds)} |")
print()

print("README.md, the shipped images on the default board, one boot:")
reports = {images: json.load(open(f"{work}/{images}.json")) for images in ("aarch64", "x64")}
print("| driver | AArch64 instructions (entry / notify / callbacks) | stack | X64 instructions (entry / notify / callbacks) | stack |")
print("|---|---|---:|---|---:|")
for aarch64, x64 in zip(reports["aarch64"]["drivers"], reports["x64"]["drivers"]):
    cells = [aarch64["name"]]
    for driver in (aarch64, x64):
        guest = driver.get("guest", {})
        cells.append(" / ".join(f"{guest.get(kind + '_instructions', 0):,}" for kind in ("entry", "notify", "callback")))
        cells.append(f"{guest.get('stack_bytes', 0):,} B")
    print("| " + " | ".join(cells) + " |")
print()
print(f"docs/measurements.md and docs/qemu.md, tests in build/: {every} in all, {plain} in the plain suite "
      f"(all but the qemu label), {qemu} in the qemu label")
PYTHON
