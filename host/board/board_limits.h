// How much a board file may ask for. The limits keep a typo (or a fuzzer) from building a board
// the emulator cannot run in reasonable time and memory; real boards stay far below them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace boardsim::limits {

inline constexpr size_t kFileBytes = 1 << 20;
inline constexpr size_t kKeyParts = 64;              // parts of a dotted key or table header
inline constexpr size_t kNameLength = 256;
inline constexpr size_t kMemoryWords = 4096;
inline constexpr size_t kVariables = 256;
inline constexpr size_t kVariableNameLength = 256;   // UCS-2 characters
inline constexpr size_t kVariableDataBytes = 65536;
inline constexpr size_t kDisks = 64;
inline constexpr size_t kDiskModelLength = 40;       // the IDENTIFY model field
inline constexpr size_t kDevicePathNodes = 32;
inline constexpr size_t kUsbDevices = 64;
inline constexpr size_t kBmcAnswers = 256;
inline constexpr size_t kDimmsPerChannel = 2;
inline constexpr uint32_t kSetupEntries = 64;
inline constexpr uint32_t kReadyToBootSignals = 64;
inline constexpr uint32_t kResets = 16;
inline constexpr size_t kFailServices = 256;
inline constexpr size_t kFailCallsPerService = 1024;

}  // namespace boardsim::limits
