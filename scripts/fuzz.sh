#!/usr/bin/env bash
# Builds the fuzz targets with fuzz/build.sh, as a fuzzing farm does (clang, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer), into build-fuzz/, with the targets, their seed
# corpora and dictionaries in build-fuzz/out/; then runs each target from there for SECONDS
# (default 20), from its seeds, with its dictionary. Installs the Debian packages it needs first,
# only those missing (as root, or with sudo). New inputs go to build-fuzz/corpus/<target>/,
# crashes to build-fuzz/findings/<target>/. Exit status 1 when any target found something.
#
#   scripts/fuzz.sh [options] [SECONDS [TARGET...]]
#   scripts/fuzz.sh                 # 20 s per target
#   scripts/fuzz.sh 3600            # an hour per target
#   scripts/fuzz.sh 600 hob_lookup  # only the named targets (the programs NAME_fuzz the build makes)
#   --build DIR    build, corpus and findings in DIR instead of build-fuzz/
#   --out DIR      the targets in DIR instead of the build folder's out/
#   --jobs N       N targets at a time (default 1)
#   --shipped-images DIR  the firmware folder (with AARCH64/ and X64/) whose images the
#                  whole_boot_aarch64 and whole_boot_x64 targets boot (default: build/firmware)
#   --junit FILE   also a JUnit XML file, one test case per target
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build-fuzz"
out="" jobs=1 junit="" shipped="$BOARDSIM_ROOT/build/firmware"
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) print_help "$0"; exit 0 ;;
    --build|--out|--jobs|--junit|--shipped-images)
      [ $# -ge 2 ] || usage_error "$0" "$1 needs a value"
      case "$1" in
        --build) build="$2" ;; --out) out="$2" ;; --jobs) jobs="$2" ;; --junit) junit="$2" ;;
        --shipped-images) shipped="$2" ;;
      esac
      shift 2 ;;
    --build=*) build="${1#--build=}"; shift ;;
    --out=*) out="${1#--out=}"; shift ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    --junit=*) junit="${1#--junit=}"; shift ;;
    --shipped-images=*) shipped="${1#--shipped-images=}"; shift ;;
    -*) usage_error "$0" "unknown option '$1'" ;;
    *) break ;;
  esac
done
out="${out:-$build/out}"
seconds="${1:-20}"
shift || true
[[ "$seconds" =~ ^[0-9]+$ ]] || usage_error "$0" "SECONDS must be a whole number, not '$seconds'"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || usage_error "$0" "--jobs needs a whole number from 1, not '$jobs'"
# The targets: one per seed corpus of fuzz/corpus/, and the whole boot of the shipped images.
known=(whole_boot_aarch64 whole_boot_x64)
for corpus in "$BOARDSIM_ROOT"/fuzz/corpus/*/; do known+=("$(basename "$corpus")"); done
for target in "$@"; do
  [[ " ${known[*]} " == *" $target "* ]] || usage_error "$0" "no fuzz target '$target' (they are: ${known[*]})"
done
install_missing_packages

build_fuzz_targets "$build" "$out"
# The shipped-image targets boot the images of a build that made them, unless this one did.
for arch in AARCH64 X64; do
  if [ ! -d "$out/shipped_images/$arch" ] && compgen -G "$shipped/$arch/*.efi" >/dev/null; then
    mkdir -p "$out/shipped_images/$arch"
    cp "$shipped/$arch"/*.efi "$shipped/$arch"/*.ffs "$out/shipped_images/$arch/"
  fi
done

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for target in "${known[@]}"; do
    # A shipped-image target runs only where the images are.
    case "$target" in
      whole_boot_aarch64) [ -d "$out/shipped_images/AARCH64" ] || continue ;;
      whole_boot_x64) [ -d "$out/shipped_images/X64" ] || continue ;;
    esac
    targets+=("$target")
  done
fi

# run_target TARGET: SECONDS of fuzzing from the seeds in its zip, as a farm unpacks them; its
# outcome in findings/TARGET.status (passed or failed), its log in findings/TARGET.log.
run_target() {
  local target="$1" program="$out/${1}_fuzz" seeds="$build/seeds/$1" findings="$build/findings/$1" dict=()
  rm -rf "$seeds"
  mkdir -p "$seeds" "$build/corpus/$target" "$findings"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$program"_seed_corpus.zip "$seeds"
  [ -f "$program.dict" ] && dict=(-dict="$program.dict")
  local status=passed
  if ! "$program" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" -artifact_prefix="$findings/" \
      "$build/corpus/$target" "$seeds" 2>"$findings.log"; then
    status=failed
  fi
  echo "$status" > "$findings.status"
  local stats
  stats="$(grep -Eo "stat::(number_of_executed_units|peak_rss_mb): *[0-9]+" "$findings.log" | sed 's/stat:://' | tr '\n' ' ')"
  if [ "$status" = failed ]; then
    echo "== $target: FINDING in ${seconds} s ($stats); see $findings/ and $findings.log"
  else
    echo "== $target: ${seconds} s, nothing found ($stats)"
  fi
}

echo "Fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=0
for target in "${targets[@]}"; do
  [ "$(cat "$build/findings/$target.status" 2>/dev/null)" = passed ] || failed=1
done

# JUnit: a test case per target, a failure carrying the end of its log.
if [ -n "$junit" ]; then
  python3 - "$junit" "$build/findings" "$seconds" "${targets[@]}" <<'PYTHON' || { echo "fuzz.sh: $junit: cannot write" >&2; exit 3; }
import sys
from xml.sax.saxutils import escape, quoteattr
path, findings, seconds, targets = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
cases, failures = [], 0
for target in targets:
    status = open(f"{findings}/{target}.status").read().strip()
    case = f'  <testcase classname="fuzz" name={quoteattr(target)} time="{seconds}">'
    if status != "passed":
        failures += 1
        log = open(f"{findings}/{target}.log", errors="replace").read()[-8000:]
        case += f'\n    <failure message="the target found something">{escape(log)}</failure>\n  '
    cases.append(case + "</testcase>")
with open(path, "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    out.write(f'<testsuite name="fuzz" tests="{len(targets)}" failures="{failures}">\n')
    out.write("\n".join(cases) + "\n</testsuite>\n")
PYTHON
fi
exit $failed
