// The LZMA "alone" codec of compressed sections.
#include <firmware_volume/lzma_codec.h>

#include <gtest/gtest.h>
#include <lzma.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <firmware_volume/reader_limits.h>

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

namespace {

// A header may state up to 256 MiB; what one image's sections decode to is bounded in all, and the
// buffer grows only as the stream fills it.
TEST(LzmaCodec, DecodesWithinABudgetForTheWholeImage) {
  Bytes data = SampleData();
  Bytes encoded = Encoded(data);
  std::string error;
  uint64_t budget = data.size() + 10;
  ASSERT_TRUE(LzmaDecode(encoded, budget, error)) << error;
  EXPECT_EQ(budget, 10u);
  EXPECT_FALSE(LzmaDecode(encoded, budget, error));
  EXPECT_NE(error.find("more than the 0xA bytes left of the 0x20000000"), std::string::npos) << error;

  // A header that states 256 MiB for a stream of a few bytes: refused after what the stream holds.
  Bytes lying = encoded;
  uint64_t stated = firmware_volume::kMaxDecodedSectionSize;
  std::memcpy(&lying[5], &stated, 8);
  budget = stated;
  EXPECT_FALSE(LzmaDecode(lying, budget, error));
  EXPECT_NE(error.find("LZMA data does not decode"), std::string::npos) << error;
  EXPECT_GT(budget, stated - 4 * data.size());  // what was taken is what the stream filled, not the stated size
}

// The encoder never reserves a dictionary larger than the bound, whatever the image stated.
TEST(LzmaCodec, EncodesWithADictionaryOfAtMostTheBound) {
  std::string error;
  auto encoded = LzmaEncode(SampleData(), 0x60000000, error);
  ASSERT_TRUE(encoded) << error;
  EXPECT_EQ(firmware_volume::LzmaDictionarySize(*encoded), firmware_volume::kMaxEncoderDictionarySize);
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Found by fuzzing: liblzma reserved the dictionary a header states (here 3 GiB) before decoding
// a byte. Decoded in a child whose address space is capped at 512 MiB, the stream still decodes.
TEST(LzmaCodec, DecodesWhateverDictionaryTheHeaderStatesWithinBoundedMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap";
  Bytes encoded = Encoded(SampleData());
  uint32_t dictionary = 0xC0000000;
  std::memcpy(&encoded[1], &dictionary, 4);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit cap = {512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &cap);
    std::string error;
    auto decoded = LzmaDecode(encoded, error);
    _exit(decoded && *decoded == SampleData() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
