// The BMC model: which requests it acts on, what it answers, and what it keeps.
#include <gtest/gtest.h>

#include "platform/bmc.h"

namespace boardsim {
namespace {

// Puts the three framing bytes the model expects in front of the body, so a body starts with its
// sub-function. Rows about wrong framing build their request by hand.
BmcRequest Oem(std::vector<uint8_t> body) {
  BmcRequest request{0x30, 0, 0x92, {0x30, 0x1A, 0x5E}};
  request.data.insert(request.data.end(), body.begin(), body.end());
  return request;
}

// A zero byte, then the request's three framing bytes echoed. Refusals are a single byte without
// the echo.
const std::vector<uint8_t> kOemSuccess = {0x00, 0x30, 0x1A, 0x5E};

struct AnswerCase {
  const char *name;
  BmcRequest request;
  std::vector<uint8_t> response;
  // How many entries the log holds after the one request; a refused request must leave both counts
  // at 0.
  size_t eventRecords;
  size_t dimmEntries;
};

TEST(BmcModel, AnswersAndEffectsByRequest) {
  // An event record needs its sub-function and one more byte, while its text may be empty. A DIMM
  // report gives a count and then four bytes per entry, so a count of 2 with four bytes is refused
  // whole with 0xC7 and not even its complete entry is kept. Requests the model does not act on
  // get 0xC1.
  const AnswerCase cases[] = {
      {"event record", Oem({0x0F, 0x00, 'h', 'i', '\n'}), kOemSuccess, 1, 0},
      {"empty event record", Oem({0x0F, 0x00}), kOemSuccess, 1, 0},
      {"event record without its reserved byte", Oem({0x0F}), {0xC7}, 0, 0},
      {"DIMM report of two", Oem({0x44, 2, 0x48, 0x03, 0, 0, 0x48, 0x14, 1, 0}), kOemSuccess, 0, 2},
      {"DIMM report of none", Oem({0x44, 0}), kOemSuccess, 0, 0},
      {"DIMM report shorter than its count", Oem({0x44, 2, 0x48, 0x03, 0, 0}), {0xC7}, 0, 0},
      {"unknown sub-function", Oem({0x10, 0x00, 'x'}), {0xC1}, 0, 0},
      {"framing without sub-function", BmcRequest{0x30, 0, 0x92, {0x30, 0x1A, 0x5E}}, {0xC1}, 0, 0},
      {"other manufacturer", BmcRequest{0x30, 0, 0x92, {0x57, 0x01, 0x00, 0x0F, 0x00, 'x'}}, {0xC1}, 0, 0},
      {"other NetFn", BmcRequest{0x2E, 0, 0x92, {0x30, 0x1A, 0x5E, 0x0F, 0x00, 'x'}}, {0xC1}, 0, 0},
      {"other command", BmcRequest{0x30, 0, 0x93, {0x30, 0x1A, 0x5E, 0x0F, 0x00, 'x'}}, {0xC1}, 0, 0},
  };
  for (const AnswerCase &c : cases) {
    SCOPED_TRACE(c.name);
    Bmc bmc;
    // Keep logs the request and Answer acts on it. The single logged request checked below shows
    // that Answer does not log it again, and that refused requests are kept too.
    EXPECT_EQ(bmc.Keep(c.request), 1u);
    EXPECT_EQ(bmc.Answer(c.request, ClockTime{}), c.response);
    EXPECT_EQ(bmc.log().eventLog.size(), c.eventRecords);
    EXPECT_EQ(bmc.log().dimmReport.size(), c.dimmEntries);
    EXPECT_EQ(bmc.log().requests.size(), 1u);
  }
}

// Records are numbered from 1 and take the time handed to Answer. The newline stays in the text,
// while the two bytes before the text do not.
TEST(BmcModel, EventRecordKeepsTheTextBytesNumberAndArrivalTime) {
  Bmc bmc;
  ClockTime now;
  now.hour = 23;
  bmc.Answer(Oem({0x0F, 0x00, 'a', '\n'}), now);
  bmc.Answer(Oem({0x0F, 0x00, 'b'}), now);
  ASSERT_EQ(bmc.log().eventLog.size(), 2u);
  EXPECT_EQ(bmc.log().eventLog[0].text, "a\n");
  EXPECT_EQ(bmc.log().eventLog[1].text, "b");
  EXPECT_EQ(bmc.log().eventLog[1].number, 2u);
  EXPECT_EQ(bmc.log().eventLog[1].time.hour, 23);
}

// The second byte of an entry holds the socket in its high four bits and the channel in its low
// four: 0x14 is socket 1, channel 4. The first byte is the width and the third the slot. A new
// report replaces the old one, so two entries remain, not three.
TEST(BmcModel, DimmReportIsDecodedAndTheLastOneWins) {
  Bmc bmc;
  bmc.Answer(Oem({0x44, 1, 0x40, 0x00, 0, 0}), ClockTime{});
  bmc.Answer(Oem({0x44, 2, 0x48, 0x03, 0, 0, 0x48, 0x14, 1, 0}), ClockTime{});
  const auto &report = bmc.log().dimmReport;
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].width, 0x48);
  EXPECT_EQ(report[0].socket, 0);
  EXPECT_EQ(report[0].channel, 3);
  EXPECT_EQ(report[0].slot, 0);
  EXPECT_EQ(report[1].socket, 1);
  EXPECT_EQ(report[1].channel, 4);
  EXPECT_EQ(report[1].slot, 1);
}

// The code decides, not the text: the third row has no <Error> mark and is still an error. Letter
// case does not matter, but the code has to match as a whole, so neither a cut code nor one with a
// further digit, 21700BE1F, counts as 21700BE1.
TEST(BmcModel, SeverityComesFromTheEventCode) {
  const std::pair<std::string, std::string> cases[] = {
      {"BIOS,<Admin><Local><x>BIOS, Logout success., EvtCode:21700BE0.\n", "Info"},
      {"BIOS,<Admin><Local><x><Error>m, EvtCode:21700BE1.\n", "Error"},
      {"m, EvtCode:21700be1.", "Error"},
      {"m, EvtCode:21700BE2.", "Unknown"},
      {"m, EvtCode:21700B", "Unknown"},  // cut inside the code
      {"m, EvtCode:21700BE1F", "Unknown"},
      {"no code at all", "Unknown"},
  };
  for (const auto &[text, severity] : cases) EXPECT_EQ(EventRecordSeverity(text), severity) << text;
}

}  // namespace
}  // namespace boardsim
