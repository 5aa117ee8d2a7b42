"""Draws a boot's timeline (boardsim boot --timeline, Chrome trace-event JSON) as an SVG flame
chart, the way trace viewers such as Perfetto lay it out: time across, calls nested downwards,
a lane per boot. For the pictures in docs/; Perfetto itself is where a timeline is read.

    python3 timeline_svg.py TIMELINE.json OUT.svg [--first-ms N]

--first-ms keeps only the first N milliseconds of each boot (default: all of it).
"""
import argparse
import html
import json
import sys

COLOURS = {"entry point": "#4e79a7", "notify": "#f28e2b", "callback": "#59a14f", "service": "#bab0ac"}
ROW, WIDTH, LEFT, TOP = 22, 1400, 130, 40


def layout(slices):
    """Depth of each slice on its thread: one deeper than the slice it starts inside."""
    stack, placed = [], []
    for s in sorted(slices, key=lambda s: (s["ts"], -s["dur"])):
        while stack and stack[-1]["ts"] + stack[-1]["dur"] <= s["ts"]:
            stack.pop()
        placed.append((len(stack), s))
        stack.append(s)
    return placed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("timeline")
    parser.add_argument("out")
    parser.add_argument("--first-ms", type=float, default=None)
    args = parser.parse_args()
    with open(args.timeline, encoding="utf-8") as f:
        events = json.load(f)["traceEvents"]
    names = {e["pid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "process_name"}
    boots = {}
    for e in events:
        if e["ph"] == "X":
            boots.setdefault(e["pid"], []).append(e)
    lanes = []
    for pid in sorted(boots):
        slices = boots[pid]
        start = min(s["ts"] for s in slices)
        end = max(s["ts"] + s["dur"] for s in slices)
        if args.first_ms is not None:
            end = min(end, start + args.first_ms * 1000)
            slices = [s for s in slices if s["ts"] < end]
        lanes.append((names.get(pid, str(pid)), start, end, layout(slices)))
    span = max(end - start for _, start, end, _ in lanes)
    scale = (WIDTH - LEFT - 20) / span
    out, y = [], TOP
    for name, start, end, placed in lanes:
        depth = max(d for d, _ in placed) + 1
        out.append(f'<text x="10" y="{y + 15}" class="lane">{html.escape(name)}</text>')
        for d, s in placed:
            x = LEFT + (s["ts"] - start) * scale
            w = max(min(s["dur"], end - s["ts"]) * scale, 1.0)
            top = y + d * ROW
            colour = COLOURS.get(s["cat"], "#999")
            title = f'{s["name"]}: {s["dur"]:.1f} µs'
            out.append(f'<rect x="{x:.2f}" y="{top}" width="{w:.2f}" height="{ROW - 2}" fill="{colour}">'
                       f'<title>{html.escape(title)}</title></rect>')
            # As much of the name as the slice holds (about 6.2 px a character), cut with an ellipsis.
            fits = int((w - 6) / 6.2)
            label = s["name"] if len(s["name"]) <= fits else s["name"][:fits - 1] + "…"
            if fits >= 4:
                out.append(f'<text x="{x + 3:.2f}" y="{top + 15}" class="slice">{html.escape(label)}</text>')
        y += depth * ROW + 30
    # The time axis, in microseconds from each lane's start.
    ticks = []
    step = 10 ** len(str(int(span / 8))) / 10 or 1
    while span / step > 12:
        step *= 2
    t = 0.0
    while t <= span:
        x = LEFT + t * scale
        ticks.append(f'<line x1="{x:.1f}" y1="{TOP - 8}" x2="{x:.1f}" y2="{y - 20}" class="tick"/>'
                     f'<text x="{x + 2:.1f}" y="{TOP - 12}" class="axis">{t:g} µs</text>')
        t += step
    legend = "".join(
        f'<rect x="{LEFT + i * 130}" y="{y}" width="14" height="14" fill="{c}"/>'
        f'<text x="{LEFT + i * 130 + 20}" y="{y + 12}" class="axis">{html.escape(k)}</text>'
        for i, (k, c) in enumerate(COLOURS.items()))
    height = y + 30
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" '
           f'viewBox="0 0 {WIDTH} {height}">'
           '<style>text{font-family:DejaVu Sans,sans-serif}.lane{font-size:13px;font-weight:bold}'
           '.slice{font-size:10px;fill:#fff}.axis{font-size:11px;fill:#444}.tick{stroke:#ddd}</style>'
           f'<rect width="{WIDTH}" height="{height}" fill="#fff"/>'
           + "".join(ticks) + "".join(out) + legend + "</svg>\n")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(svg)
    return 0


if __name__ == "__main__":
    sys.exit(main())
