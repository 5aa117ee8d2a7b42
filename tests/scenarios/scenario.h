// Whole boots of small board files through the real driver images, for scenario tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "board/board_reader.h"
#include "boot/boot_session.h"
#include "loader/image_cache.h"
#include "boot/boot_report.h"

namespace boardsim::testing {

// Parses board text (failing the test if it is refused).
BoardConfig Board(std::string_view toml);
// This build's images, loaded once for the whole test program. Any other cache of the program
// starts its images from the same first state (the image cache keeps it per path).
ImageCache &TestImageCache();
// Boots a board with this build's images.
BootReport Boot(const BoardConfig &board);
BootReport Boot(std::string_view toml);

// The MMIO accesses of one boot whose address lies in [begin, end).
std::vector<TraceEvent> MmioIn(const BootReport &report, uint64_t begin, uint64_t end, size_t boot = 0);
// The service calls of one boot with the given name.
std::vector<TraceEvent> Calls(const BootReport &report, std::string_view service, size_t boot = 0);
const DriverReport &Driver(const BootReport &report, std::string_view name, int boot = 0);
const Variable *FindVariable(const BootReport &report, std::u16string_view name);
// "kind: detail" of every fault, for readable assertion messages.
std::vector<std::string> FaultTexts(const BootReport &report);

}  // namespace boardsim::testing
