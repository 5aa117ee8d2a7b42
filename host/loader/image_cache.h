// Driver images. Host images, each a shared object loaded once per process with its own symbols
// and globals; or shipped images, placed in guest memory for the CPU emulator.
// Loading an image for a boot restores its writable data to what it was straight after the
// first load, so every boot starts the image from a fresh copy, as the firmware's loader does,
// without paying for the dynamic loader each time. The dynamic loader hands every cache of the
// process the same copy of an image, so that first state is kept once per image path for the
// whole process: a cache made after other caches' boots changed an image's globals still
// restores the image to its state at first load.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <uefi/system_table.h>
#include <uefi_kit/host_image.h>

#include "../board/image_kind.h"
#include "../core/guest_memory.h"
#include "../cpu/guest_image.h"
#include "dependency_expression.h"

namespace boardsim {

// A shipped image, placed in guest memory to run on the CPU emulator.
struct ShippedCode {
  uint64_t entry = 0;       // the entry point's address
  bool application = false;  // an application: unloaded as soon as its entry point returns
  cpu::GuestImage layout;   // where it lies and what each page allows
  GuestMemory::Placement placement;
};

struct ImageCode {
  std::string name;
  std::string path;
  ImageKind kind = ImageKind::kHost;
  uintptr_t begin = 0, end = 0;  // the address range the image occupies
  // A host image: its dlopen handle and the functions it exports.
  void *handle = nullptr;
  HOST_IMAGE_ATTACH attach = nullptr;
  EFI_IMAGE_ENTRY_POINT entry = nullptr;
  // A shipped image.
  std::optional<ShippedCode> shipped;
  struct Segment {
    uintptr_t address;
    std::vector<uint8_t> pristine;
  };
  std::vector<Segment> writable;
  // The bytes of the image's dependency section, exported as gDxeDependency and
  // gDxeDependencySize; none: the image has no dependency section.
  std::optional<std::vector<uint8_t>> dependency;
  std::string dependencyError;       // why the exported section cannot be read; "" when it can
  ImageDependency dispatch;          // the section decoded, for every boot's dispatcher
  std::optional<EFI_GUID> fileGuid;  // gEfiCallerIdGuid: the firmware file the image ships in
  // Writes the image's coverage counts out (coverage builds only): they live in its globals.
  void (*dumpCoverage)() = nullptr;

  // Puts the image's globals back to their state at first load.
  void Restore() const;
  bool Contains(const void *address) const {
    auto a = reinterpret_cast<uintptr_t>(address);
    return a >= begin && a < end;
  }
};

class ImageCache {
 public:
  // The folder holding NAME.so host images, or for a guest kind NAME.efi images with the
  // firmware files NAME.ffs they ship in.
  explicit ImageCache(std::string directory, ImageKind kind = ImageKind::kHost);
  ~ImageCache();

  // nullptr with a reason when the image cannot be loaded.
  const ImageCode *Get(const std::string &name, std::string &error);
  bool Exists(const std::string &name) const;
  const std::string &directory() const { return directory_; }
  ImageKind kind() const { return kind_; }
  // Shipped images: whether every access a driver makes to pool is checked against the pool's
  // blocks (red zones, freed blocks). On unless a caller turns it off (the benchmark, to measure
  // what the checks cost).
  bool poolChecks() const { return poolChecks_; }
  void SetPoolChecks(bool on) { poolChecks_ = on; }
  // The files the images NAMES need that the folder does not hold, as paths; none: all there.
  std::vector<std::string> MissingFiles(const std::vector<std::string> &names) const;

  // The folder of the host images built with this program (BOARDSIM_IMAGES overrides it), or
  // of the shipped images of a guest kind: the build's firmware/AARCH64 or firmware/X64.
  static std::string DefaultDirectory(ImageKind kind = ImageKind::kHost);

 private:
  std::string directory_;
  ImageKind kind_;
  bool poolChecks_ = true;
  std::map<std::string, std::unique_ptr<ImageCode>> images_;
};

}  // namespace boardsim
