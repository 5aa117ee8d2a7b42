// DXE dependency expressions: the bytes of a driver's dependency section decoded into a tree,
// evaluated against the protocols installed, and written out for people.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <uefi/base.h>

namespace boardsim {

struct DependencyExpression {
  // An expression of protocols, or BEFORE / AFTER a file: then the whole expression is a place in
  // the dispatch order next to another driver, and `nodes` is empty.
  enum class Placement { kExpression, kBefore, kAfter };
  Placement placement = Placement::kExpression;
  EFI_GUID file{};                  // the file BEFORE or AFTER names
  bool scheduleOnRequest = false;   // SOR: held until the firmware asks for the driver by Schedule()
  bool implied = false;             // no dependency section: all architectural protocols
  struct Node {
    uint8_t opcode;     // EFI_DEP_PUSH, _AND, _OR, _NOT, _TRUE or _FALSE
    EFI_GUID protocol;  // PUSH only
    int left = -1;      // operands, as indexes into `nodes`
    int right = -1;
  };
  std::vector<Node> nodes;  // operands before their operators; the last is the root
};

// Decodes a dependency section with firmware_volume::DecodeDepex, the decoder the build and
// fwimage check files with. On malformed bytes returns false with `error` naming the byte.
bool DecodeDependency(std::span<const uint8_t> bytes, DependencyExpression &out, std::string &error);

// What a driver without a dependency section waits for: every architectural protocol.
DependencyExpression ArchitecturalDependency();

using ProtocolInstalled = std::function<bool(const EFI_GUID &)>;

// The value of a BEFORE/AFTER-free expression (SOR aside) with the protocols installed now; false
// for BEFORE and AFTER, which are places in the order rather than values.
bool DependencyHolds(const DependencyExpression &expression, const ProtocolInstalled &installed);

// The terms that keep a false expression false: each absent protocol, "NOT x" for a present x
// that it forbids, FALSE. Empty when the expression holds.
std::vector<std::string> UnmetTerms(const DependencyExpression &expression, const ProtocolInstalled &installed);

// "gPcdProtocolGuid AND (gEfiUsbIoProtocolGuid OR NOT gIpmiInterfaceProtocolGuid)": protocols by
// name where the emulator knows them, else by GUID; the file of BEFORE/AFTER as `fileName` says.
using FileName = std::function<std::string(const EFI_GUID &)>;
std::string DependencyText(const DependencyExpression &expression, const FileName &fileName);

// A protocol's global name, or its GUID in registry form when the emulator does not know it.
std::string ProtocolName(const EFI_GUID &guid);

// What an image's dependency section says, decoded once when the image is first loaded.
struct ImageDependency {
  DependencyExpression expression;  // ArchitecturalDependency() for an image without a section
  std::string malformed;            // why the section cannot be used; "" when it can
  // The expression in words (DependencyText) when it names no other driver's file; BEFORE and
  // AFTER name a driver of the board, so their text is made where the board is known.
  std::string text;
};

// `bytes`: the section, none when the image has none; `unreadable`: why the image's section
// cannot be read at all ("" when it can).
ImageDependency DecodeImageDependency(const std::optional<std::vector<uint8_t>> &bytes, const std::string &unreadable);

}  // namespace boardsim
