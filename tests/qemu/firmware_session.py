"""One QEMU machine running a firmware image with our drivers in its DXE volume, for the tests
that watch it from outside (a fault's dump, a debugger): the runner's machine and console,
the platform driver's values through fw_cfg, and a FAT disk whose startup script powers the
machine off once the firmware reaches its shell."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "qemu", "runner"))
import bmc_simulator  # noqa: E402
import disk_images  # noqa: E402
import qemu_machine  # noqa: E402
import run_scenario  # noqa: E402
import scenario_block  # noqa: E402


class FirmwareSession:
    """QEMU for ARCH on the firmware code image CODE, with EXTRA arguments; the work folder
    WORK keeps serial.log, console.txt and the disks."""

    def __init__(self, arch, code, work, platform=None, extra=()):
        os.makedirs(work, exist_ok=True)
        values = os.path.join(work, "scenario.bin")
        with open(values, "wb") as out:
            out.write(scenario_block.pack(arch, {"ipmi_transport": "recording", **(platform or {})}))
        fat = os.path.join(work, "esp.img")
        disk_images.make_fat_image(fat, {"startup.nsh": b"@echo -off\r\nreset -s\r\n"})
        command = qemu_machine.command_line(arch, code, work, fat, [], [], None)
        command += ["-fw_cfg", f"name={scenario_block.FW_CFG_NAME},file={values}", *extra]
        self.work = work
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.console = run_scenario.Console(self.process, os.path.join(work, "serial.log"))

    def wait_for(self, pattern, timeout):
        """The first match of the regular expression PATTERN on the console, or None when QEMU
        ended or TIMEOUT seconds passed first."""
        deadline = time.monotonic() + timeout
        expression = re.compile(pattern)
        while time.monotonic() < deadline:
            match = expression.search(self.console.text())
            if match:
                return match
            if self.process.poll() is not None:
                return expression.search(self.console.text())
            time.sleep(0.1)
        return None

    def text(self):
        return self.console.text()

    def close(self):
        bmc_simulator.stop_process(self.process)
        self.console.close()
        with open(os.path.join(self.work, "console.txt"), "w") as out:
            out.write(self.console.text())

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
