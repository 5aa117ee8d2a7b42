/*
 * Converts a package list between its byte form and a structure of typed packages. Decoding checks
 * the list header first, then steps from package to package by their stated lengths until the end
 * package, handing string and forms packages to their own decoders. Export goes the other way,
 * copying the kept bytes unless StringsChanged has marked a package, in which case its strings are
 * encoded anew. The lookups scan in package order, so the first match wins.
 */
#include "package_list.h"

#include <cstdio>
#include <cstring>

#include <uefi/hii.h>

#include "byte_reader.h"

namespace boardsim::hii {
namespace {

constexpr size_t kListHeader = sizeof(EFI_HII_PACKAGE_LIST_HEADER);

// The accepted range has a gap at 0x03. The end package type is not accepted here either, so the
// decoder has to test for it first.
bool KnownPackageType(uint8_t type) {
  return (type >= EFI_HII_PACKAGE_TYPE_GUID && type <= EFI_HII_PACKAGE_ANIMATIONS && type != 0x03) ||
         type >= EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN;
}

}  // namespace

bool DecodePackageList(std::span<const uint8_t> bytes, PackageList &out, DecodeError &error) {
  out = {};
  error = {};
  ByteReader in(bytes);
  uint32_t listLength;
  // The total length follows the 16-byte GUID. Requiring it to equal the span's size also
  // guarantees that the GUID copy below stays in bounds.
  if (!in.U32(16, listLength) || listLength < kListHeader || listLength != bytes.size()) {
    error.text = "package list header states a length that does not fit";
    return false;
  }
  std::memcpy(&out.guid, bytes.data(), sizeof(out.guid));
  for (size_t at = kListHeader;;) {
    uint32_t header;
    if (!in.U32(at, header)) {
      error.text = "package list has no end package";
      return false;
    }
    // One 32-bit word carries both fields: 0x02000050 is type 0x02 with a length of 0x50 bytes,
    // header included.
    uint32_t length = header & 0xFFFFFF;
    uint8_t type = uint8_t(header >> 24);
    // Named only when something is wrong with it.
    auto where = [&] {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%02X", type);
      // The current package is not in the list yet, so adding one gives its position counted from
      // 1.
      return "package " + std::to_string(out.packages.size() + 1) + " (type 0x" + hex + ")";
    };
    // The lower bound also keeps the loop moving, since a zero length would decode the same header
    // forever.
    if (length < sizeof(EFI_HII_PACKAGE_HEADER) || !in.Has(at, length)) {
      error.text = where() + " states a length of " + std::to_string(length) + " that does not fit the list";
      return false;
    }
    if (type == EFI_HII_PACKAGE_END) return true;
    if (!KnownPackageType(type)) {
      error.text = where() + " is of no known package type";
      return false;
    }
    Package package;
    package.type = type;
    auto span = in.Sub(at, length);
    package.bytes.assign(span.begin(), span.end());
    if (type == EFI_HII_PACKAGE_STRINGS) {
      package.strings.emplace();
      if (!DecodeStringPackage(span, *package.strings, error)) {
        // Only the text gains a prefix; the error's other fields stay as the nested decoder set
        // them.
        error.text = where() + ": " + error.text;
        return false;
      }
    } else if (type == EFI_HII_PACKAGE_FORMS) {
      package.forms.emplace();
      if (!DecodeFormsPackage(span, *package.forms, error)) {
        error.text = where() + ": " + error.text;
        return false;
      }
    } else if (type == EFI_HII_PACKAGE_TYPE_GUID && length < sizeof(EFI_HII_PACKAGE_HEADER) + sizeof(EFI_GUID)) {
      error.text = where() + " is too short to hold its GUID";
      return false;
    }
    out.packages.push_back(std::move(package));
    at += length;
  }
}

bool StringsChanged(Package &package) {
  // The package must hold decoded strings. On refusal the flag keeps its earlier value, and the
  // strings stay as the caller left them.
  if (EncodedSize(*package.strings) > 0xFFFFFF) return false;
  package.stringsChanged = true;
  return true;
}

std::vector<uint8_t> PackageList::Export() const {
  // Starts with a zeroed header whose length can be filled in only once the packages are appended.
  // One 80-byte package gives 20 + 80 + 4 = 104.
  std::vector<uint8_t> out(kListHeader);
  std::memcpy(out.data(), &guid, sizeof(guid));
  for (const auto &package : packages) {
    if (package.stringsChanged) {
      std::vector<uint8_t> encoded = EncodeStringPackage(*package.strings);
      out.insert(out.end(), encoded.begin(), encoded.end());
    } else {
      out.insert(out.end(), package.bytes.begin(), package.bytes.end());
    }
  }
  PutU32(out, sizeof(EFI_HII_PACKAGE_HEADER) | (uint32_t(EFI_HII_PACKAGE_END) << 24));
  SetU32(out, 16, uint32_t(out.size()));
  return out;
}

std::vector<std::string> PackageList::Languages() const {
  std::vector<std::string> languages;
  for (const auto &package : packages) {
    if (package.strings) languages.push_back(package.strings->PrimaryLanguage());
  }
  return languages;
}

Package *PackageList::FindStringPackage(const std::string &language) {
  for (auto &package : packages) {
    // The result points into this list, so adding or removing packages can invalidate it.
    if (package.strings && SameLanguage(package.strings->PrimaryLanguage(), language)) return &package;
  }
  return nullptr;
}

const StringPackage *PackageList::FindLanguage(const std::string &language) const {
  for (const auto &package : packages) {
    if (package.strings && SameLanguage(package.strings->PrimaryLanguage(), language)) return &*package.strings;
  }
  return nullptr;
}

bool PackageList::HasType(uint8_t type) const {
  for (const auto &package : packages) {
    if (package.type == type) return true;
  }
  return false;
}

}  // namespace boardsim::hii
