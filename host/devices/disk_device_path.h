// The device path on an emulated disk's handle, from the board file's named shape or node list.
#pragma once

#include <cstdint>
#include <vector>

#include "../board/board_config.h"

namespace boardsim {

// pci-sata:       ACPI root bridge, PCI function of the AHCI controller, SATA port, end
// messaging-sata: ACPI root bridge, PCI, a USB node, SATA port, end (SATA not behind hardware)
// no-sata:        ACPI root bridge, PCI, ATAPI, end
// end-only:       end
// A node list gets each node with the standard length of its kind (4 bytes for kinds not known
// here), fields zero except the port numbers that identify the disk.
std::vector<uint8_t> BuildDiskDevicePath(const DiskConfig &disk);

}  // namespace boardsim
