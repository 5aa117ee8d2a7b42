/*
 * Builds a driver file from a dependency expression, a PE32 image and a name, and reads a firmware
 * file back into its list of sections. Both directions share the dependency expression check and
 * the same layout rules: sections start on 4-byte boundaries and nothing follows the last one.
 * Reading goes from the outside in, with size, checksums and state checked before any section is
 * looked at. The sections found hold offsets, not bytes, so SectionData needs the same file they
 * were read from.
 */
#include "firmware_file.h"

#include <cstring>

#include "file_checksums.h"
#include "volume_reader.h"

namespace firmware_volume {
namespace {

constexpr size_t kGuidSize = sizeof(GuidBytes);
// The largest file and section a 24-bit size field holds; 0xFFFFFF itself marks a section of
// the extended-size header.
constexpr size_t kMaxSize24 = 0xFFFFFF;

// Padding goes in front of a section, not behind it, so the file ends with its last section's data
// as ReadFirmwareFile demands. The padding is not counted in any section's size: after the 24-byte
// header, a 2-byte expression fills 24 to 30, and the next section starts at 32.
void AppendSection(std::vector<uint8_t> &file, uint8_t type, std::span<const uint8_t> data) {
  file.resize(AlignUp(file.size(), kSectionAlignment), 0);
  SectionHeader header{};
  Write24(header.Size, uint32_t(sizeof header + data.size()));
  header.Type = type;
  const uint8_t *raw = reinterpret_cast<const uint8_t *>(&header);
  file.insert(file.end(), raw, raw + sizeof header);
  file.insert(file.end(), data.begin(), data.end());
}

// A zero high byte is right only for ASCII, which the caller has checked by now. "AB" becomes 41
// 00 42 00 00 00, the last pair being the terminator CheckSectionData looks for.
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

// Bytes from 0x80 up are refused whether char is signed or not: they compare either as negative,
// below 0x20, or as above 0x7E. An empty name is refused too.
bool PrintableAscii(const std::string &text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return !text.empty();
}

// Reads the section at AT of FILE into SECTION; refuses one that is truncated or runs past END.
bool ReadSection(std::span<const uint8_t> file, size_t at, FileSection &section, std::string &error) {
  std::string where = "section at " + HexText(at) + ": ";
  // AT must not lie past the end of FILE, or this subtraction would wrap; the loop in
  // ReadFirmwareFile sees to that.
  if (file.size() - at < sizeof(SectionHeader)) return error = where + "header is truncated", false;
  SectionHeader header;
  std::memcpy(&header, file.data() + at, sizeof header);
  section.type = header.Type;
  section.offset = at;
  section.size = Read24(header.Size);
  section.headerSize = sizeof header;
  if (section.size == kMaxSize24) {
    if (file.size() - at < kSectionHeader2Size) return error = where + "extended header is truncated", false;
    uint32_t extended;
    std::memcpy(&extended, file.data() + at + sizeof header, sizeof extended);
    section.size = extended;
    section.headerSize = kSectionHeader2Size;
  }
  // This also keeps the caller's loop moving, since a section of size 0 would be read again and
  // again, and it keeps the subtraction in SectionData from wrapping.
  if (section.size < section.headerSize) return error = where + "size " + HexText(section.size) + " is too small", false;
  // Comparing with the bytes left, rather than adding the size to AT, cannot overflow.
  if (section.size > file.size() - at)
    return error = where + "size " + HexText(section.size) + " runs past the end of the file", false;
  return true;
}

bool CheckSectionData(const FileSection &section, std::span<const uint8_t> data, std::string &error) {
  std::string where = "section at " + HexText(section.offset) + ": ";
  if (section.type == kSectionDxeDepex && !DependencyExpressionValid(data, error))
    return error = where + "dependency expression: " + error, false;
  // The length test comes first because the two indexes below it would wrap on shorter data. Only
  // the last unit is examined, so a NUL earlier in the name passes, and UiSectionText stops there.
  if (section.type == kSectionUserInterface &&
      (data.size() < 2 || data.size() % 2 || data[data.size() - 2] != 0 || data[data.size() - 1] != 0))
    return error = where + "the UI name is not a NUL-terminated UTF-16 string", false;
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildDriverFile(const DriverFileContents &contents, std::string &error) {
  if (!DependencyExpressionValid(contents.depex, error)) return error = "dependency expression: " + error, std::nullopt;
  if (!PrintableAscii(contents.uiName)) return error = "the name \"" + contents.uiName + "\" is not printable ASCII", std::nullopt;

  // The header's place is held with zeros until the sections are in, because the file's size is
  // known only then.
  std::vector<uint8_t> file(sizeof(FileHeader), 0);
  AppendSection(file, kSectionDxeDepex, contents.depex);
  // Together with its 4-byte header the section may reach 0xFFFFFE, one below the value that
  // announces an extended header. The expression and the name need no such test: a section that
  // large would push the whole file over the limit checked below.
  if (contents.pe32.size() > kMaxSize24 - 1 - sizeof(SectionHeader))
    return error = "the PE32 image is too large for a file of this kind", std::nullopt;
  AppendSection(file, kSectionPe32, contents.pe32);
  AppendSection(file, kSectionUserInterface, Utf16Name(contents.uiName));
  if (file.size() > kMaxSize24) return error = "the file is too large for a 24-bit size", std::nullopt;

  FileHeader header{};
  header.Name = contents.name;
  header.Type = kFileTypeDriver;
  // This attribute makes SealFileChecksums sum the data instead of storing the fixed value.
  header.Attributes = kFileAttribChecksum;
  Write24(header.Size, uint32_t(file.size()));
  // The file is written for erase polarity 1, so ReadFirmwareFile accepts it only when told the
  // same.
  header.State = CompleteFileState(true);
  std::memcpy(file.data(), &header, sizeof header);
  // Sealing comes last, as the checksums cover the size, the type and the attributes just copied
  // in.
  SealFileChecksums(file);
  return file;
}

std::optional<FirmwareFile> ReadFirmwareFile(std::span<const uint8_t> bytes, bool erasePolarity, std::string &error) {
  size_t headerSize = FileHeaderSize(bytes);
  if (headerSize == 0) return error = "file header is truncated", std::nullopt;
  size_t size = FileSizeField(bytes);
  // An exact match is needed before the checksums are tested, because the data checksum runs to
  // the end of the bytes given.
  if (size != bytes.size())
    return error = "file size " + HexText(size) + " is not the " + HexText(bytes.size()) + " bytes given", std::nullopt;
  if (!FileChecksumsValid(bytes, error)) return std::nullopt;
  // The whole byte is compared, so a file with any further state bit changed, such as one marked
  // deleted, is refused as well.
  if (bytes[offsetof(FileHeader, State)] != CompleteFileState(erasePolarity))
    return error = "file state " + HexText(bytes[offsetof(FileHeader, State)]) + " is not that of a complete file",
           std::nullopt;

  FirmwareFile file{};
  std::memcpy(file.name.bytes, bytes.data(), kGuidSize);
  file.type = bytes[offsetof(FileHeader, Type)];
  file.attributes = bytes[offsetof(FileHeader, Attributes)];
  file.headerSize = headerSize;
  // Sections follow one another, each 4-byte aligned; the last one must end the file exactly.
  for (size_t at = headerSize; at < bytes.size();) {
    if (at % kSectionAlignment) return error = "section at " + HexText(at) + " is not 4-byte aligned", std::nullopt;
    FileSection section;
    if (!ReadSection(bytes, at, section, error)) return std::nullopt;
    if (!CheckSectionData(section, SectionData(bytes, section), error)) return std::nullopt;
    file.sections.push_back(section);
    at += section.size;
    // One to three bytes too few to reach another boundary are refused here: a section ending at
    // 30 in a 32-byte file leaves 2. In a 33-byte file the loop goes on at 32 and ReadSection
    // reports a truncated header.
    if (at < bytes.size() && AlignUp(at, kSectionAlignment) >= bytes.size())
      return error = HexText(bytes.size() - at) + " bytes of padding after the last section", std::nullopt;
    at = AlignUp(at, kSectionAlignment);
  }
  return file;
}

// The result is a view into FILE, valid only as long as those bytes are. SECTION must have passed
// ReadSection for this same file.
std::span<const uint8_t> SectionData(std::span<const uint8_t> file, const FileSection &section) {
  return file.subspan(section.offset + section.headerSize, section.size - section.headerSize);
}

// Units are little-endian. Each one from 0x80 up turns into a question mark, so a character stored
// as a surrogate pair gives two. An odd last byte is ignored, and text without a terminator ends
// with the data.
std::string UiSectionText(std::span<const uint8_t> data) {
  std::string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    uint16_t unit = uint16_t(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit < 0x80 ? char(unit) : '?';
  }
  return text;
}

// Runs the expression as a stack machine that tracks only how many values are on the stack. PUSH
// A, PUSH B, AND, END takes the depth through 1, 2 and 1, and is valid at 17 + 17 + 1 + 1 = 36
// bytes. Empty input never enters the loop and is refused for having no END.
bool DependencyExpressionValid(std::span<const uint8_t> depex, std::string &error) {
  size_t depth = 0;
  for (size_t at = 0; at < depex.size(); at++) {
    uint8_t opcode = depex[at];
    std::string where = "opcode " + HexText(opcode) + " at " + HexText(at) + ": ";
    switch (opcode) {
    case kDepexBefore:
    case kDepexAfter:
      if (at != 0 || depex.size() != 2 + kGuidSize || depex.back() != kDepexEnd)
        return error = where + "BEFORE and AFTER stand alone: the opcode, a GUID, END", false;
      return true;
    case kDepexSor:
      if (at != 0 || depex.size() == 2) return error = where + "SOR may only come first, before an expression", false;
      break;
    case kDepexPush:
      if (depex.size() - at - 1 < kGuidSize) return error = where + "the GUID is cut off", false;
      // Skips the GUID; the loop's own step then passes the opcode, 17 bytes in all.
      at += kGuidSize;
      depth++;
      break;
    case kDepexTrue:
    case kDepexFalse:
      depth++;
      break;
    case kDepexAnd:
    case kDepexOr:
      if (depth < 2) return error = where + "fewer than two operands", false;
      // Two operands are taken and one result put back. NOT takes one and returns one, so it
      // leaves the depth alone.
      depth--;
      break;
    case kDepexNot:
      if (depth < 1) return error = where + "no operand", false;
      break;
    case kDepexEnd:
      if (at + 1 != depex.size()) return error = where + "bytes after END", false;
      if (depth != 1) return error = where + HexText(depth) + " values left instead of one", false;
      return true;
    default:
      return error = where + "unknown opcode", false;
    }
  }
  error = "no END";
  return false;
}

}  // namespace firmware_volume
