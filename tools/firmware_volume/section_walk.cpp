/*
 * Splits a run of bytes into sections and rebuilds the run when the contents of one of them
 * change. Section offsets count from the start of the run they were read from, so they mean
 * nothing in another run or after a replacement. A path of steps leads into nested sections:
 * reading narrows a view step by step, while replacing recurses to the innermost section and then
 * rebuilds each enclosing one on the way out, fixing sizes and padding.
 */
#include "section_walk.h"

#include <cstring>

#include "volume_reader.h"

namespace firmware_volume {

std::optional<std::vector<Section>> ReadSections(std::span<const uint8_t> run, std::string &error) {
  std::vector<Section> sections;
  size_t at = 0;
  while (at < run.size()) {
    std::string where = "section at " + HexText(at) + ": ";
    if (run.size() - at < sizeof(SectionHeader)) return error = where + "header is truncated", std::nullopt;
    Section section{run[at + offsetof(SectionHeader, Type)], at, Read24(run.data() + at), sizeof(SectionHeader)};
    // 0xFFFFFF in the 24-bit field is an escape: the real size is in the 32-bit field after the
    // common header, and the header is 8 bytes long.
    if (section.size == 0xFFFFFF) {
      if (run.size() - at < kSectionHeader2Size) return error = where + "header is truncated", std::nullopt;
      uint32_t size;
      std::memcpy(&size, run.data() + at + sizeof(SectionHeader), sizeof size);
      section.size = size;
      section.headerSize = kSectionHeader2Size;
    }
    // A size below the header's, such as 0, would keep the walk from moving on. Comparing with the
    // bytes left avoids a sum that could overflow.
    if (section.size < section.headerSize || section.size > run.size() - at)
      return error = where + "size " + HexText(section.size) + " runs past the end at " + HexText(run.size()),
             std::nullopt;
    sections.push_back(section);
    at += section.size;
    // A last section that ends the run needs no padding. In a 24-byte run, a 10-byte section at 0
    // puts the next one at 12.
    if (at < run.size()) at = AlignUp(at, kSectionAlignment);
  }
  // Padding cut short lands here: a 10-byte section in an 11-byte run moves on to 12 and is
  // refused, while a 12-byte run passes.
  if (at != run.size()) return error = "sections end at " + HexText(at) + " past " + HexText(run.size()), std::nullopt;
  return sections;
}

std::optional<GuidDefined> ReadGuidDefined(std::span<const uint8_t> section, size_t headerSize, std::string &error) {
  GuidDefinedSectionHeader header;
  if (section.size() < headerSize + sizeof header) return error = "GUID-defined header is truncated", std::nullopt;
  std::memcpy(&header, section.data() + headerSize, sizeof header);
  // The data starts at 24 or later, or 28 with the 8-byte header. An offset equal to the section's
  // size is accepted and means empty data.
  if (header.DataOffset < headerSize + sizeof header || header.DataOffset > section.size())
    return error = "GUID-defined data offset " + HexText(header.DataOffset) + " is wrong", std::nullopt;
  return GuidDefined{header.SectionDefinitionGuid, header.DataOffset, header.Attributes};
}

std::optional<std::vector<uint8_t>> WithNewBody(std::span<const uint8_t> section, size_t headerSize, size_t bodyStart,
                                                std::span<const uint8_t> body, std::string &error) {
  // Everything before the body is kept, including a GUID-defined header, so only the size field
  // needs a change.
  std::vector<uint8_t> out(section.begin(), section.begin() + bodyStart);
  out.insert(out.end(), body.begin(), body.end());
  size_t size = out.size();
  if (headerSize == sizeof(SectionHeader)) {
    // 0xFFFFFF itself is refused because ReadSections would take it for the escape. A 4-byte
    // header is never widened to 8, as that would shift the body.
    if (size >= 0xFFFFFF) return error = "section of " + HexText(size) + " bytes outgrows its header", std::nullopt;
    Write24(out.data(), uint32_t(size));
  } else {
    if (size > UINT32_MAX) return error = "section of " + HexText(size) + " bytes outgrows its header", std::nullopt;
    uint32_t extended = uint32_t(size);
    std::memcpy(out.data() + sizeof(SectionHeader), &extended, sizeof extended);
  }
  return out;
}

std::vector<uint8_t> ReplaceSection(std::span<const uint8_t> run, const Section &old,
                                    std::span<const uint8_t> replacement) {
  std::vector<uint8_t> out(run.begin(), run.begin() + old.offset);
  out.insert(out.end(), replacement.begin(), replacement.end());
  size_t oldEnd = old.offset + old.size;
  if (oldEnd < run.size()) {
    out.resize(AlignUp(out.size(), kSectionAlignment), 0);
    // Take a 10-byte section at 0 in a 24-byte run, replaced by 13 bytes: the output is padded to
    // 16, the old bytes from 12 on follow, and the run is now 28 long.
    out.insert(out.end(), run.begin() + AlignUp(oldEnd, kSectionAlignment), run.end());
  }
  return out;
}

std::span<const uint8_t> BodyOnPath(std::span<const uint8_t> run, std::span<const SectionStep> path) {
  // Each step narrows the same memory without copying, so the result lives only as long as the run
  // does. An empty path gives back the whole run.
  for (const SectionStep &step : path) run = step.section.Bytes(run).subspan(step.bodyStart);
  return run;
}

std::optional<std::vector<uint8_t>> ReplaceOnPath(std::span<const uint8_t> run, std::span<const SectionStep> path,
                                                  std::span<const uint8_t> body, std::string &error) {
  // Past the last step the run is the innermost contents, so the new body takes its place whole.
  if (path.empty()) return std::vector<uint8_t>(body.begin(), body.end());
  const SectionStep &step = path.front();
  std::span<const uint8_t> section = step.section.Bytes(run);
  // The inner contents come first, because their new length decides the size this section's header
  // must state.
  auto inner = ReplaceOnPath(section.subspan(step.bodyStart), path.subspan(1), body, error);
  if (!inner) return std::nullopt;
  auto resized = WithNewBody(section, step.section.headerSize, step.bodyStart, *inner, error);
  if (!resized) return std::nullopt;
  return ReplaceSection(run, step.section, *resized);
}

}  // namespace firmware_volume
