// What of each shipped image a command's boots ran: every translated block the processor runs,
// kept as offsets into the image it lies in (address less the image's first address), so that
// boots and reloads of an image at other addresses add up. Blocks outside any image (the
// emulator's own pages, code a driver copied elsewhere) are left out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "../cpu/code_recorder.h"
#include "range_set.h"

namespace boardsim::coverage {

struct ImageRun {
  std::string name;
  std::string path;  // the image file (NAME.efi)
  RangeSet offsets;  // what of the image ran
};

class ExecutedCode : public cpu::CodeRecorder {
 public:
  void Ran(uint64_t address, uint32_t size) override;
  void StoppedAt(uint64_t pc) override;
  void Placed(const std::string &name, const std::string &path, uint64_t begin, uint64_t end) override;

  // An image that belongs in the results even if no boot loads it (then nothing of it ran).
  void Expect(const std::string &name, const std::string &path);
  // Every image placed or expected, by path, with what of it ran so far.
  const std::map<std::string, ImageRun> &Images();

 private:
  // Turns the blocks recorded so far into offsets of the images they lie in.
  void Settle();
  void Keep(uint64_t address, uint32_t size);

  struct Placement {
    uint64_t end;
    std::string path;
  };
  std::map<uint64_t, Placement> placements_;  // by first address
  // Blocks by address, each with the most of it that ran; the image lookup is made once per
  // block address, when they settle.
  std::unordered_map<uint64_t, uint32_t> blocks_;
  // The blocks kept last, by a hash of their address: a block that runs again (most of them, in
  // loops and boot after boot) is found here without the map.
  struct Seen {
    uint64_t address = ~0ull;
    uint32_t size = 0;
  };
  static constexpr size_t kSeen = 4096;
  std::vector<Seen> seen_ = std::vector<Seen>(kSeen);
  // The block running now: a stop inside it cuts it short.
  uint64_t lastAddress_ = 0;
  uint32_t lastSize_ = 0;
  std::map<std::string, ImageRun> images_;
};

}  // namespace boardsim::coverage
