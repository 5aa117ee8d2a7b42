// DXE dependency expressions as the emulator's dispatcher uses them: the tree of
// firmware_volume::Depex (the one decoder and tree of dependency sections, the one the build and
// fwimage check files with) evaluated against the protocols installed, and written out for people.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <firmware_volume/depex.h>
#include <uefi/base.h>

namespace boardsim {

// A GUID of a dependency expression (a protocol of PUSH, the file of BEFORE or AFTER) as an EFI_GUID.
EFI_GUID ToEfiGuid(const firmware_volume::GuidBytes &guid);

// What a driver without a dependency section waits for: every architectural protocol.
firmware_volume::Depex ArchitecturalDependency();

using ProtocolInstalled = std::function<bool(const EFI_GUID &)>;

// The value of a BEFORE/AFTER-free expression (SOR aside) with the protocols installed now; false
// for BEFORE and AFTER, which are places in the order rather than values.
bool DependencyHolds(const firmware_volume::Depex &expression, const ProtocolInstalled &installed);

// The terms that keep a false expression false: each absent protocol, "NOT x" for a present x
// that it forbids, FALSE. Empty when the expression holds.
std::vector<std::string> UnmetTerms(const firmware_volume::Depex &expression, const ProtocolInstalled &installed);

// "gPcdProtocolGuid AND (gEfiUsbIoProtocolGuid OR NOT gIpmiInterfaceProtocolGuid)": protocols by
// name where the emulator knows them, else by GUID; the file of BEFORE/AFTER as `fileName` says.
using FileName = std::function<std::string(const EFI_GUID &)>;
std::string DependencyText(const firmware_volume::Depex &expression, const FileName &fileName);

// A protocol's global name, or its GUID in registry form when the emulator does not know it.
std::string ProtocolName(const EFI_GUID &guid);

// What an image's dependency section says, decoded once when the image is first loaded.
struct ImageDependency {
  firmware_volume::Depex expression;  // ArchitecturalDependency() for an image without a section
  std::string malformed;              // why the section cannot be used; "" when it can
  // The expression in words (DependencyText; "none (all architectural protocols)" for an image
  // without a section) when it names no other driver's file; BEFORE and AFTER name a driver of
  // the board, so their text is made where the board is known.
  std::string text;
};

// `bytes`: the section, none when the image has none; `unreadable`: why the image's section
// cannot be read at all ("" when it can).
ImageDependency DecodeImageDependency(const std::optional<std::vector<uint8_t>> &bytes, const std::string &unreadable);

}  // namespace boardsim
