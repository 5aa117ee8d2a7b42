#!/bin/sh
# A board fleet: sweep and matrix split into 4 parts with --shard, each part's --report joined by
# boardsim merge, give byte for byte the JSON report of the run on one machine; the joined text
# is that run's text too, but for its last line (the time one machine took).
# BOARD.toml has faults of its own, which every boot shows: the clean boot's findings must come
# once, from the first part.
# Usage: shard_merge.sh BOARDSIM WORK-FOLDER BOARD.toml
set -u
boardsim=$1
work=$2
board=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

fail() {
  echo "FAIL: $*"
  exit 1
}

# check NAME ARGS...: the run of ARGS on one machine against its 4 parts joined.
check() {
  name=$1
  shift
  "$boardsim" "$@" --report "$name.json" > "$name.txt"
  whole=$?
  for part in 1 2 3 4; do
    "$boardsim" "$@" --shard "$part/4" --report "$name-$part.json" > /dev/null
    status=$?
    [ $status -eq $whole ] || [ $status -eq 0 ] || fail "$name part $part: exit status $status"
  done
  "$boardsim" merge "$name-3.json" "$name-1.json" "$name-4.json" "$name-2.json" --report "$name-merged.json" \
    > "$name-merged.txt"
  [ $? -eq $whole ] || fail "$name: merge exit status differs from the whole run's ($whole)"
  cmp "$name.json" "$name-merged.json" || fail "$name: the merged report differs from the whole run's"
  head -n -1 "$name.txt" > "$name.head" && head -n -1 "$name-merged.txt" > "$name-merged.head"
  cmp "$name.head" "$name-merged.head" || fail "$name: the merged text differs from the whole run's"
  echo "$name: 4 parts joined are the whole run ($(wc -l < "$name.json") lines of JSON, status $whole)"
}

check sweep sweep
check sweep-with-faults sweep "$board"
check sweep-by-type sweep "$board" --board-types 0x10-0x14
check matrix matrix --board-types 0x00-0x1F
check matrix-with-faults matrix "$board" --board-types 0x11-0x13
echo "every run joined from its parts is the whole run"
