#!/usr/bin/env bash
# Builds and runs the whole test suite, as CI does. Installs the Debian packages it needs first,
# only those missing (as root, or with sudo). Stages, in order:
#
#   plain build       build/, configured as scripts/boot.sh configures it (so either builds on
#                     what the other built): GCC, the real UEFI images, warnings as errors
#   plain suite       every test but the "qemu" label
#   qemu label        our images inside real UEFI firmware under QEMU, one QEMU at a time
#   sanitizer build   build-sanitize/ (DIR-sanitize): clang with AddressSanitizer,
#                     UndefinedBehaviorSanitizer and libFuzzer's instrumentation, host code only;
#                     the fuzz targets built by fuzz/build.sh into a temporary folder, as a farm
#                     builds them
#   sanitizer suite   every test of that build
#   fuzz              every fuzz target from that folder for BOARDSIM_FUZZ_SECONDS (default 10)
#                     from its seeds, as many at a time as there are processors
#
# A failed test does not stop the stages after it; a failed build does. The time of each stage
# is printed at the end. Exit status 1 when a build or a test failed.
#
#   scripts/test.sh [--build DIR] [--quick] [--junit DIR]
#   --build DIR   the build folder (default: build/); the sanitizer build goes to DIR-sanitize
#   --quick       the plain build, the plain suite and the qemu label only
#   --junit DIR   a JUnit XML file per test stage in DIR: plain.xml, qemu.xml, sanitize.xml, fuzz.xml
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build"
quick="" junit=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) print_help "$0"; exit 0 ;;
    --quick) quick=1; shift ;;
    --build|--junit)
      [ $# -ge 2 ] || usage_error "$0" "$1 needs a folder"
      if [ "$1" = --build ]; then build="$2"; else junit="$2"; fi
      shift 2 ;;
    --build=*) build="${1#--build=}"; shift ;;
    --junit=*) junit="${1#--junit=}"; shift ;;
    *) usage_error "$0" "unknown argument '$1'" ;;
  esac
done
seconds="${BOARDSIM_FUZZ_SECONDS:-10}"
[[ "$seconds" =~ ^[0-9]+$ ]] || usage_error "$0" "BOARDSIM_FUZZ_SECONDS must be a whole number, not '$seconds'"
if [ -n "$junit" ]; then
  mkdir -p "$junit" 2>/dev/null && [ -w "$junit" ] || { echo "test.sh: $junit: cannot write there" >&2; exit 3; }
  junit="$(cd "$junit" && pwd)"
fi
install_missing_packages

failed=0 times=()
# stage NAME COMMAND...: runs one stage and notes its time; a failed build ends the run.
stage() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "== $name" >&2
  "$@" || status=$?
  times+=("$(printf '%-16s %4d s%s' "$name" $((SECONDS - start)) "$([ $status -eq 0 ] || echo '  FAILED')")")
  echo "== $name: ${times[-1]#"$name"}" >&2
  if [ $status -ne 0 ]; then
    failed=1
    if [[ "$name" == *build ]]; then summary; exit 1; fi
  fi
}
summary() {
  echo "== stage times"
  printf '%s\n' "${times[@]}"
}
# suite BUILD_DIR JUNIT_NAME [ctest options...]
suite() {
  local dir="$1" name="$2"
  shift 2
  local report=()
  [ -z "$junit" ] || report=(--output-junit "$junit/$name.xml")
  ctest --test-dir "$dir" --output-on-failure "${report[@]}" "$@"
}
fuzz_out=""
trap '[ -z "$fuzz_out" ] || rm -rf "$fuzz_out"' EXIT

stage "plain build" configure_and_build "$build" "${BOARDSIM_BUILD_OPTIONS[@]}"
stage "plain suite" suite "$build" plain -j "$(nproc)" -LE qemu
stage "qemu label" suite "$build" qemu -L qemu

if [ -z "$quick" ]; then
  fuzz_out="$(mktemp -d "${TMPDIR:-/tmp}/boardsim-fuzz-out.XXXXXX")"
  sanitizer_build() {
    build_fuzz_targets "$build-sanitize" "$fuzz_out" && build "$build-sanitize"
  }
  stage "sanitizer build" sanitizer_build
  stage "sanitizer suite" suite "$build-sanitize" sanitize -j "$(nproc)"
  fuzz_junit=()
  [ -z "$junit" ] || fuzz_junit=(--junit "$junit/fuzz.xml")
  stage "fuzz" "$BOARDSIM_ROOT/scripts/fuzz.sh" --build "$build-sanitize" --out "$fuzz_out" --jobs "$(nproc)" \
    --shipped-images "$build/firmware" "${fuzz_junit[@]}" "$seconds"
fi
summary
exit $failed
