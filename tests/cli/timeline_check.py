"""Reads a boot's timeline (boardsim boot --timeline) on standard input and says what it holds:
the slices of driver entry points and of service calls. Fails when it is not Chrome trace-event
JSON whose slices nest, each call inside the one it was made in."""
import json
import sys

events = json.load(sys.stdin)["traceEvents"]
slices = [e for e in events if e["ph"] == "X"]
for e in slices:
    assert {"name", "cat", "ts", "dur", "pid", "tid"} <= e.keys(), e
# On one thread, a slice that starts inside another ends inside it too.
open_slices = []
for e in sorted(slices, key=lambda e: (e["pid"], e["ts"], -e["dur"])):
    while open_slices and (open_slices[-1]["pid"] != e["pid"] or open_slices[-1]["ts"] + open_slices[-1]["dur"] <= e["ts"]):
        open_slices.pop()
    if open_slices:
        outer = open_slices[-1]
        assert e["ts"] + e["dur"] <= outer["ts"] + outer["dur"] + 0.001, (outer, e)
    open_slices.append(e)
print(sum(e["cat"] == "entry point" for e in slices), "entry points,",
      sum(e["cat"] == "service" for e in slices), "service calls")
