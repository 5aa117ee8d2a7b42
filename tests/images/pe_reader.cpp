/*
 * Turns the bytes of a PE32+ file into an Image and then answers questions about it by relative
 * virtual address. ReadFile loads the file and hands it to Parse, which moves the bytes into the
 * Image and walks from the DOS header through the PE headers and data directories to the section
 * table. The Image keeps the whole file, so Read64 and BaseRelocations can go back to it,
 * translating an rva to a file offset through the section that contains it. Fields are read
 * through Bytes, which throws FormatError when one does not fit in the file.
 */
#include "pe_reader.h"

#include <fstream>
#include <iterator>

namespace pe {
namespace {

constexpr size_t kDosNewHeaderOffset = 0x3C;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kOptionalHeaderFixedSize = 112;  // PE32+, up to the data directories
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kRelocationBlockHeaderSize = 8;

// Little-endian fields of the file, each read refused past its end.
class Bytes {
 public:
  // Holds a reference, not a copy, so the vector must outlive this object.
  explicit Bytes(const std::vector<uint8_t> &file) : file_(file) {}

  void Require(uint64_t offset, uint64_t size, const char *what) const {
    // Compares size with what is left after offset, because offset + size could wrap round and
    // pass. In a 100-byte file, offset 96 with size 4 passes and size 5 throws.
    if (offset > file_.size() || size > file_.size() - offset)
      throw FormatError(std::string(what) + " lies beyond the end of the file");
  }
  uint64_t Read(uint64_t offset, unsigned size, const char *what) const {
    Require(offset, size, what);
    uint64_t value = 0;
    // The byte is widened before the shift, as an int cannot be shifted by 32 or more. Bytes 4D 5A
    // give 0x4D | 0x5A << 8 = 0x5A4D. A size above 8 would shift too far even so.
    for (unsigned i = 0; i < size; ++i) value |= uint64_t{file_[offset + i]} << (8 * i);
    return value;
  }
  uint16_t U16(uint64_t offset, const char *what) const { return static_cast<uint16_t>(Read(offset, 2, what)); }
  uint32_t U32(uint64_t offset, const char *what) const { return static_cast<uint32_t>(Read(offset, 4, what)); }
  uint64_t U64(uint64_t offset, const char *what) const { return Read(offset, 8, what); }

 private:
  const std::vector<uint8_t> &file_;
};

Section ReadSection(const Bytes &bytes, uint64_t at) {
  bytes.Require(at, kSectionHeaderSize, "section header");
  Section section;
  for (size_t i = 0; i < 8; ++i) {
    char c = static_cast<char>(bytes.Read(at + i, 1, "section name"));
    // A name that fills all eight bytes has no terminator, so the loop bound ends it instead.
    if (c == '\0') break;
    section.name += c;
  }
  section.virtualSize = bytes.U32(at + 8, "section size");
  section.virtualAddress = bytes.U32(at + 12, "section address");
  section.rawSize = bytes.U32(at + 16, "section raw size");
  section.rawOffset = bytes.U32(at + 20, "section raw offset");
  section.characteristics = bytes.U32(at + 36, "section characteristics");
  // Later reads that stay within rawSize rely on this check to be inside the file.
  bytes.Require(section.rawOffset, section.rawSize, ("raw data of section " + section.name).c_str());
  return section;
}

}  // namespace

DataDirectory Image::Directory(size_t index) const {
  return index < directories.size() ? directories[index] : DataDirectory{};
}

// The first match in table order wins. The pointer leads into the sections vector, so it is valid
// only while that vector lives unchanged.
const Section *Image::SectionAt(uint32_t rva) const {
  for (const Section &section : sections)
    if (section.Contains(rva)) return &section;
  return nullptr;
}

std::optional<uint64_t> Image::Read64(uint32_t rva) const {
  const Section *section = SectionAt(rva);
  if (section == nullptr) return std::nullopt;
  uint32_t offset = rva - section->virtualAddress;
  // A section can be larger in memory than in the file, so an rva inside it may have no stored
  // bytes. The first test keeps the subtraction from wrapping. With rawSize 0x200, offset 0x1F8
  // reads the last eight bytes and 0x1F9 gives nullopt.
  if (offset > section->rawSize || section->rawSize - offset < 8) return std::nullopt;
  return Bytes(file).U64(uint64_t{section->rawOffset} + offset, "relocated value");
}

Image Parse(std::vector<uint8_t> file) {
  Image image;
  // Must come before Bytes is made, which then refers to the vector the Image keeps and not to the
  // emptied parameter.
  image.file = std::move(file);
  const Bytes bytes(image.file);

  if (bytes.U16(0, "DOS header") != 0x5A4D) throw FormatError("no MZ signature");
  const uint64_t peHeader = bytes.U32(kDosNewHeaderOffset, "offset of the PE header");
  if (bytes.U32(peHeader, "PE signature") != 0x00004550) throw FormatError("no PE signature");

  const uint64_t fileHeader = peHeader + 4;
  image.machine = bytes.U16(fileHeader, "machine");
  const uint16_t sectionCount = bytes.U16(fileHeader + 2, "number of sections");
  const uint16_t optionalHeaderSize = bytes.U16(fileHeader + 16, "size of the optional header");
  image.characteristics = bytes.U16(fileHeader + 18, "file characteristics");

  const uint64_t optional = fileHeader + kFileHeaderSize;
  image.magic = bytes.U16(optional, "optional header magic");
  if (image.magic != kMagicPe32Plus) throw FormatError("not a PE32+ image");
  // The fields below end at byte 112, so this check keeps them inside the declared header, and the
  // next one keeps that header inside the file.
  if (optionalHeaderSize < kOptionalHeaderFixedSize) throw FormatError("optional header too small for PE32+");
  bytes.Require(optional, optionalHeaderSize, "optional header");
  image.entryPoint = bytes.U32(optional + 16, "entry point");
  image.imageBase = bytes.U64(optional + 24, "image base");
  image.sectionAlignment = bytes.U32(optional + 32, "section alignment");
  image.fileAlignment = bytes.U32(optional + 36, "file alignment");
  image.sizeOfImage = bytes.U32(optional + 56, "size of image");
  image.sizeOfHeaders = bytes.U32(optional + 60, "size of headers");
  image.subsystem = bytes.U16(optional + 68, "subsystem");

  const uint32_t directoryCount = bytes.U32(optional + 108, "number of data directories");
  // Computed in 64 bits so that a huge count cannot wrap to a small size. Sixteen directories need
  // 112 + 16 * 8 = 240 bytes.
  if (kOptionalHeaderFixedSize + uint64_t{directoryCount} * 8 > optionalHeaderSize)
    throw FormatError("data directories overrun the optional header");
  for (uint32_t i = 0; i < directoryCount; ++i) {
    const uint64_t at = optional + kOptionalHeaderFixedSize + i * 8;
    image.directories.push_back({bytes.U32(at, "data directory"), bytes.U32(at + 4, "data directory")});
  }

  // The table follows the declared size of the optional header, which may be larger than its
  // directories need.
  const uint64_t sectionTable = optional + optionalHeaderSize;
  for (uint16_t i = 0; i < sectionCount; ++i)
    image.sections.push_back(ReadSection(bytes, sectionTable + uint64_t{i} * kSectionHeaderSize));
  return image;
}

Image ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot open " + path);
  return Parse(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

std::vector<Relocation> BaseRelocations(const Image &image) {
  const DataDirectory directory = image.Directory(kBaseRelocationDirectory);
  std::vector<Relocation> relocations;
  // A missing directory also reads as size 0, so an image without relocations gives an empty list
  // and no error.
  if (directory.size == 0) return relocations;
  const Section *section = image.SectionAt(directory.rva);
  if (section == nullptr) throw FormatError("base relocations outside every section");
  const uint64_t offset = directory.rva - section->virtualAddress;
  if (offset + directory.size > section->rawSize) throw FormatError("base relocations beyond their section's data");

  const Bytes bytes(image.file);
  const uint64_t start = section->rawOffset + offset;
  for (uint64_t block = start; block < start + directory.size;) {
    const uint32_t page = bytes.U32(block, "relocation block");
    const uint32_t blockSize = bytes.U32(block + 4, "relocation block size");
    // A size of 0 would keep the walk on the same block forever, an odd one would split an entry,
    // and a long one would take bytes after the directory for entries.
    if (blockSize < kRelocationBlockHeaderSize || blockSize % 2 != 0 || block + blockSize > start + directory.size)
      throw FormatError("relocation block of bad size " + std::to_string(blockSize));
    for (uint64_t entry = block + kRelocationBlockHeaderSize; entry < block + blockSize; entry += 2) {
      const uint16_t value = bytes.U16(entry, "relocation entry");
      // The low 12 bits are the offset in the page and the high 4 the type: 0xA123 in page 0x2000
      // gives rva 0x2123 and type 10, kRelocationDir64.
      relocations.push_back({page + (value & 0x0FFFu), static_cast<uint16_t>(value >> 12)});
    }
    block += blockSize;
  }
  return relocations;
}

}  // namespace pe
