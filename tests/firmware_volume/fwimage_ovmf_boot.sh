#!/bin/sh
# The largest addition fwimage accepts for OVMF still boots: OVMF's early phases copy the DXE
# volume into a region of fixed size, so fwimage fills it to the last byte but never grows it.
# A file filling the DXE volume's free space exactly is added, the image boots to the UEFI shell
# under QEMU, and one 8 bytes larger is refused.
# Usage: fwimage_ovmf_boot.sh FWIMAGE WORK-FOLDER
set -u
fwimage=$1
work=$2
code=/usr/share/OVMF/OVMF_CODE.fd
vars=/usr/share/OVMF/OVMF_VARS.fd
if [ ! -r "$code" ] || [ ! -r "$vars" ] || ! command -v qemu-system-x86_64 > /dev/null || ! command -v python3 > /dev/null; then
  echo "skipped: needs $code, $vars, qemu-system-x86_64 and python3"
  exit 0
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() {
  echo "FAIL: $*"
  exit 1
}

# The DXE volume's free space after the 8-byte aligned end of its last file.
room=$("$fwimage" list --json "$code" | python3 -c '
import json, sys
dxe = [v for v in json.load(sys.stdin)["volumes"] if v["where"].startswith("DXE volume")][0]
print(dxe["length"] - (dxe["freeOffset"] + 7) // 8 * 8)') || fail "cannot list $code"

# make_file SIZE OUT: a FREEFORM file of SIZE bytes holding one RAW section of zeros.
make_file() {
  python3 - "$1" "$2" << 'PY'
import sys
size, out = int(sys.argv[1]), sys.argv[2]
body = size - 24
header = bytearray(bytes(range(0x40, 0x50)) + bytes([0, 0xAA, 0x02, 0x00]) + size.to_bytes(3, "little") + b"\0")
header[16] = -(sum(header) - header[17] - header[23]) & 0xFF
header[23] = 0xF8
open(out, "wb").write(bytes(header) + body.to_bytes(3, "little") + b"\x19" + bytes(body - 4))
PY
}
make_file "$room" largest.ffs
make_file $((room + 8)) larger.ffs
"$fwimage" add "$code" largest.fd largest.ffs > add.out 2>&1 || fail "the largest file was refused: $(cat add.out)"
grep -q "0x0 after; the volume kept its" add.out || fail "unexpected summary: $(cat add.out)"
"$fwimage" add "$code" larger.fd larger.ffs > add.out 2>&1 && fail "a file beyond the room was accepted"
grep -q "cannot grow" add.out || fail "unexpected refusal: $(cat add.out)"
[ ! -e larger.fd ] || fail "a refusal left larger.fd"

cp "$vars" vars.fd
timeout 120 qemu-system-x86_64 -machine q35 -m 512 -display none -net none -no-reboot \
  -drive if=pflash,format=raw,readonly=on,file=largest.fd -drive if=pflash,format=raw,file=vars.fd \
  -serial file:serial.log > qemu.log 2>&1 &
qemu=$!
for second in $(seq 1 110); do
  grep -aq "Shell>" serial.log 2> /dev/null && break
  sleep 1
done
kill "$qemu" 2> /dev/null
wait "$qemu" 2> /dev/null
grep -aq "Shell>" serial.log || fail "OVMF with the largest addition did not reach the shell: $(tail -c 400 serial.log)"
echo "OVMF with its DXE volume filled by fwimage boots to the shell"
