"""The scenario's platform values (qemu/platform/scenario_block.h): the runner packs them into
the file it hands to QemuPlatformDxe through QEMU's fw_cfg (FW_CFG_NAME); the image keeps its
built-in defaults behind MARKER and the block's size, where the layout test compares them with
defaults() here.
The field order and sizes here must match the C struct."""

import struct

MARKER = b"QEMU-SCENARIO-01"
FW_CFG_NAME = "opt/boardsim/scenario"

# (name, struct format, default) in the order of QEMU_SCENARIO.
FIELDS = [
    ("board_type", "I", None),  # default depends on the architecture, see defaults()
    ("board_signature", "I", 0x3B3B3B3B),
    ("console_output_switch", "I", 1),
    ("console_settings_marker", "B", 0xFF),
    ("console_baud_code", "B", 0),
    ("console_data_bits", "B", 8),
    ("console_stop_bits", "B", 1),
    ("chip_variant", "I", 0),
    ("socket_hint", "B", 0),
    ("reserved", "3s", b"\0\0\0"),
    ("socket_count", "I", 1),
    ("address_width_40bit_marker", "I", 0),
    ("boot_marker_primary", "I", 0),
    ("boot_marker_secondary", "I", 0),
    ("pcd_dhcp6_duid_type", "H", 1),
    ("pcd_dhcp_retry_count", "H", 3),
    ("pcd_oem_boot_flag", "B", 0),
    ("pcd_first_login_warning_enable", "B", 1),
    ("password_set", "B", 0),
    ("install_setup_trigger", "B", 0),
    ("ipmi_transport", "B", None),
    ("pad", "3s", b"\0\0\0"),
]
LAYOUT = "<" + "".join(fmt for _, fmt, _ in FIELDS)
IPMI_TRANSPORTS = {"none": 0, "kcs": 1, "recording": 2}


def defaults(arch):
    values = {name: default for name, _, default in FIELDS}
    # A 16550-console board on X64, a PL011-console board on AArch64 (QEMU's real PL011).
    values["board_type"] = 1 if arch == "X64" else 5
    values["ipmi_transport"] = IPMI_TRANSPORTS["kcs" if arch == "X64" else "recording"]
    return values


def pack(arch, platform):
    values = defaults(arch)
    for key, value in platform.items():
        if key not in values or key in ("reserved", "pad"):
            raise ValueError(f"unknown platform setting '{key}'")
        if key == "ipmi_transport":
            value = IPMI_TRANSPORTS[value]
        values[key] = value
    return struct.pack(LAYOUT, *(values[name] for name, _, _ in FIELDS))


def image_defaults(image_bytes):
    """(size, defaults): the block's size as the compiler saw it and the block it put after the
    one MARKER in IMAGE_BYTES."""
    at = image_bytes.find(MARKER)
    if at < 0 or image_bytes.find(MARKER, at + 1) >= 0:
        raise ValueError("the platform image must hold the scenario marker exactly once")
    start = at + len(MARKER)
    (size,) = struct.unpack_from("<I", image_bytes, start)
    return size, image_bytes[start + 4:start + 4 + size]
