// A board built straight from bytes, for the whole-boot fuzz target, and the bytes of a board,
// for its seed corpus.
//
// The bytes are a run of records, each a tag byte and the fields of its kind; a record cut short
// reads zeros for what is missing, and every field is brought into the range a board file may
// give, so any input is a board the reader could have produced. Records lay their facts over the
// defaults of an empty board file: later records win, disks and USB devices add up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/board_config.h"

namespace boardsim::fuzz {

// Record kinds (the tag byte modulo kRecordKinds).
enum RecordKind : uint8_t {
  kPlatformRecord,   // the platform block's words
  kConsoleRecord,    // [console]: the settings bytes
  kMemoryWordRecord, // [memory_words]: one word at a known address, or any address off the devices
  kClockRecord,      // [clock]
  kUartRecord,       // [uart]: read and ignored, see DecodeBoard
  kBmcRecord,        // [bmc]
  kPcdRecord,        // [pcd]
  kVariableRecord,   // [[variable]]: one the drivers read, or any other
  kDiskRecord,       // [[disk]]
  kUsbRecord,        // [[usb]]
  kChannelRecord,    // [[memory_map.channel]]
  kRegionRecord,     // [[memory_map.region]]
  kSetupRecord,      // [setup]
  kBootRecord,       // [boot]: order, dispatch, ReadyToBoot, unloads, resets
  kProtocolRecord,   // [protocols]: one protocol withheld or installed late
  kFailRecord,       // [fail]: one call of one service
  kMemoryMapRecord,  // [memory_map] present with no entries
  kBmcAnswerRecord,  // [[bmc.answer]]: one request answered with another completion code or length
  kRecordKinds
};

// Resets and setup entries are kept to a few, so that one input stays one quick boot.
inline constexpr uint32_t kMostResets = 2;
inline constexpr uint32_t kMostSetupEntries = 3;
inline constexpr uint32_t kMostReadyToBoot = 3;
inline constexpr uint32_t kMostFailCall = 512;

BoardConfig DecodeBoard(const uint8_t *data, size_t size);

// Bytes that decode to `board`, as far as the records can say it (the name, and limits beyond
// the ones above, are not kept).
std::vector<uint8_t> EncodeBoard(const BoardConfig &board);

}  // namespace boardsim::fuzz
