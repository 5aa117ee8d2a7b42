/*
 * Packs and unpacks the LZMA data of firmware sections through liblzma, on whole buffers in
 * memory. Decoding checks the size stated in the header against a fixed cap and the caller's
 * remaining budget before liblzma starts, then charges that budget for what came out. Encoding
 * produces a raw stream and puts the header before it by hand. Both directions share one loop that
 * grows the output buffer, and both must release the liblzma stream once it ends.
 */
#include "lzma_codec.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "reader_limits.h"
#include "text.h"

namespace firmware_volume {
namespace {

constexpr size_t kDictionarySizeAt = 1;
// The eight-byte size follows the properties byte at 0 and the four-byte dictionary size at 1.
constexpr size_t kUncompressedSizeAt = 5;
// Runs STREAM over INPUT to the end, growing OUTPUT as needed up to LIMIT bytes; the liblzma
// result (LZMA_OK when the stream would run past LIMIT).
lzma_ret RunToEnd(lzma_stream &stream, std::span<const uint8_t> input, std::vector<uint8_t> &output,
                  size_t limit = SIZE_MAX) {
  stream.next_in = input.data();
  stream.avail_in = input.size();
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    // The buffer grows only when it is full. Stopping here at the limit leaves the result at
    // LZMA_OK, which callers treat as failure because it is not LZMA_STREAM_END.
    if (stream.total_out == output.size()) {
      if (output.size() >= limit) break;
      // An empty buffer becomes 4096 bytes and one of 4096 becomes 10240 (4096 + 2048 + 4096), so
      // even an empty vector makes progress.
      output.resize(std::min(limit, output.size() + output.size() / 2 + 4096));
    }
    // Set again on each pass, because the resize may have moved the buffer.
    stream.next_out = output.data() + stream.total_out;
    stream.avail_out = output.size() - stream.total_out;
    // LZMA_FINISH says that no more input follows, so a truncated stream ends in an error instead
    // of waiting for more.
    result = lzma_code(&stream, LZMA_FINISH);
  }
  output.resize(stream.total_out);
  return result;
}

}  // namespace

std::optional<std::vector<uint8_t>> LzmaDecode(std::span<const uint8_t> compressed, uint64_t &budget,
                                               std::string &error) {
  // The comma operator stores the message first and then returns the empty optional; the other
  // refusals work the same way.
  if (compressed.size() < kLzmaHeaderSize) return error = "LZMA data is truncated", std::nullopt;
  uint64_t size;
  std::memcpy(&size, compressed.data() + kUncompressedSizeAt, sizeof size);
  // All bits set is how this format marks an unknown size, which would leave nothing to check the
  // output against.
  if (size == UINT64_MAX) return error = "LZMA header states no uncompressed size", std::nullopt;
  if (size > kMaxDecodedSectionSize)
    return error = "LZMA header states an uncompressed size of " + HexText(size_t(size)) + ", more than the " +
                   HexText(size_t(kMaxDecodedSectionSize)) + " bytes fwimage decodes",
           std::nullopt;
  if (size > budget)
    return error = "LZMA header states an uncompressed size of " + HexText(size_t(size)) + ", more than the " +
                   HexText(size_t(budget)) + " bytes left of the " + HexText(size_t(kMaxDecodedBytesPerRun)) +
                   " fwimage decodes from one image",
           std::nullopt;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return error = "liblzma fails to start", std::nullopt;
  // One byte more than stated shows a stream that runs on; the buffer grows only as it fills.
  std::vector<uint8_t> output(std::min<size_t>(size_t(size) + 1, compressed.size() * 4 + 4096));
  // For 1000 compressed bytes that state 1 MiB, the buffer starts at 8096 bytes (1000 * 4 + 4096),
  // not at the stated size.
  lzma_ret result = RunToEnd(stream, compressed, output, size_t(size) + 1);
  lzma_end(&stream);
  // Bytes decoded before a failure are charged too. The output may be one byte longer than a size
  // equal to the whole budget, and the minimum keeps the unsigned budget from wrapping.
  budget -= std::min<uint64_t>(budget, output.size());
  if (result != LZMA_STREAM_END || output.size() != size)
    return error = "LZMA data does not decode (liblzma result " + std::to_string(int(result)) + " after " +
                   HexText(output.size()) + " of " + HexText(size_t(size)) + " bytes)",
           std::nullopt;
  return output;
}

std::optional<std::vector<uint8_t>> LzmaDecode(std::span<const uint8_t> compressed, std::string &error) {
  // The budget is new on each call, so it bounds this one decode and keeps no tally across calls.
  uint64_t budget = kMaxDecodedBytesPerRun;
  return LzmaDecode(compressed, budget, error);
}

// The caller must pass at least five bytes, as the length is not checked here.
uint32_t LzmaDictionarySize(std::span<const uint8_t> compressed) {
  uint32_t size;
  std::memcpy(&size, compressed.data() + kDictionarySizeAt, sizeof size);
  return size;
}

std::optional<std::vector<uint8_t>> LzmaEncode(std::span<const uint8_t> data, uint32_t dictionarySize,
                                               std::string &error) {
  lzma_options_lzma options;
  // The preset fills the remaining encoder settings, so it has to come before the fields set
  // below.
  lzma_lzma_preset(&options, 6);
  options.dict_size = std::clamp<uint32_t>(dictionarySize, LZMA_DICT_SIZE_MIN, kMaxEncoderDictionarySize);
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.ext_flags = 0;  // the header carries the size, so the stream ends without an end marker
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return error = "liblzma refuses the options", std::nullopt;
  std::vector<uint8_t> packed(data.size() / 4 + 4096);
  lzma_ret result = RunToEnd(stream, data, packed);
  lzma_end(&stream);
  if (result != LZMA_STREAM_END)
    return error = "LZMA encoding fails (liblzma result " + std::to_string(int(result)) + ")", std::nullopt;

  std::vector<uint8_t> output(kLzmaHeaderSize);
  // With pb 2, lp 0 and lc 3 this is (2 * 5 + 0) * 9 + 3 = 93, or 0x5D. It must match the options
  // the stream was encoded with.
  output[0] = uint8_t((options.pb * 5 + options.lp) * 9 + options.lc);
  // This is the clamped size the encoder used, which can differ from the one the caller asked for.
  std::memcpy(output.data() + kDictionarySizeAt, &options.dict_size, sizeof options.dict_size);
  uint64_t size = data.size();
  std::memcpy(output.data() + kUncompressedSizeAt, &size, sizeof size);
  output.insert(output.end(), packed.begin(), packed.end());
  return output;
}

}  // namespace firmware_volume
