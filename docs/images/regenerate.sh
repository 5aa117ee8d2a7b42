#!/bin/sh
# Draws the pictures of docs/ from a build's boardsim: the setup page of the default board as
# `boardsim page --svg` draws it, and the default board's boot timeline (`boardsim boot
# --timeline`), each turned into PNG by rsvg-convert (Debian's librsvg2-bin).
# Usage: docs/images/regenerate.sh [BOARDSIM]   (default: build/tools/boardsim/boardsim)
set -eu
case "${1:-}" in
  -h|--help)
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
    exit 0 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
boardsim=${1:-$here/../../build/tools/boardsim/boardsim}
command -v rsvg-convert > /dev/null || { echo "regenerate.sh: needs rsvg-convert: apt-get install librsvg2-bin" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$boardsim" page --svg "$work/setup-page.svg" > /dev/null
rsvg-convert --zoom 1.5 --background-color white "$work/setup-page.svg" -o "$here/setup-page.png"

# The quickest of five boots: a busy machine puts pauses of its own into some of them.
best=
for i in 1 2 3 4 5; do
  "$boardsim" boot --timeline "$work/timeline-$i.json" > /dev/null
  took=$(python3 -c 'import json, sys; e = [x for x in json.load(open(sys.argv[1]))["traceEvents"] if x["ph"] == "X"]; print(int(max(x["ts"] + x["dur"] for x in e)))' "$work/timeline-$i.json")
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; cp "$work/timeline-$i.json" "$work/timeline.json"; fi
done
python3 "$here/timeline_svg.py" "$work/timeline.json" "$work/timeline.svg"
rsvg-convert --background-color white "$work/timeline.svg" -o "$here/boot-timeline.png"
echo "wrote $here/setup-page.png and $here/boot-timeline.png"
