// A package list as the HII database holds it: its GUID and its packages in order, string
// packages decoded per language and forms packages decoded into opcode trees. Every package
// keeps its bytes, so the list can be exported exactly as the database holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <uefi/base.h>

#include "decode_error.h"
#include "ifr_tree.h"
#include "string_package.h"

namespace boardsim::hii {

struct Package {
  uint8_t type = 0;
  // The whole package, header included, as it was added. A string package whose strings
  // changed since (`stringsChanged`) is encoded from `strings` when exported instead.
  std::vector<uint8_t> bytes;
  std::optional<StringPackage> strings;  // for string packages
  std::optional<FormsPackage> forms;     // for forms packages
  bool stringsChanged = false;
};

struct PackageList {
  EFI_GUID guid{};
  std::vector<Package> packages;  // without the end package

  // The list's bytes: header, packages, end package.
  std::vector<uint8_t> Export() const;
  // Primary languages of the string packages, in package order.
  std::vector<std::string> Languages() const;
  // The string package whose primary language is `language`; nullptr when there is none.
  Package *FindStringPackage(const std::string &language);
  const StringPackage *FindLanguage(const std::string &language) const;
  bool HasType(uint8_t type) const;
};

// Largest package list the database takes.
inline constexpr uint32_t kMaxPackageListBytes = 16u << 20;

// Decodes the bytes of a whole package list, its header included. `bytes` must hold the length
// its header states.
bool DecodePackageList(std::span<const uint8_t> bytes, PackageList &out, DecodeError &error);

// Takes a change to a string package's strings: false when the package no longer fits a
// package (24-bit length); otherwise its export is encoded from its strings from now on.
bool StringsChanged(Package &package);

}  // namespace boardsim::hii
