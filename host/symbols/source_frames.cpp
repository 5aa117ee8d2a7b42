/*
 * Turns the stopped guest's calls into source places for a fault. AddSourceFrames has Unwind find
 * the call addresses, with ImagesCode telling it which addresses are code and where functions
 * start; the same object then finds each frame's image and asks the symbolizer for its lines.
 * Guest addresses are absolute while the symbolizer works in offsets from the image's start, so
 * ImagesCode converts both ways.
 */
#include "source_frames.h"

#include <sys/stat.h>

#include "unwinder.h"

namespace boardsim::symbols {
namespace {

class ImagesCode : public CodeMap {
 public:
  ImagesCode(const std::vector<CodeImage> &images, Symbolizer &symbolizer) : images_(images), symbolizer_(symbolizer) {}

  const CodeImage *ImageAt(uint64_t address) const {
    for (const CodeImage &image : images_) {
      if (address >= image.begin && address < image.end) return &image;
    }
    return nullptr;
  }
  bool IsCode(uint64_t address, uint64_t size) const override {
    const CodeImage *image = ImageAt(address);
    if (image == nullptr) return false;
    for (const auto &[begin, end] : image->code) {
      // Comparing size with end - address cannot wrap, as address + size could; address <= end has
      // to be tested first.
      if (address >= begin && address <= end && size <= end - address) return true;
    }
    return false;
  }
  std::optional<Symbolized> Lookup(uint64_t address) {
    const CodeImage *image = ImageAt(address);
    if (image == nullptr || image->companion.empty()) return std::nullopt;
    return symbolizer_.Lookup(image->companion, address - image->begin);
  }
  std::optional<uint64_t> FunctionStart(uint64_t address) override {
    std::optional<Symbolized> symbolized = Lookup(address);
    if (!symbolized || !symbolized->functionStart) return std::nullopt;
    // Lookup succeeded, so ImageAt finds the same image again and is not null here.
    return ImageAt(address)->begin + *symbolized->functionStart;
  }

 private:
  const std::vector<CodeImage> &images_;
  Symbolizer &symbolizer_;
};

}  // namespace

// The match is case-sensitive and needs something before the extension: "a/b.efi" gives
// "a/b.debug", while ".efi" alone gives "".
std::string CompanionOf(const std::string &imagePath) {
  const std::string extension = ".efi";
  if (imagePath.size() <= extension.size() || imagePath.compare(imagePath.size() - extension.size(), extension.size(), extension) != 0) {
    return "";
  }
  std::string companion = imagePath.substr(0, imagePath.size() - extension.size()) + ".debug";
  struct stat info;
  return stat(companion.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? companion : "";
}

void AddSourceFrames(Fault &fault, cpu::Arch arch, const std::vector<CodeImage> &images,
                     std::span<const cpu::GuestCallState> calls, GuestMemory::Span stack, Symbolizer &symbolizer) {
  bool anyCompanion = false;
  for (const CodeImage &image : images) anyCompanion = anyCompanion || !image.companion.empty();
  if (!anyCompanion || calls.empty()) return;
  ImagesCode code(images, symbolizer);
  std::vector<UnwoundFrame> unwound = Unwind(arch, calls, stack, code);
  std::vector<CodeFrame> frames;
  bool symbolized = false;
  for (size_t i = 0; i < unwound.size(); i++) {
    const CodeImage *image = code.ImageAt(unwound[i].address);
    // Where the guest stopped outside every image (a branch into data) has no source.
    if (image == nullptr) {
      // The empty frame holds the first place, so that frames.front() is still the stop and the
      // rest are still its callers; a later address outside the images is just dropped.
      if (i == 0) frames.push_back({});
      continue;
    }
    CodeFrame frame{image->name, unwound[i].address - image->begin, unwound[i].exact, {}};
    if (std::optional<Symbolized> places = code.Lookup(unwound[i].address)) {
      frame.places = std::move(places->places);
      symbolized = true;
    }
    frames.push_back(std::move(frame));
  }
  // When no frame resolved, the fault stays as it was. Past this point frames has at least one
  // entry, which front() and begin() + 1 need.
  if (!symbolized) return;
  if (!frames.front().image.empty() && !frames.front().places.empty()) fault.where = frames.front();
  fault.backtrace.assign(frames.begin() + 1, frames.end());
}

}  // namespace boardsim::symbols
