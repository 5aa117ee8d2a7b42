#!/bin/sh
# fwimage as a user meets it beyond damaged images: --help without side effects, inputs that are
# not regular files, an output that is an input or is not a regular file of ours, and (when
# Debian's OVMF is installed) a successful addition's one-line summary and --force.
# Usage: fwimage_cli.sh FWIMAGE WORK-FOLDER FIRMWARE-FILE
set -u
fwimage=$1
work=$2
ffs=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
printf 'not a firmware file' > a.ffs
printf 'not a firmware file either' > b.ffs
printf 'kept' > target
printf 'not an image' > image.fd

fail() {
  echo "FAIL: $*"
  exit 1
}

# expect STATUS LINE ARGUMENTS...: fwimage exits with STATUS, prints exactly LINE on stderr and
# nothing on stdout, and the folder holds what it held.
expect() {
  expected_status=$1 expected_line=$2
  shift 2
  before=$(ls -A | sort)
  "$fwimage" "$@" > ../stdout 2> ../stderr
  status=$?
  [ "$status" -eq "$expected_status" ] || fail "fwimage $*: exit status $status, not $expected_status: $(cat ../stderr)"
  [ "$(cat ../stderr)" = "$expected_line" ] || fail "fwimage $*: said '$(cat ../stderr)'"
  [ ! -s ../stdout ] || fail "fwimage $*: wrote to stdout"
  [ "$(ls -A | sort)" = "$before" ] || fail "fwimage $*: left $(ls -A)"
}

# --help per sub-command: on stdout, status 0, and no file named --help opened or written.
for command in "" add list; do
  "$fwimage" $command --help > ../stdout 2> ../stderr || fail "fwimage $command --help: status $?"
  [ -s ../stdout ] && [ ! -s ../stderr ] || fail "fwimage $command --help: no help on stdout"
  grep -q "Usage: fwimage" ../stdout || fail "fwimage $command --help: no usage line"
done
[ ! -e ./--help ] || fail "--help made a file"

expect 3 "fwimage: $work: is a folder, not a file" list "$work"
expect 3 "fwimage: /dev/zero: is not a regular file (a device, FIFO or socket): give a file" list /dev/zero
# A forgotten OUTPUT: the first firmware file would have been overwritten with the image.
expect 2 "fwimage: a.ffs: is a firmware file, not an output image: name the output image before the files (fwimage add INPUT.fd OUTPUT.fd FILE.ffs...)" \
  add --force image.fd a.ffs b.ffs
cp a.ffs a.driver
expect 2 "fwimage: a.driver: is also an input (a.driver), which fwimage leaves untouched: give the output its own path" \
  add --force image.fd a.driver a.driver
ln -s target link.fd
mkfifo fifo.fd
expect 2 "fwimage: link.fd: is a symbolic link, which fwimage does not replace or write through: give the path of a file" \
  add --force image.fd link.fd a.ffs
expect 2 "fwimage: fifo.fd: is not a regular file (a device, FIFO or socket), which fwimage never replaces: give the path of a file" \
  add --force image.fd fifo.fd a.ffs
expect 2 "fwimage: /dev/null: is not a regular file (a device, FIFO or socket), which fwimage never replaces: give the path of a file" \
  add --force image.fd /dev/null a.ffs
expect 2 "fwimage: target: exists: give --force to replace it" add image.fd target a.ffs
expect 2 "$(printf 'fwimage: The following argument was not expected: --forse\nRun '"'"'fwimage add --help'"'"'.')" \
  add --forse image.fd out.fd a.ffs
# A driver's PE image where its firmware file belongs: the message names the file to give.
printf 'MZ' > Driver.efi && head -c 58 /dev/zero >> Driver.efi && printf '\100\000\000\000PE\000\000' >> Driver.efi
expect 2 "fwimage: Driver.efi: is a PE image (a driver's .efi), not a firmware file: pass its .ffs, which the build writes beside it (Driver.ffs)" \
  add image.fd out.fd Driver.efi
[ "$(cat target)" = kept ] || fail "the link's target changed"
[ -L link.fd ] && [ -p fifo.fd ] || fail "the link or the FIFO was replaced"

stock=/usr/share/OVMF/OVMF_CODE.fd
if [ -r "$stock" ] && [ -r "$ffs" ]; then
  "$fwimage" add "$stock" out.fd "$ffs" > ../stdout 2> ../stderr || fail "add to OVMF: $(cat ../stderr)"
  grep -q "^fwimage: out.fd: added 1 file to the DXE volume; free space 0x[0-9A-F]* bytes before, 0x[0-9A-F]* after; the volume kept its 0xC00000 bytes$" ../stdout ||
    fail "add to OVMF said '$(cat ../stdout)'"
  expect 2 "fwimage: out.fd: exists: give --force to replace it" add "$stock" out.fd "$ffs"
  "$fwimage" add --force "$stock" out.fd "$ffs" > ../stdout 2> ../stderr || fail "add --force: $(cat ../stderr)"
  "$fwimage" list out.fd > ../stdout 2> ../stderr || fail "list of what add wrote: $(cat ../stderr)"
  "$fwimage" list --json out.fd | python3 -c 'import json, sys; json.load(sys.stdin)' || fail "list --json is not JSON"
else
  echo "skipped the additions: no $stock or $ffs"
fi
echo "fwimage behaved as it should"
