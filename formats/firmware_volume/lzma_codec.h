// The LZMA "alone" format of compressed sections: a 13-byte header (properties byte, 32-bit
// dictionary size, 64-bit uncompressed size) and the LZMA1 stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace firmware_volume {

inline constexpr size_t kLzmaHeaderSize = 13;

// Decodes COMPRESSED, whose header must state the uncompressed size (firmware reads it to size
// its buffer), at most kMaxDecodedSectionSize and at most BUDGET bytes; what is decoded is taken
// from BUDGET. The output grows as the stream decodes, so a header that lies about the size
// costs no memory the stream does not fill.
std::optional<std::vector<uint8_t>> LzmaDecode(std::span<const uint8_t> compressed, uint64_t &budget,
                                               std::string &error);
// The same with a budget of kMaxDecodedBytesPerRun.
std::optional<std::vector<uint8_t>> LzmaDecode(std::span<const uint8_t> compressed, std::string &error);

// The dictionary size COMPRESSED's header states (call only on what LzmaDecode accepted).
uint32_t LzmaDictionarySize(std::span<const uint8_t> compressed);

// Encodes DATA as firmware builds do (LZMA1, lc 3, lp 0, pb 2): the header states the real
// uncompressed size and the stream carries no end marker. The dictionary is DICTIONARYSIZE,
// at most kMaxEncoderDictionarySize.
std::optional<std::vector<uint8_t>> LzmaEncode(std::span<const uint8_t> data, uint32_t dictionarySize,
                                               std::string &error);

}  // namespace firmware_volume
