/*
 * Builds a driver's firmware file in memory, and reads a firmware file back under strict checks.
 * Building appends the sections behind room left for the header, then writes the header, the size
 * and the checksums, in that order: the size is a field of the header, and the checksums cover
 * both header and data. Reading settles the size first, because the checksum check takes exactly
 * one whole file.
 */
#include "firmware_file.h"

#include "text.h"

namespace firmware_volume {
namespace {

// Appends a section of TYPE holding DATA, 4-byte aligned, with the 24-bit size header; false
// when that header cannot state its size.
bool AppendSection(std::vector<uint8_t> &file, uint8_t type, std::span<const uint8_t> data) {
  // The padding counts in no section's size. After the 24-byte header, a 2-byte dependency makes a
  // 6-byte section ending at 30, so the next one starts at 32.
  file.resize(AlignUp(file.size(), kSectionAlignment), 0);
  size_t at = file.size();
  file.resize(at + sizeof(SectionHeader));
  file.insert(file.end(), data.begin(), data.end());
  // Taken only now, since the growth above may move the vector's storage.
  std::span<uint8_t> section = std::span<uint8_t>(file).subspan(at);
  section[offsetof(SectionHeader, Type)] = type;
  return WriteSectionSize(section, sizeof(SectionHeader), section.size());
}

// Adding a zero high byte gives UTF-16 only for ASCII, so PrintableAscii has to pass first. "AB"
// becomes 41 00 42 00 00 00.
std::vector<uint8_t> Utf16Name(const std::string &name) {
  std::vector<uint8_t> data;
  for (char c : name) {
    data.push_back(uint8_t(c));
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

bool PrintableAscii(const std::string &text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return !text.empty();
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildDriverFile(const DriverFileContents &contents, std::string &error) {
  if (!DependencyExpressionValid(contents.depex, error)) {
    error = "dependency expression: " + error;
    return std::nullopt;
  }
  if (!PrintableAscii(contents.uiName)) {
    error = "the name \"" + contents.uiName + "\" is not printable ASCII";
    return std::nullopt;
  }

  std::vector<uint8_t> file(sizeof(FileHeader), 0);
  bool fits = AppendSection(file, kSectionDxeDepex, contents.depex);
  if (!fits || !AppendSection(file, kSectionPe32, contents.pe32)) {
    error = "the PE32 image is too large for a file of this kind";
    return std::nullopt;
  }
  // The result can be ignored: a section too large for 24 bits makes the whole file too large as
  // well, which WriteFileSize refuses below.
  AppendSection(file, kSectionUserInterface, Utf16Name(contents.uiName));

  FileHeader header{};
  header.Name = contents.name;
  header.Type = kFileTypeDriver;
  header.Attributes = kFileAttribChecksum;
  header.State = CompleteFileState(true);
  WriteAt(std::span<uint8_t>(file), 0, header);
  if (!WriteFileSize(file, file.size())) {
    error = "the file is too large for a 24-bit size";
    return std::nullopt;
  }
  SealFileChecksums(file);
  return file;
}

std::optional<FirmwareFile> ReadFirmwareFile(std::span<const uint8_t> bytes, bool erasePolarity, std::string &error) {
  auto header = DecodeFileHeader(bytes, error);
  if (!header) return std::nullopt;
  if (header->size != bytes.size())
    return Refuse(error, "file size " + HexText(header->size) + " is not the " + HexText(bytes.size()) + " bytes given");
  if (header->headerSize == sizeof(FileHeader2) && header->size <= kMaxSize24)
    return Refuse(error, "a large-file header on a file of " + HexText(header->size) +
                             " bytes, which the 24-bit size states (the DXE core skips such a file)");
  if (!FileChecksumsValid(bytes, error)) return std::nullopt;
  // State lies outside the header checksum, so the check above does not notice a wrong one.
  if (header->state != CompleteFileState(erasePolarity))
    return Refuse(error, "file state " + HexText(header->state) + " is not that of a complete file");
  auto sections = ReadSections(bytes, header->headerSize, SectionRules::kShipped, error);
  if (!sections) return std::nullopt;
  return FirmwareFile{*header, std::move(*sections)};
}

}  // namespace firmware_volume
