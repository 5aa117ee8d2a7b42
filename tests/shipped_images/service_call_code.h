// Guest code for tests: an entry point, for AArch64 or X64, that calls services with chosen
// arguments, to patch into a shipped image (FolderWithPatchedEntry). The code keeps the image
// handle and system table it was entered with, has a scratch area of kScratchBytes on its stack,
// makes its steps in turn and returns what the last call returned. Bytes of data follow the
// code in the image: readable for the driver, not writable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "board/image_kind.h"

namespace boardsim::testing {

inline constexpr size_t kScratchBytes = 0x400;

// A value the code hands a service.
struct GuestValue {
  enum class Kind {
    kConstant,     // `value` itself
    kImageHandle,  // the image handle the entry point was given
    kSystemTable,  // the system table the entry point was given
    kScratch,      // the address of scratch byte `value`: stack, writable
    kLoaded,       // the 8 bytes at scratch byte `value` (what an earlier call left there)
    kData,         // the address of data byte `value`: in the image's code, read-only
    kEntryPoint,   // the address of the code itself: read-only
  };
  Kind kind;
  uint64_t value = 0;
};
inline GuestValue Constant(uint64_t value) { return {GuestValue::Kind::kConstant, value}; }
inline GuestValue ImageHandle() { return {GuestValue::Kind::kImageHandle}; }
inline GuestValue SystemTable() { return {GuestValue::Kind::kSystemTable}; }
inline GuestValue Scratch(uint64_t offset) { return {GuestValue::Kind::kScratch, offset}; }
inline GuestValue Loaded(uint64_t offset) { return {GuestValue::Kind::kLoaded, offset}; }
inline GuestValue Data(uint64_t offset) { return {GuestValue::Kind::kData, offset}; }
inline GuestValue EntryPoint() { return {GuestValue::Kind::kEntryPoint}; }

// Where the function called is: a member of the boot-services or runtime-services table, or of
// the interface whose address an earlier call left at scratch byte `interface`.
struct GuestFunction {
  enum class Table { kBoot, kRuntime, kInterface };
  Table table;
  size_t member;         // offset of the member in its table
  uint64_t interface = 0;
};
inline GuestFunction BootService(size_t member) { return {GuestFunction::Table::kBoot, member}; }
inline GuestFunction RuntimeService(size_t member) { return {GuestFunction::Table::kRuntime, member}; }
inline GuestFunction InterfaceMember(uint64_t interface, size_t member) {
  return {GuestFunction::Table::kInterface, member, interface};
}

struct GuestCall {
  GuestFunction function;
  std::vector<GuestValue> arguments;  // at most 16
};
// Stores VALUE (8 bytes) at scratch byte OFFSET.
struct GuestStore {
  uint64_t offset;
  GuestValue value;
};
// An 8-byte load, or a store of some value, by the guest's own code at ADDRESS + OFFSET (OFFSET
// from -256 to 255).
struct GuestTouch {
  GuestValue address;
  int32_t offset = 0;
  bool write = false;
};
using GuestStep = std::variant<GuestCall, GuestStore, GuestTouch>;

// The machine code for KIND (kAarch64 or kX64), DATA placed after it (8-byte aligned).
std::vector<uint8_t> ServiceCallCode(ImageKind kind, const std::vector<GuestStep> &steps,
                                     const std::vector<uint8_t> &data = {});

}  // namespace boardsim::testing
