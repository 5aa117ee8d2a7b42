// IDENTIFY DEVICE data for an emulated disk, from the board file's description of it.
#pragma once

#include <array>
#include <cstdint>

#include "../board/board_config.h"

namespace boardsim {

// The raw `identify` bytes when the board gives them; otherwise words built from model,
// sectors, lba48, logical_sector_bytes and atapi as an ATA device reports them.
std::array<uint8_t, 512> BuildIdentifyData(const DiskConfig &disk);

}  // namespace boardsim
