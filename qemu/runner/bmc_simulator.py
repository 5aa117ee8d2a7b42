"""ipmi_sim from OpenIPMI as the BMC behind QEMU's ipmi-bmc-extern. It listens on 127.0.0.1
only, at a port chosen free at start, and logs every raw message (-d) to its log file."""

import os
import socket
import subprocess
import time

CONFIG = """name "qemu-bmc"
set_working_mc 0x20
  serial 15 127.0.0.1 {port} codec VM ipmb 0x20
"""
COMMANDS = """mc_setbmc 0x20
mc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f 0x1291 0xf02 persist_sdr
mc_enable 0x20
"""


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def is_listening(port):
    """Whether a socket listens on 127.0.0.1:PORT, by the kernel's table: a probing connection
    would be taken by ipmi_sim as its one virtual machine, and QEMU's own would never be served."""
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1] == wanted and fields[3] == "0A":
                return True
    return False


class BmcSimulator:
    def __init__(self, work_dir):
        self.work_dir = work_dir
        self.port = free_loopback_port()
        self.log_path = os.path.join(work_dir, "bmc.log")
        self.process = None

    def __enter__(self):
        state = os.path.join(self.work_dir, "bmc-state")
        os.makedirs(state, exist_ok=True)
        config = os.path.join(self.work_dir, "bmc.conf")
        commands = os.path.join(self.work_dir, "bmc.emu")
        with open(config, "w") as out:
            out.write(CONFIG.format(port=self.port))
        with open(commands, "w") as out:
            out.write(COMMANDS)
        self.log = open(self.log_path, "wb")
        # Its console reads standard input; an open pipe keeps it running, and closing it ends
        # the simulator cleanly. Its log goes through stdio: line buffering keeps every message
        # in the file even if it has to be killed.
        self.process = subprocess.Popen(["stdbuf", "-oL", "ipmi_sim", "-c", config, "-f", commands, "-s", state, "-d"],
                                        stdin=subprocess.PIPE, stdout=self.log, stderr=subprocess.STDOUT)
        self._wait_listening(timeout=10)
        return self

    def _wait_listening(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"ipmi_sim ended at start; see {self.log_path}")
            if is_listening(self.port):
                return
            time.sleep(0.1)
        raise RuntimeError("ipmi_sim did not start listening in time")

    def __exit__(self, *exc):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            stop_process(self.process)
        self.log.close()



def received_messages(log_path):
    """Every message the BMC received by its log, as bytes (the VM codec's sequence byte first)."""
    with open(log_path, "rb") as log:
        # Its console writes "\n\r" line ends.
        lines = [line for line in log.read().decode("latin-1").replace("\r", "").split("\n")]
    messages = []
    for index, line in enumerate(lines):
        if line.startswith("Raw serial receive:") and index + 1 < len(lines):
            # Hex bytes (the last is the codec's checksum); anything else on the line is skipped.
            messages.append(bytes(int(h, 16) for h in lines[index + 1].split() if len(h) == 2))
    return messages


def stop_process(process, grace=5):
    """Stops PROCESS, and only it, by its own process id: terminate, then kill."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)
