#include "lzma_codec.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "pi_layout.h"
#include "reader_limits.h"
#include "text.h"

namespace firmware_volume {
namespace {

constexpr size_t kDictionarySizeAt = 1;
constexpr size_t kUncompressedSizeAt = 5;
// Runs STREAM over INPUT to the end, growing OUTPUT as needed up to LIMIT bytes; the liblzma
// result (LZMA_OK when the stream would run past LIMIT).
lzma_ret RunToEnd(lzma_stream &stream, std::span<const uint8_t> input, std::vector<uint8_t> &output,
                  size_t limit = SIZE_MAX) {
  stream.next_in = input.data();
  stream.avail_in = input.size();
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    if (stream.total_out == output.size()) {
      if (output.size() >= limit) break;
      size_t grown = std::min(limit, output.size() + output.size() / 2 + 4096);
      output.reserve(grown);  // exactly: resize alone may double the capacity past the limit
      output.resize(grown);
    }
    stream.next_out = output.data() + stream.total_out;
    stream.avail_out = output.size() - stream.total_out;
    result = lzma_code(&stream, LZMA_FINISH);
  }
  output.resize(stream.total_out);
  return result;
}

}  // namespace

std::optional<std::vector<uint8_t>> LzmaDecode(std::span<const uint8_t> compressed, uint64_t &budget,
                                               std::string &error) {
  if (compressed.size() < kLzmaHeaderSize) return Refuse(error, "LZMA data is truncated");
  uint64_t size = *ReadAt<uint64_t>(compressed, kUncompressedSizeAt);
  if (size == UINT64_MAX) return Refuse(error, "LZMA header states no uncompressed size");
  if (size > kMaxDecodedSectionSize)
    return Refuse(error, "LZMA header states an uncompressed size of " + HexText(size_t(size)) + ", more than the " +
                   HexText(size_t(kMaxDecodedSectionSize)) + " bytes fwimage decodes");
  if (size > budget)
    return Refuse(error, "LZMA header states an uncompressed size of " + HexText(size_t(size)) + ", more than the " +
                   HexText(size_t(budget)) + " bytes left of the " + HexText(size_t(kMaxDecodedBytesPerRun)) +
                   " fwimage decodes from one image");
  // Firmware decodes into its output buffer and needs no dictionary of its own; liblzma
  // allocates the one the header states (up to 4 GiB). No match reaches further back than the
  // output is long, so a dictionary of the output's size decodes the same stream.
  std::vector<uint8_t> input(compressed.begin(), compressed.end());
  uint32_t dictionary = *ReadAt<uint32_t>(input, kDictionarySizeAt);
  WriteAt<uint32_t>(input, kDictionarySizeAt, uint32_t(std::min<uint64_t>(dictionary, std::max<uint64_t>(size, 4096))));
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, kMaxDecodedSectionSize + (uint64_t(64) << 20)) != LZMA_OK)
    return Refuse(error, "liblzma fails to start");
  // One byte more than stated shows a stream that runs on; the buffer grows only as it fills.
  std::vector<uint8_t> output(std::min<size_t>(size_t(size) + 1, compressed.size() * 4 + 4096));
  lzma_ret result = RunToEnd(stream, input, output, size_t(size) + 1);
  lzma_end(&stream);
  budget -= std::min<uint64_t>(budget, output.size());
  if (result != LZMA_STREAM_END || output.size() != size)
    return Refuse(error, "LZMA data does not decode (liblzma result " + std::to_string(int(result)) + " after " +
                   HexText(output.size()) + " of " + HexText(size_t(size)) + " bytes)");
  return output;
}

std::optional<std::vector<uint8_t>> LzmaDecode(std::span<const uint8_t> compressed, std::string &error) {
  uint64_t budget = kMaxDecodedBytesPerRun;
  return LzmaDecode(compressed, budget, error);
}

uint32_t LzmaDictionarySize(std::span<const uint8_t> compressed) {
  return ReadAt<uint32_t>(compressed, kDictionarySizeAt).value_or(0);
}

std::optional<std::vector<uint8_t>> LzmaEncode(std::span<const uint8_t> data, uint32_t dictionarySize,
                                               std::string &error) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = std::clamp<uint32_t>(dictionarySize, LZMA_DICT_SIZE_MIN, kMaxEncoderDictionarySize);
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.ext_flags = 0;  // the header carries the size, so the stream ends without an end marker
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return Refuse(error, "liblzma refuses the options");
  std::vector<uint8_t> packed(data.size() / 4 + 4096);
  lzma_ret result = RunToEnd(stream, data, packed);
  lzma_end(&stream);
  if (result != LZMA_STREAM_END)
    return Refuse(error, "LZMA encoding fails (liblzma result " + std::to_string(int(result)) + ")");

  std::vector<uint8_t> output(kLzmaHeaderSize);
  output[0] = uint8_t((options.pb * 5 + options.lp) * 9 + options.lc);
  WriteAt<uint32_t>(output, kDictionarySizeAt, options.dict_size);
  WriteAt<uint64_t>(output, kUncompressedSizeAt, data.size());
  output.insert(output.end(), packed.begin(), packed.end());
  return output;
}

}  // namespace firmware_volume
