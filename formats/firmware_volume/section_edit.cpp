#include "section_edit.h"

#include <algorithm>

#include "text.h"

namespace firmware_volume {
namespace {

// Largest alignment a volume may ask for that a move within a section is made to keep.
constexpr size_t kLargestKeptAlignment = 0x10000;

// The alignment the sections of RUN from FROM on need kept when they move: 4, or what a
// volume in a volume-image section among them asks for (at least 8, as volumes start).
size_t AlignmentToKeep(std::span<const uint8_t> run, size_t from) {
  size_t alignment = kSectionAlignment;
  std::string ignored;
  auto sections = ReadSections(run.subspan(from), ignored);
  if (!sections) return kFileAlignment;
  for (const Section &section : *sections) {
    if (section.type != kSectionFirmwareVolumeImage) continue;
    alignment = std::max(alignment, kFileAlignment);
    auto header = ReadAt<VolumeHeader>(section.Body(run.subspan(from)), 0);
    if (!header || header->Signature != kVolumeSignature) continue;
    size_t asked = size_t(1) << ((header->Attributes & kVolumeAlignmentMask) >> kVolumeAlignmentShift);
    alignment = std::max(alignment, std::min(asked, kLargestKeptAlignment));
  }
  return alignment;
}

}  // namespace

std::optional<std::vector<uint8_t>> WithNewBody(std::span<const uint8_t> section, size_t headerSize, size_t bodyStart,
                                                std::span<const uint8_t> body, std::string &error) {
  std::vector<uint8_t> out(section.begin(), section.begin() + bodyStart);
  out.insert(out.end(), body.begin(), body.end());
  if (!WriteSectionSize(out, headerSize, out.size()))
    return Refuse(error, "section of " + HexText(out.size()) + " bytes outgrows its header");
  return out;
}

std::vector<uint8_t> ReplaceSection(std::span<const uint8_t> run, const Section &old,
                                    std::span<const uint8_t> replacement) {
  std::vector<uint8_t> out(run.begin(), run.begin() + old.offset);
  out.insert(out.end(), replacement.begin(), replacement.end());
  size_t oldEnd = old.offset + old.size;
  if (oldEnd < run.size()) {
    size_t next = AlignUp(oldEnd, kSectionAlignment);
    size_t keep = AlignmentToKeep(run, next);
    // The next section starts where it started, modulo KEEP.
    size_t start = out.size() + (next + keep - out.size() % keep) % keep;
    out.resize(start, 0);
    out.insert(out.end(), run.begin() + next, run.end());
  }
  return out;
}

std::span<const uint8_t> BodyOnPath(std::span<const uint8_t> run, std::span<const SectionStep> path) {
  for (const SectionStep &step : path) run = step.section.Bytes(run).subspan(step.bodyStart);
  return run;
}

std::optional<std::vector<uint8_t>> ReplaceOnPath(std::span<const uint8_t> run, std::span<const SectionStep> path,
                                                  std::span<const uint8_t> body, std::string &error) {
  if (path.empty()) return std::vector<uint8_t>(body.begin(), body.end());
  const SectionStep &step = path.front();
  std::span<const uint8_t> section = step.section.Bytes(run);
  auto inner = ReplaceOnPath(section.subspan(step.bodyStart), path.subspan(1), body, error);
  if (!inner) return std::nullopt;
  auto resized = WithNewBody(section, step.section.headerSize, step.bodyStart, *inner, error);
  if (!resized) return std::nullopt;
  return ReplaceSection(run, step.section, *resized);
}

}  // namespace firmware_volume
