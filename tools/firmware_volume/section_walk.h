// Reads a run of sections: a firmware file's data, a GUID-defined section's data, or what a
// compressed section decodes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pi_layout.h"

namespace firmware_volume {

// One section; offset and size are within the run and cover the whole section.
struct Section {
  uint8_t type;
  size_t offset;
  size_t size;
  size_t headerSize;  // 4, or 8 for a section whose size does not fit 24 bits
  std::span<const uint8_t> Bytes(std::span<const uint8_t> run) const { return run.subspan(offset, size); }
  std::span<const uint8_t> Body(std::span<const uint8_t> run) const {
    return run.subspan(offset + headerSize, size - headerSize);
  }
};

// Whether the data of a file of this type is a run of sections.
inline bool IsSectionedFileType(uint8_t type) { return type >= kFileTypeFreeform && type <= 0x0F; }

// Reads the sections of RUN: each starts 4-byte aligned, the last ends exactly where RUN ends.
std::optional<std::vector<Section>> ReadSections(std::span<const uint8_t> run, std::string &error);

// The header of a GUID-defined section past its common header.
struct GuidDefined {
  GuidBytes guid;
  size_t dataOffset;  // from the start of the section
  uint16_t attributes;
};
// Reads the GUID-defined header of SECTION (the section's whole bytes).
std::optional<GuidDefined> ReadGuidDefined(std::span<const uint8_t> section, size_t headerSize, std::string &error);

// SECTION (whole bytes, header of HEADERSIZE, body from BODYSTART) with its body replaced by
// BODY and its size field set to match. Refuses a size its header cannot state.
std::optional<std::vector<uint8_t>> WithNewBody(std::span<const uint8_t> section, size_t headerSize, size_t bodyStart,
                                                std::span<const uint8_t> body, std::string &error);

// RUN with the section OLD replaced by REPLACEMENT (whole section bytes). What follows moves by a
// multiple of 4 so that every section stays aligned; the last section still ends the run.
std::vector<uint8_t> ReplaceSection(std::span<const uint8_t> run, const Section &old,
                                    std::span<const uint8_t> replacement);

// One step down a path of nested sections: a section within the run of the step before (the
// first step: within the path's run), whose own contents begin BODYSTART bytes into it.
struct SectionStep {
  Section section;
  size_t bodyStart;
};
// The contents of the innermost section on PATH through RUN.
std::span<const uint8_t> BodyOnPath(std::span<const uint8_t> run, std::span<const SectionStep> path);
// RUN with the contents of the innermost section on PATH replaced by BODY, every section on the
// way resized to match.
std::optional<std::vector<uint8_t>> ReplaceOnPath(std::span<const uint8_t> run, std::span<const SectionStep> path,
                                                  std::span<const uint8_t> body, std::string &error);

}  // namespace firmware_volume
