#include "image_cache.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "coverage_sections.h"
#include "shipped_image.h"

#ifndef BOARDSIM_IMAGE_DIR
#define BOARDSIM_IMAGE_DIR "images"
#endif
#ifndef BOARDSIM_FIRMWARE_DIR
#define BOARDSIM_FIRMWARE_DIR "firmware"
#endif

namespace boardsim {

#if defined(__SANITIZE_ADDRESS__)
#define BOARDSIM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOARDSIM_ADDRESS_SANITIZER 1
#endif
#endif

// Only a build with the fuzzer's coverage puts its sections in the images; other builds do not
// read the image files again to look for them.
#if defined(__has_feature)
#if __has_feature(coverage_sanitizer)
#define BOARDSIM_FUZZER_COVERAGE 1
#endif
#endif

// Copies a whole writable segment. Under AddressSanitizer the segments hold redzones between
// globals, which the checked library copy would refuse to touch: there it is a plain loop the
// sanitizer leaves alone, eight bytes at a time and without the fuzzer's coverage hooks (the
// sanitizers' own data about each global and check site make the segments large, and every
// boot copies them). The empty statement keeps the compiler from turning the loop back into
// the library's copy. Elsewhere it is the library's copy, since every boot restores every
// image's data.
#ifdef BOARDSIM_ADDRESS_SANITIZER
#if defined(__clang__)
#define BOARDSIM_RAW_COPY __attribute__((no_sanitize("address", "coverage")))
#else
#define BOARDSIM_RAW_COPY __attribute__((no_sanitize("address")))
#endif
BOARDSIM_RAW_COPY static void RawCopy(uint8_t *to, const uint8_t *from, size_t size) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    __builtin_memcpy(&word, from + i, sizeof(word));
    __builtin_memcpy(to + i, &word, sizeof(word));
    __asm__ volatile("" ::: "memory");
  }
  for (; i < size; i++) to[i] = from[i];
}
#else
static void RawCopy(uint8_t *to, const uint8_t *from, size_t size) { std::memcpy(to, from, size); }
#endif

void ImageCode::Restore() const {
  if (dumpCoverage != nullptr) dumpCoverage();
  for (const auto &segment : writable) {
    RawCopy(reinterpret_cast<uint8_t *>(segment.address), segment.pristine.data(), segment.pristine.size());
  }
}

std::string ImageCache::DefaultDirectory(ImageKind kind) {
  switch (kind) {
    case ImageKind::kAarch64: return BOARDSIM_FIRMWARE_DIR "/AARCH64";
    case ImageKind::kX64: return BOARDSIM_FIRMWARE_DIR "/X64";
    case ImageKind::kHost: break;
  }
  if (const char *override = std::getenv("BOARDSIM_IMAGES")) return override;
  return BOARDSIM_IMAGE_DIR;
}

std::vector<std::string> ImageCache::MissingFiles(const std::vector<std::string> &names) const {
  std::vector<std::string> missing;
  auto check = [&](const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) missing.push_back(path);
  };
  for (const std::string &name : names) {
    if (images_.count(name) != 0) continue;
    if (kind_ == ImageKind::kHost) {
      check(directory_ + "/" + name + ".so");
    } else {
      check(directory_ + "/" + name + ".efi");
      check(directory_ + "/" + name + ".ffs");
    }
  }
  return missing;
}

ImageCache::ImageCache(std::string directory, ImageKind kind) : directory_(std::move(directory)), kind_(kind) {}

ImageCache::~ImageCache() {
  for (auto &[name, image] : images_) {
    if (image->handle != nullptr) dlclose(image->handle);
    ReleaseShippedImage(*image);
  }
}

bool ImageCache::Exists(const std::string &name) const {
  if (images_.count(name) != 0) return true;
  struct stat info;
  return stat((directory_ + "/" + name + (kind_ == ImageKind::kHost ? ".so" : ".efi")).c_str(), &info) == 0;
}

namespace {
// The writable segments of an image as they were when the dynamic loader mapped it at `begin`.
struct PristineSegments {
  uintptr_t begin = 0;
  std::vector<std::vector<uint8_t>> bytes;
};

// The first state of the image at PATH in this process, CURRENT when this is its first load. An
// image mapped at another address was unloaded and loaded afresh (its globals hold pointers into
// the old mapping), so CURRENT replaces what was kept.
std::vector<std::vector<uint8_t>> KeptPristine(const std::string &path, const PristineSegments &current) {
  static std::mutex lock;
  static std::map<std::string, PristineSegments> kept;
  std::lock_guard<std::mutex> guard(lock);
  PristineSegments &entry = kept[path];
  if (entry.begin != current.begin) entry = current;
  return entry.bytes;
}

struct SegmentSearch {
  uintptr_t symbol;
  ImageCode *image;
  std::vector<AddressRange> leaveAlone;  // the fuzzer's sections, as linked, sorted
  bool found = false;
};

// Keeps the bytes of [begin, end) (as linked) for restoring, less the ranges to leave alone.
void KeepWritable(ImageCode &image, uintptr_t bias, uintptr_t begin, uintptr_t end,
                  const std::vector<AddressRange> &leaveAlone) {
  auto keep = [&](uintptr_t from, uintptr_t to) {
    if (from >= to) return;
    ImageCode::Segment segment;
    segment.address = bias + from;
    segment.pristine.resize(to - from);
    RawCopy(segment.pristine.data(), reinterpret_cast<const uint8_t *>(segment.address), to - from);
    image.writable.push_back(std::move(segment));
  };
  for (const AddressRange &range : leaveAlone) {
    if (range.end <= begin || range.begin >= end) continue;
    keep(begin, std::max(begin, range.begin));
    begin = std::min(end, std::max(begin, range.end));
  }
  keep(begin, end);
}

int CollectSegments(struct dl_phdr_info *info, size_t, void *data) {
  auto *search = static_cast<SegmentSearch *>(data);
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const auto &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    low = std::min<uintptr_t>(low, info->dlpi_addr + ph.p_vaddr);
    high = std::max<uintptr_t>(high, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
  }
  if (search->symbol < low || search->symbol >= high) return 0;
  search->image->begin = low;
  search->image->end = high;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const auto &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_W)) continue;
    KeepWritable(*search->image, info->dlpi_addr, ph.p_vaddr, ph.p_vaddr + ph.p_memsz, search->leaveAlone);
  }
  search->found = true;
  return 1;
}

// The dependency section and file GUID an image exports, checked to lie inside the image.
void ReadDispatchSymbols(ImageCode &image) {
  const void *bytes = dlsym(image.handle, "gDxeDependency");
  const void *size = dlsym(image.handle, "gDxeDependencySize");
  if (bytes != nullptr && size != nullptr) {
    auto begin = reinterpret_cast<uintptr_t>(bytes);
    UINTN count = *static_cast<const UINTN *>(size);
    if (!image.Contains(bytes) || count > image.end - begin) {
      image.dependencyError = "gDxeDependencySize (" + std::to_string(count) + ") reaches past the image";
    } else {
      auto *first = static_cast<const uint8_t *>(bytes);
      image.dependency.emplace(first, first + count);
    }
  } else if (bytes != nullptr || size != nullptr) {
    image.dependencyError = "the image exports only one of gDxeDependency and gDxeDependencySize";
  }
  if (const void *guid = dlsym(image.handle, "gEfiCallerIdGuid")) {
    image.fileGuid = *static_cast<const EFI_GUID *>(guid);
  }
  image.dispatch = DecodeImageDependency(image.dependency, image.dependencyError);
}

}  // namespace

const ImageCode *ImageCache::Get(const std::string &name, std::string &error) {
  auto it = images_.find(name);
  if (it != images_.end()) return it->second.get();

  auto image = std::make_unique<ImageCode>();
  image->name = name;
  image->kind = kind_;
  if (kind_ != ImageKind::kHost) {
    if (!LoadShippedImage(*image, directory_, error)) return nullptr;
    const ImageCode *result = image.get();
    images_[name] = std::move(image);
    return result;
  }
  image->path = directory_ + "/" + name + ".so";
  image->handle = dlopen(image->path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (image->handle == nullptr) {
    error = std::string("cannot load ") + image->path + ": " + dlerror();
    return nullptr;
  }
  image->attach = reinterpret_cast<HOST_IMAGE_ATTACH>(dlsym(image->handle, HOST_IMAGE_ATTACH_SYMBOL));
  image->entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(image->handle, HOST_IMAGE_ENTRY_SYMBOL));
  if (image->attach == nullptr || image->entry == nullptr) {
    error = image->path + " is not a driver image (no " HOST_IMAGE_ENTRY_SYMBOL " or " HOST_IMAGE_ATTACH_SYMBOL ")";
    dlclose(image->handle);
    return nullptr;
  }
  SegmentSearch search{reinterpret_cast<uintptr_t>(image->entry), image.get(), {}};
#ifdef BOARDSIM_FUZZER_COVERAGE
  search.leaveAlone = CoverageSections(image->path);
#endif
  dl_iterate_phdr(CollectSegments, &search);
  if (!search.found) {
    error = "cannot find the segments of " + image->path;
    dlclose(image->handle);
    return nullptr;
  }
  // Another cache may have loaded and run this image already: its first state is the one kept.
  PristineSegments current{image->begin, {}};
  for (const auto &segment : image->writable) current.bytes.push_back(segment.pristine);
  auto kept = KeptPristine(image->path, current);
  for (size_t i = 0; i < kept.size(); i++) image->writable[i].pristine = std::move(kept[i]);
  ReadDispatchSymbols(*image);
  image->dumpCoverage = reinterpret_cast<void (*)()>(dlsym(image->handle, "BoardsimDumpCoverage"));
  const ImageCode *result = image.get();
  images_[name] = std::move(image);
  return result;
}

}  // namespace boardsim
