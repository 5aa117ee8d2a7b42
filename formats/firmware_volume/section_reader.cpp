/*
 * Walks a run of bytes section by section and turns each header into positions that other code
 * slices with. ReadSections drives the walk: it decodes one header, applies the stricter shipped
 * checks when asked, and steps to the next aligned offset. The resulting Section records hold
 * offsets and sizes but no bytes, so they are meaningful only with the span they were read from.
 * ReadGuidDefined and UiSectionText stand apart from the walk and decode what lies inside a single
 * section.
 */
#include "section_reader.h"

#include "depex.h"
#include "text.h"

namespace firmware_volume {
namespace {

// Reads the header of the section at AT of BYTES; refuses one cut short, too small, or running
// past the end of BYTES.
std::optional<Section> ReadSection(std::span<const uint8_t> bytes, size_t at, std::string &error) {
  std::string where = "section at " + HexText(at) + ": ";
  auto header = ReadAt<SectionHeader>(bytes, at);
  if (!header) return Refuse(error, where + "header is truncated");
  Section section{header->Type, at, Read24(header->Size), sizeof(SectionHeader)};
  // The marker in the 24-bit field means the real size is in the longer header, so the same offset
  // is read again as SectionHeader2.
  if (section.size == kExtendedSizeMarker) {
    auto extended = ReadAt<SectionHeader2>(bytes, at);
    if (!extended) return Refuse(error, where + "extended header is truncated");
    section.size = extended->ExtendedSize;
    section.headerSize = sizeof(SectionHeader2);
  }
  // Body subtracts headerSize from size, and ReadSections advances by size, so a smaller value
  // would wrap the one and could stall the other.
  if (section.size < section.headerSize) return Refuse(error, where + "size " + HexText(section.size) + " is too small");
  // A header was just read at this offset, so the subtraction cannot go below zero.
  if (section.size > bytes.size() - at)
    return Refuse(error, where + "size " + HexText(section.size) + " runs past the end of the file");
  return section;
}

// What kShipped asks of one section beyond its layout.
bool CheckShipped(std::span<const uint8_t> bytes, const Section &section, std::string &error) {
  std::string where = "section at " + HexText(section.offset) + ": ";
  if (section.headerSize == sizeof(SectionHeader2) && section.size < kExtendedSizeMarker)
    return Fail(error, where + "an extended-size header on a section of " + HexText(section.size) +
                   " bytes, which the 24-bit size states");
  std::span<const uint8_t> data = section.Body(bytes);
  // The message is joined into a new string before Fail runs, so error can be both its source and
  // its destination.
  if (section.type == kSectionDxeDepex && !DependencyExpressionValid(data, error))
    return Fail(error, where + "dependency expression: " + error);
  // The length tests come first because the index size - 2 would wrap on shorter data. The
  // shortest name accepted is the two zero bytes alone.
  if (section.type == kSectionUserInterface &&
      (data.size() < 2 || data.size() % 2 || data[data.size() - 2] != 0 || data[data.size() - 1] != 0))
    return Fail(error, where + "the UI name is not a NUL-terminated UTF-16 string");
  return true;
}

}  // namespace

std::optional<std::vector<Section>> ReadSections(std::span<const uint8_t> bytes, size_t start, SectionRules rules,
                                                 std::string &error) {
  std::vector<Section> sections;
  for (size_t at = start; at < bytes.size();) {
    auto section = ReadSection(bytes, at, error);
    if (!section) return std::nullopt;
    if (rules == SectionRules::kShipped && !CheckShipped(bytes, *section, error)) return std::nullopt;
    sections.push_back(*section);
    at += section->size;
    // With 4-byte alignment, a last section ending at 0x15 in a run of 0x18 bytes aligns up to
    // 0x18, where no section can start, so the 3 bytes left are refused. In a run of 0x20 bytes
    // the next section is read at 0x18.
    if (at < bytes.size() && AlignUp(at, kSectionAlignment) >= bytes.size())
      return Refuse(error, HexText(bytes.size() - at) + " bytes of padding after the last section");
    at = AlignUp(at, kSectionAlignment);
  }
  return sections;
}

std::optional<GuidDefined> ReadGuidDefined(std::span<const uint8_t> section, size_t headerSize, std::string &error) {
  auto header = ReadAt<GuidDefinedSectionHeader>(section, headerSize);
  if (!header) return Refuse(error, "GUID-defined header is truncated");
  // The offset counts from the section's start, so it must clear both headers. An offset equal to
  // the section's size is accepted and means empty data.
  if (header->DataOffset < headerSize + sizeof(GuidDefinedSectionHeader) || header->DataOffset > section.size())
    return Refuse(error, "GUID-defined data offset " + HexText(header->DataOffset) + " is wrong");
  return GuidDefined{header->SectionDefinitionGuid, header->DataOffset, header->Attributes};
}

std::string UiSectionText(std::span<const uint8_t> data) {
  std::string text;
  // Units are little-endian: 41 00 42 00 00 00 gives "AB". An odd last byte is ignored, and the
  // text may end without a NUL.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    uint16_t unit = uint16_t(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit < 0x80 ? char(unit) : '?';
  }
  return text;
}

}  // namespace firmware_volume
