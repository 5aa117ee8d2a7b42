#!/usr/bin/env python3
"""Runs one QEMU scenario: our driver images inside real UEFI firmware (OVMF on X64, AAVMF on
AArch64). Writes the scenario's platform values into the file QEMU hands to QemuPlatformDxe
through fw_cfg, builds a FAT disk with our tools and a shell startup script, starts the BMC
simulator when the scenario wants one, starts QEMU, and captures the serial console.

Two kinds ("load"):
  shell     (default) Debian's firmware as it is; the script loads QemuPlatformDxe and then the
            drivers, runs the scenario's commands, signals ReadyToBoot, unloads what the
            scenario names.
  dispatch  the firmware image with our firmware files added (--firmware); its DXE dispatcher
            starts QemuPlatformDxe and the drivers, its boot manager signals ReadyToBoot when it
            starts the shell. The script runs the scenario's commands, lists the loaded images
            (QemuListImages) and unloads what the scenario names.
Both power the machine off at the end.

    run_scenario.py SCENARIO.json --images build/firmware/qemu --work DIR [--firmware DIR]

Results in DIR: serial.log (raw bytes), console.txt (without terminal escapes), bmc.log, and
result.json: whether the script finished, seconds taken, each image's load result from the
shell, and the images the listing showed running."""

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
TOOL_IMAGES = {"shell": ["QemuSignalReadyToBoot", "QemuUnloadImage"], "dispatch": ["QemuListImages", "QemuUnloadImage"]}
ESCAPES = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")
LOAD_RESULT = re.compile(r"Image 'FS0:\\(\w+)\.efi' (?:loaded at \w+ - (\w[\w ]*)|error in StartImage: (\w[\w ]*))")
LISTED_IMAGE = re.compile(r"^QemuListImages: (\S+) from flash$", re.MULTILINE)
SCENARIO_KEYS = {"arch", "load", "platform", "drivers", "disks", "usb", "bmc", "commands", "unload", "keys",
                 "boot_menu_ms", "timeout", "needs"}


def plain_text(raw):
    return ESCAPES.sub("", raw.decode("latin-1")).replace("\r", "")


def startup_script(scenario):
    lines = ["@echo -off", "fs0:"]
    if scenario["load"] == "shell":
        lines += [f"load {name}.efi" for name in [PLATFORM_IMAGE] + scenario["drivers"]]
        lines += scenario.get("commands", [])
        lines.append("QemuSignalReadyToBoot.efi")
    else:
        lines += scenario.get("commands", [])
        lines.append("QemuListImages.efi")
    lines += [f"QemuUnloadImage.efi {name}" for name in scenario.get("unload", [])]
    lines += [f"echo {DONE_MARKER}", "reset -s"]
    return "\r\n".join(lines) + "\r\n"


def image_files(scenario, images_dir):
    """The disk's images: our tools, and for the shell kind the platform driver and drivers."""
    folder = os.path.join(images_dir, scenario["arch"])
    wanted = TOOL_IMAGES[scenario["load"]] + scenario.get("extra_images", [])
    if scenario["load"] == "shell":
        wanted = [PLATFORM_IMAGE] + scenario["drivers"] + wanted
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
            files[name + ".efi"] = image.read()
    return files


def all_drivers(images_dir, arch):
    folder = os.path.join(images_dir, arch)
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".efi"))
    return [n for n in names if not n.startswith("Qemu")]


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


class KeyPlan:
    """Keys to type, in order: each (text, keys) pair is typed once the console has shown its
    text after the previous pair's; a (text, keys, until) triple is typed again every
    REPEAT_SECONDS until the console shows UNTIL (a key the firmware must see within a short
    window, such as the one that sends it into setup)."""

    REPEAT_SECONDS = 0.5

    def __init__(self, keys):
        self.pending = [tuple(entry) for entry in keys]
        self.searched_from = 0
        self.repeating = None  # (keys, until, next time)

    def step(self, text, console):
        if self.repeating:
            keys, until, due = self.repeating
            if text.find(until, self.searched_from) >= 0:
                self.searched_from = text.find(until, self.searched_from) + len(until)
                self.repeating = None
            elif time.monotonic() >= due:
                console.send(keys)
                self.repeating = (keys, until, time.monotonic() + self.REPEAT_SECONDS)
            return
        while self.pending and text.find(self.pending[0][0], self.searched_from) >= 0:
            entry = self.pending.pop(0)
            self.searched_from = text.find(entry[0], self.searched_from) + len(entry[0])
            if len(entry) == 3:
                self.repeating = (entry[1], entry[2], time.monotonic())
                return
            time.sleep(1.0)  # let the screen finish drawing
            console.send(entry[1])


def run_qemu(command, work_dir, keys, timeout):
    """Runs QEMU until the script finishes and the machine powers off, or TIMEOUT seconds.
    KEYS: see KeyPlan."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    console = Console(process, os.path.join(work_dir, "serial.log"))
    plan = KeyPlan(keys)
    # Any key but ESC starts startup.nsh at once instead of after the shell's countdown.
    countdown = KeyPlan([("startup.nsh", " ")])
    finished = False
    # On a terminal, a line that says the run is alive; none in logs and pipes.
    progress = sys.stderr.isatty()
    try:
        while time.monotonic() - started < timeout and process.poll() is None:
            text = console.text()
            countdown.step(text, console)
            plan.step(text, console)
            if DONE_MARKER in text.split("echo " + DONE_MARKER)[-1]:
                finished = True
            if progress:
                sys.stderr.write(f"\r\033[KQEMU running: {time.monotonic() - started:.0f} s of at most {timeout} s, "
                                 f"{text.count(chr(10))} console lines")
                sys.stderr.flush()
            time.sleep(0.1)
        if process.poll() is None and finished:
            process.wait(timeout=10)  # reset -s powers the machine off
    except subprocess.TimeoutExpired:
        pass
    finally:
        if progress:
            sys.stderr.write("\r\033[K")
        bmc_simulator.stop_process(process)
        console.close()
    text = console.text()
    return DONE_MARKER in text.replace("echo " + DONE_MARKER, ""), time.monotonic() - started, text


def load_results(text):
    results = {}
    for match in LOAD_RESULT.finditer(text):
        results[match.group(1)] = match.group(2) or match.group(3)
    return results


def firmware_code(scenario, firmware_dir):
    """The firmware's code image: Debian's for the shell kind, the patched one for dispatch."""
    stock = qemu_machine.firmware_code(scenario["arch"])
    if scenario["load"] == "shell":
        return stock
    if firmware_dir is None:
        raise ValueError("a dispatch scenario needs --firmware, the folder of the patched firmware images")
    return os.path.join(firmware_dir, scenario["arch"], os.path.basename(stock))


def run(scenario, images_dir, work_dir, firmware_dir=None):
    # "expect" is what tests/qemu/check_scenario.py holds the run to; running a test's scenario
    # file by hand just runs it.
    unknown = set(scenario) - SCENARIO_KEYS - {"extra_images", "expect"}
    if unknown:
        raise ValueError(f"unknown scenario keys: {sorted(unknown)}")
    arch = scenario["arch"]
    scenario.setdefault("load", "shell")
    if scenario["load"] not in TOOL_IMAGES:
        raise ValueError(f"unknown load kind {scenario['load']!r}")
    code = firmware_code(scenario, firmware_dir)
    scenario.setdefault("drivers", all_drivers(images_dir, arch))
    if scenario.get("bmc") and arch != "X64":
        raise ValueError("a BMC needs QEMU's ISA KCS device, which only the X64 machine has")
    # KCS only when a BMC is behind it: without the device every request would poll to its limit.
    scenario.setdefault("platform", {}).setdefault("ipmi_transport", "kcs" if scenario.get("bmc") else "recording")
    os.makedirs(work_dir, exist_ok=True)
    values = os.path.join(work_dir, "scenario.bin")
    with open(values, "wb") as out:
        out.write(scenario_block.pack(arch, scenario["platform"]))
    files = image_files(scenario, images_dir)
    files["startup.nsh"] = startup_script(scenario).encode()
    fat = os.path.join(work_dir, "esp.img")
    disk_images.make_fat_image(fat, files)
    disks = []
    for port, disk in enumerate(scenario.get("disks", [])):
        path = os.path.join(work_dir, f"sata{port}.img")
        disk_images.make_blank_disk(path, disk["size_mib"])
        disks.append((path, disk["model"]))

    def start(bmc_port):
        command = qemu_machine.command_line(arch, code, work_dir, fat, disks, scenario.get("usb", []), bmc_port)
        command += ["-fw_cfg", f"name={scenario_block.FW_CFG_NAME},file={values}"]
        if "boot_menu_ms" in scenario:
            # The boot manager waits this long for a key (such as the one into setup) at boot.
            command += ["-boot", f"menu=on,splash-time={scenario['boot_menu_ms']}"]
        return run_qemu(command, work_dir, scenario.get("keys", []), scenario.get("timeout", 120))

    if scenario.get("bmc", False):
        with bmc_simulator.BmcSimulator(work_dir) as bmc:
            finished, seconds, text = start(bmc.port)
    else:
        finished, seconds, text = start(None)
    with open(os.path.join(work_dir, "console.txt"), "w") as out:
        out.write(text)
    result = {"finished": finished, "seconds": round(seconds, 1), "loaded": load_results(text),
              "running": LISTED_IMAGE.findall(text)}
    with open(os.path.join(work_dir, "result.json"), "w") as out:
        json.dump(result, out, indent=2)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario")
    parser.add_argument("--images", required=True, help="folder with X64/ and AARCH64/ QEMU images")
    parser.add_argument("--work", required=True, help="folder for disks, logs and results")
    parser.add_argument("--firmware", help="folder with X64/ and AARCH64/ patched firmware images")
    args = parser.parse_args()
    try:
        with open(args.scenario) as source:
            scenario = json.load(source)
    except OSError as e:
        print(f"run_scenario.py: {args.scenario}: cannot read: {e.strerror}", file=sys.stderr)
        return 3
    except ValueError as e:
        print(f"run_scenario.py: {args.scenario}: not JSON: {e}", file=sys.stderr)
        return 2
    try:
        result = run(scenario, args.images, args.work, args.firmware)
    except ValueError as e:  # a scenario the runner cannot run, said in one line
        print(f"run_scenario.py: {args.scenario}: {e}", file=sys.stderr)
        return 2
    except OSError as e:  # an image folder or firmware image that is not there
        print(f"run_scenario.py: {e.filename}: {e.strerror}", file=sys.stderr)
        return 3
    print(json.dumps(result, indent=2))
    return 0 if result["finished"] else 1


if __name__ == "__main__":
    sys.exit(main())
