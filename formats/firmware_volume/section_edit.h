// Changes a run of sections: one section's body replaced, and every section around it resized
// and moved to match, down a path of nested sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "section_reader.h"

namespace firmware_volume {

// SECTION (whole bytes, header of HEADERSIZE, body from BODYSTART) with its body replaced by
// BODY and its size field set to match. Refuses a size its header cannot state.
std::optional<std::vector<uint8_t>> WithNewBody(std::span<const uint8_t> section, size_t headerSize, size_t bodyStart,
                                                std::span<const uint8_t> body, std::string &error);

// RUN with the section OLD replaced by REPLACEMENT (whole section bytes). What follows moves by a
// multiple of 4 so that every section stays aligned, and by a multiple of what a volume in a
// following volume-image section asks for (at least 8), so that volume keeps its alignment; the
// last section still ends the run.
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
