// The bounds that keep a hostile image from costing unbounded stack, memory or time. Every
// bound the readers and fwimage apply is here (and in docs/fwimage.md), but the size of a file
// read from disk, which file_io/file_io.h bounds for every tool (kLargestFileRead).
#pragma once

#include <cstddef>
#include <cstdint>

namespace firmware_volume {

// Deepest nesting of sections (GUID-defined sections within one another) that is walked.
inline constexpr size_t kMaxSectionNesting = 32;
// Largest uncompressed size an LZMA section may state; also the most a changed DXE volume's
// compressed section may hold, so fwimage never writes what it would refuse to read. Firmware
// images are tens of MiB; this leaves room for any, and bounds a bomb's cost.
inline constexpr uint64_t kMaxDecodedSectionSize = uint64_t(256) << 20;
// Most bytes decoded from all the compressed sections of one image, in one run.
inline constexpr uint64_t kMaxDecodedBytesPerRun = uint64_t(512) << 20;
// Largest dictionary the encoder uses, whatever the image's compressed section states (firmware
// decodes into its output buffer and never needs more; the encoder reserves about 11 times it).
inline constexpr uint32_t kMaxEncoderDictionarySize = uint32_t(1) << 24;

}  // namespace firmware_volume
