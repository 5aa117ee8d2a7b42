#!/usr/bin/env python3
"""Runs a QEMU scenario and checks what the real firmware run produced against the scenario's
"expect" table:
    loaded       image name -> the shell's load result ("Success", "Unsupported", ...)
    running      images QemuListImages must show loaded from flash (still running at the shell)
    not_running  images it must not show
    before       [earlier, later] text pairs: the console shows both, the first EARLIER before
                 the first LATER
    console      lines of text the serial console must show
    not_console  text it must not show
    bmc_records  text each of which some request received by the BMC simulator must carry
    bmc_hex      the same for request bytes, written as hex ("30 1a 5e 44 ...")
    not_bmc_records  text no request received by the BMC may carry
    screen       text the setup browser's screen must show: what the console showed between
                 QemuShowSataPage's "showing the page" and "page closed" lines
    seconds      the most the whole run may take

    check_scenario.py SCENARIO.json --images build/firmware/qemu --work DIR [--firmware DIR]"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "qemu", "runner"))
import bmc_simulator  # noqa: E402
import run_scenario  # noqa: E402

SCREEN_START = "QemuShowSataPage: showing the page"
SCREEN_END = "QemuShowSataPage: page closed"


def bmc_texts(scenario, work_dir, text):
    """What reached the BMC: with a BMC, only what ipmi_sim logged as received (the transport
    also prints each request, but a printed request is no proof of delivery); without one, the
    requests the recording transport printed on the console."""
    if scenario.get("bmc"):
        messages = bmc_simulator.received_messages(os.path.join(work_dir, "bmc.log"))
    else:
        messages = [bytes(int(h, 16) for h in line[len("IPMI request "):].replace(":", " ").split())
                    for line in text.splitlines() if line.startswith("IPMI request ")]
    return [message.decode("latin-1") for message in messages]


def browser_screen(text):
    start = text.find(SCREEN_START)
    if start < 0:
        return ""
    end = text.find(SCREEN_END, start)
    return text[start + len(SCREEN_START):end if end >= 0 else len(text)]


def check(expect, result, text, records):
    failures = []
    if not result["finished"]:
        failures.append("the startup script did not finish")
    for name, wanted in expect.get("loaded", {}).items():
        got = result["loaded"].get(name)
        if got != wanted:
            failures.append(f"{name}: load result {got!r}, expected {wanted!r}")
    for name in expect.get("running", []):
        if name not in result["running"]:
            failures.append(f"{name} is not running at the shell")
    for name in expect.get("not_running", []):
        if name in result["running"]:
            failures.append(f"{name} is running at the shell")
    for line in expect.get("console", []):
        if line not in text:
            failures.append(f"console lacks {line!r}")
    for earlier, later in expect.get("before", []):
        if earlier not in text or later not in text:
            failures.append(f"console lacks {earlier!r} or {later!r}")
        elif text.find(earlier) > text.find(later):
            failures.append(f"console shows {later!r} before {earlier!r}")
    screen = browser_screen(text)
    for line in expect.get("screen", []):
        if line not in screen:
            failures.append(f"the browser's screen lacks {line!r}")
    for line in expect.get("not_console", []):
        if line in text:
            failures.append(f"console shows {line!r}")
    for record in expect.get("bmc_records", []):
        if not any(record in message for message in records):
            failures.append(f"no request to the BMC carries {record!r}")
    for record in expect.get("not_bmc_records", []):
        if any(record in message for message in records):
            failures.append(f"a request to the BMC carries {record!r}")
    hex_records = [" ".join(f"{ord(c):02x}" for c in message) for message in records]
    for wanted in expect.get("bmc_hex", []):
        if not any(wanted in message for message in hex_records):
            failures.append(f"no request to the BMC carries the bytes {wanted}")
    if "seconds" in expect and result["seconds"] > expect["seconds"]:
        failures.append(f"took {result['seconds']} s, more than {expect['seconds']} s")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    parser.add_argument("--images", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--firmware")
    args = parser.parse_args()
    with open(args.scenario) as source:
        scenario = json.load(source)
    expect = scenario.pop("expect", {})
    result = run_scenario.run(scenario, args.images, args.work, args.firmware)
    with open(os.path.join(args.work, "console.txt")) as console:
        text = console.read()
    failures = check(expect, result, text, bmc_texts(scenario, args.work, text))
    print(f"{os.path.basename(args.scenario)}: {result['seconds']} s in real firmware; loaded: {result['loaded']}; "
          f"{len(result['running'])} images running at the shell")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        print(f"see {args.work}/console.txt and bmc.log")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
