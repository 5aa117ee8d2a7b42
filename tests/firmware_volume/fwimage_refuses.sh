#!/bin/sh
# fwimage as a user meets it: a refusal is one line on stderr naming the file, a non-zero exit
# status, and no output file (not even a temporary one).
# Usage: fwimage_refuses.sh FWIMAGE WORK-FOLDER
set -u
fwimage=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
# An FFS2 volume header of zeros but its file system and signature: a damaged volume header.
{
  head -c 16 /dev/zero
  printf '\170\345\214\214\075\212\034\117\231\065\211\141\205\303\055\323'
  head -c 8 /dev/zero
  printf '_FVH'
  head -c 200 /dev/zero
} > "$work/damaged.fd"
printf 'not a firmware file' > "$work/driver.ffs"
cp "$work/damaged.fd" "$work/damaged.copy"

fail() {
  echo "FAIL: $*"
  exit 1
}

# expect_refusal STATUS LINE ARGUMENTS...: fwimage exits with STATUS and prints exactly LINE.
expect_refusal() {
  expected_status=$1 expected_line=$2
  shift 2
  "$fwimage" "$@" > "$work/stdout" 2> "$work/stderr"
  status=$?
  [ "$status" -eq "$expected_status" ] || fail "fwimage $*: exit status $status, not $expected_status"
  [ "$(cat "$work/stderr")" = "$expected_line" ] || fail "fwimage $*: said '$(cat "$work/stderr")'"
  [ ! -s "$work/stdout" ] || fail "fwimage $*: wrote to stdout"
  rm -f "$work/stdout" "$work/stderr"
  leftovers=$(ls "$work" | grep -v -x -e damaged.fd -e damaged.copy -e driver.ffs)
  [ -z "$leftovers" ] || fail "fwimage $*: left $leftovers"
  cmp -s "$work/damaged.fd" "$work/damaged.copy" || fail "fwimage $*: changed its input"
}

expect_refusal 2 "fwimage: $work/damaged.fd: volume at 0x0: volume header length 0x0 is wrong" \
  add "$work/damaged.fd" "$work/out.fd" "$work/driver.ffs"
expect_refusal 2 "fwimage: $work/damaged.fd: is the input, which fwimage leaves untouched" \
  add "$work/damaged.fd" "$work/damaged.fd" "$work/driver.ffs"
expect_refusal 3 "fwimage: $work/missing.ffs: cannot open: No such file or directory" \
  add "$work/damaged.fd" "$work/out.fd" "$work/missing.ffs"
expect_refusal 2 "$(printf 'fwimage: FILE.ffs is required\nRun '"'"'fwimage add --help'"'"'.')" \
  add "$work/damaged.fd" "$work/out.fd"
echo "fwimage refused every case as it should"
