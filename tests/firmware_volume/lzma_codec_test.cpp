// The LZMA "alone" codec of compressed sections.
#include "lzma_codec.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>

#include "synthetic_image.h"

namespace {

using firmware_volume::LzmaDecode;
using firmware_volume::LzmaEncode;
using Bytes = std::vector<uint8_t>;

Bytes SampleData() {
  Bytes data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * i) >> 7);
  return data;
}

Bytes Encoded(const Bytes &data) {
  std::string error;
  auto encoded = LzmaEncode(data, 1 << 20, error);
  EXPECT_TRUE(encoded) << error;
  return encoded.value_or(Bytes{});
}

// liblzma's own decoder, as a firmware decoder would read the stream: sized by the header.
Bytes DecodedByLiblzma(const Bytes &encoded, size_t size) {
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_decoder(&stream, UINT64_MAX), LZMA_OK);
  Bytes out(size);
  stream.next_in = encoded.data();
  stream.avail_in = encoded.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u);  // nothing left over after the stream
  lzma_end(&stream);
  return out;
}

TEST(LzmaCodec, EncodesAsFirmwareBuildsWithTheRealSizeInTheHeader) {
  Bytes data = SampleData();
  Bytes encoded = Encoded(data);
  ASSERT_GT(encoded.size(), 13u);
  EXPECT_EQ(encoded[0], 0x5D);  // lc 3, lp 0, pb 2
  uint32_t dictionary;
  uint64_t size;
  std::memcpy(&dictionary, &encoded[1], 4);
  std::memcpy(&size, &encoded[5], 8);
  EXPECT_EQ(dictionary, 1u << 20);
  EXPECT_EQ(firmware_volume::LzmaDictionarySize(encoded), 1u << 20);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(DecodedByLiblzma(encoded, data.size()), data);
  std::string error;
  EXPECT_EQ(LzmaDecode(encoded, error), data) << error;
}

TEST(LzmaCodec, EncodesNothingToAHeaderStatingZero) {
  std::string error;
  auto encoded = LzmaEncode({}, 1 << 16, error);
  ASSERT_TRUE(encoded) << error;
  auto decoded = LzmaDecode(*encoded, error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_TRUE(decoded->empty());
}

struct BadStream {
  const char *name;
  void (*damage)(Bytes &);
  const char *message;
};

const BadStream kBadStreams[] = {
    {"header cut", [](Bytes &b) { b.resize(12); }, "LZMA data is truncated"},
    {"size unknown", [](Bytes &b) { std::memset(&b[5], 0xFF, 8); }, "states no uncompressed size"},
    {"size absurd", [](Bytes &b) { b[12] = 0x01; }, "states an uncompressed size of 0x100000000"},
    {"stream cut", [](Bytes &b) { b.resize(b.size() / 2); }, "does not decode"},
    {"size one byte too large", [](Bytes &b) { b[5] += 1; }, "does not decode"},
    {"garbage stream", [](Bytes &b) { std::memset(&b[13], 0xFF, b.size() - 13); }, "does not decode"},
};

class LzmaBadStream : public testing::TestWithParam<BadStream> {};

TEST_P(LzmaBadStream, IsRefused) {
  Bytes encoded = Encoded(SampleData());
  GetParam().damage(encoded);
  std::string error;
  EXPECT_FALSE(LzmaDecode(encoded, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, LzmaBadStream, testing::ValuesIn(kBadStreams), synthetic::CaseName());

}  // namespace
