#!/usr/bin/env python3
"""Runs one QEMU scenario: our driver images inside real UEFI firmware (OVMF on X64, AAVMF on
AArch64). Builds a FAT disk with the images and a shell startup script, starts the BMC
simulator when the scenario wants one, starts QEMU, and captures the serial console. The
script loads QemuPlatformDxe and then the drivers, runs the scenario's commands, signals
ReadyToBoot, unloads what the scenario names and powers the machine off.

    run_scenario.py SCENARIO.json --images build/firmware/qemu --work DIR

Results in DIR: serial.log (raw bytes), console.txt (without terminal escapes), bmc.log, and
result.json: whether the script finished, seconds taken, and each image's load result."""

import argparse
import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmc_simulator  # noqa: E402
import disk_images  # noqa: E402
import qemu_machine  # noqa: E402
import scenario_block  # noqa: E402

DONE_MARKER = "QEMU-SCENARIO-DONE"
PLATFORM_IMAGE = "QemuPlatformDxe"
TOOL_IMAGES = ["QemuSignalReadyToBoot", "QemuUnloadImage"]
ESCAPES = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")
LOAD_RESULT = re.compile(r"Image 'FS0:\\(\w+)\.efi' (?:loaded at \w+ - (\w[\w ]*)|error in StartImage: (\w[\w ]*))")
SCENARIO_KEYS = {"arch", "platform", "drivers", "disks", "usb", "bmc", "commands", "unload", "keys", "timeout",
                 "needs"}


def plain_text(raw):
    return ESCAPES.sub("", raw.decode("latin-1")).replace("\r", "")


def startup_script(drivers, commands, unload):
    lines = ["@echo -off", "fs0:", f"load {PLATFORM_IMAGE}.efi"]
    lines += [f"load {name}.efi" for name in drivers]
    lines += commands
    lines.append("QemuSignalReadyToBoot.efi")
    lines += [f"QemuUnloadImage.efi {name}" for name in unload]
    lines += [f"echo {DONE_MARKER}", "reset -s"]
    return "\r\n".join(lines) + "\r\n"


def image_files(scenario, images_dir):
    arch = scenario["arch"]
    folder = os.path.join(images_dir, arch)
    wanted = [PLATFORM_IMAGE] + scenario["drivers"] + TOOL_IMAGES + scenario.get("extra_images", [])
    for command in scenario.get("commands", []):
        first = command.split()[0]
        if first.endswith(".efi"):
            wanted.append(first[:-4])
    files = {}
    for name in dict.fromkeys(wanted):
        path = os.path.join(folder, name + ".efi")
        if not os.path.exists(path):
            continue  # a tool the build does not make yet; the script reports it missing
        with open(path, "rb") as image:
            data = image.read()
        if name == PLATFORM_IMAGE:
            data = scenario_block.patch(data, arch, scenario.get("platform", {}))
        files[name + ".efi"] = data
    return files


def all_drivers(images_dir, arch):
    folder = os.path.join(images_dir, arch)
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".efi"))
    return [n for n in names if n != PLATFORM_IMAGE and n not in TOOL_IMAGES and not n.startswith("Qemu")]


class Console:
    """QEMU's serial console on its standard input and output."""

    def __init__(self, process, log_path):
        self.process = process
        self.raw = bytearray()
        self.lock = threading.Lock()
        self.log = open(log_path, "wb")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read1(4096)
            if not chunk:
                return
            with self.lock:
                self.raw += chunk
            self.log.write(chunk)
            self.log.flush()

    def text(self):
        with self.lock:
            return plain_text(bytes(self.raw))

    def send(self, keys):
        self.process.stdin.write(keys.encode("latin-1"))
        self.process.stdin.flush()

    def close(self):
        self.reader.join(timeout=5)
        self.log.close()


def run_qemu(command, work_dir, keys, timeout):
    """Runs QEMU until the script finishes and the machine powers off, or TIMEOUT seconds.
    KEYS: (text, keys) pairs; the keys are typed once the console has shown the text."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    console = Console(process, os.path.join(work_dir, "serial.log"))
    # Any key but ESC starts startup.nsh at once instead of after the shell's countdown.
    pending = [("startup.nsh", " ")] + [tuple(pair) for pair in keys]
    searched_from = 0  # each key waits for its text after the previous key's text
    finished = False
    try:
        while time.monotonic() - started < timeout and process.poll() is None:
            text = console.text()
            while pending and text.find(pending[0][0], searched_from) >= 0:
                searched_from = text.find(pending[0][0], searched_from) + len(pending[0][0])
                time.sleep(1.0)  # let the screen finish drawing
                console.send(pending.pop(0)[1])
            if DONE_MARKER in text.split("echo " + DONE_MARKER)[-1]:
                finished = True
            time.sleep(0.1)
        if process.poll() is None and finished:
            process.wait(timeout=10)  # reset -s powers the machine off
    except subprocess.TimeoutExpired:
        pass
    finally:
        bmc_simulator.stop_process(process)
        console.close()
    text = console.text()
    return DONE_MARKER in text.replace("echo " + DONE_MARKER, ""), time.monotonic() - started, text


def load_results(text):
    results = {}
    for match in LOAD_RESULT.finditer(text):
        results[match.group(1)] = match.group(2) or match.group(3)
    return results


def run(scenario, images_dir, work_dir):
    unknown = set(scenario) - SCENARIO_KEYS - {"extra_images"}
    if unknown:
        raise ValueError(f"unknown scenario keys: {sorted(unknown)}")
    arch = scenario["arch"]
    scenario.setdefault("drivers", all_drivers(images_dir, arch))
    if scenario.get("bmc") and arch != "X64":
        raise ValueError("a BMC needs QEMU's ISA KCS device, which only the X64 machine has")
    # KCS only when a BMC is behind it: without the device every request would poll to its limit.
    scenario.setdefault("platform", {}).setdefault("ipmi_transport", "kcs" if scenario.get("bmc") else "recording")
    os.makedirs(work_dir, exist_ok=True)
    files = image_files(scenario, images_dir)
    files["startup.nsh"] = startup_script(scenario["drivers"], scenario.get("commands", []),
                                          scenario.get("unload", [])).encode()
    fat = os.path.join(work_dir, "esp.img")
    disk_images.make_fat_image(fat, files)
    disks = []
    for port, disk in enumerate(scenario.get("disks", [])):
        path = os.path.join(work_dir, f"sata{port}.img")
        disk_images.make_blank_disk(path, disk["size_mib"])
        disks.append((path, disk["model"]))

    def start(bmc_port):
        command = qemu_machine.command_line(arch, work_dir, fat, disks, scenario.get("usb", []), bmc_port)
        return run_qemu(command, work_dir, scenario.get("keys", []), scenario.get("timeout", 120))

    if scenario.get("bmc", False):
        with bmc_simulator.BmcSimulator(work_dir) as bmc:
            finished, seconds, text = start(bmc.port)
    else:
        finished, seconds, text = start(None)
    with open(os.path.join(work_dir, "console.txt"), "w") as out:
        out.write(text)
    result = {"finished": finished, "seconds": round(seconds, 1), "loaded": load_results(text)}
    with open(os.path.join(work_dir, "result.json"), "w") as out:
        json.dump(result, out, indent=2)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario")
    parser.add_argument("--images", required=True, help="folder with X64/ and AARCH64/ QEMU images")
    parser.add_argument("--work", required=True, help="folder for disks, logs and results")
    args = parser.parse_args()
    with open(args.scenario) as source:
        scenario = json.load(source)
    result = run(scenario, args.images, args.work)
    print(json.dumps(result, indent=2))
    return 0 if result["finished"] else 1


if __name__ == "__main__":
    sys.exit(main())
