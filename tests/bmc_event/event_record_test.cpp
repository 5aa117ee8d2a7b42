// The event-log record: its layout, the time stamp, what is cut or left out when it does not
// fit, and the failure lines.
#include <gtest/gtest.h>

#include <string>

#include <bmc_event/event_log.h>
#include <bmc_event/logout_report.h>

#include "fake_platform.h"

namespace {

// The fake clock's default time, 21 characters; with the 19 of kPrefix it gives the 40 characters
// the fit cases below count on.
const std::string kStamp = "<2024-03-05 07:08:09>";
const std::string kPrefix = "BIOS,<Admin><Local>";
const std::string kInfoSuffix = ", EvtCode:21700BE0.\n";
const std::string kErrorSuffix = ", EvtCode:21700BE1.\n";

// Gives each test a freshly reset platform. ResetFakePlatform refills one global object in place,
// so the pointer taken in SetUp still points at the live state after a test resets again inside a
// loop.
class EventRecord : public testing::Test {
 protected:
  void SetUp() override { fake = &ResetFakePlatform(); }
  FakePlatform *fake = nullptr;
};

// True when `line` is "<head><any line number><tail>".
bool LineMatches(const std::string &line, const std::string &head, const std::string &tail) {
  // With <= the number must have at least one character, and head and tail cannot overlap; it also
  // keeps the unsigned subtractions below from wrapping.
  if (line.size() <= head.size() + tail.size()) return false;
  if (line.compare(0, head.size(), head) != 0 || line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(EventRecord, RequestCarriesTheFramingAndTheRecordWithoutItsNul) {
  KoEfiLogRecord(EventLogSeverityInformational, "BIOS, Logout success.");
  ASSERT_EQ(fake->sent.size(), 1u);
  const SentRequest &request = fake->sent[0];
  EXPECT_EQ(request.header.NetFnLun, 0xC0);  // NetFn 0x30, LUN 0
  EXPECT_EQ(request.header.Command, 0x92);
  const std::string record = kPrefix + kStamp + "BIOS, Logout success." + kInfoSuffix;
  // 19 of prefix, 21 of stamp, 21 of message and 20 of suffix make 81; the five leading bytes
  // bring the request to 86, which leaves no room for a terminating NUL.
  ASSERT_EQ(record.size(), 81u);
  EXPECT_EQ(request.data.size(), 86u);
  EXPECT_EQ(std::vector<uint8_t>(request.data.begin(), request.data.begin() + 5),
            (std::vector<uint8_t>{0x30, 0x1A, 0x5E, 0x0F, 0x00}));
  EXPECT_EQ(fake->SentText(), record);
  EXPECT_EQ(request.responseCapacity, 4);
  EXPECT_TRUE(request.statusWordGiven);
  // The fake reads the word before it answers, so this holds only if the caller cleared it first.
  EXPECT_EQ(request.statusWordAtCall, 0);
  EXPECT_EQ(fake->locateCalls, 1);
  EXPECT_TRUE(fake->locateArgumentsClean);
  EXPECT_TRUE(fake->console.empty()) << fake->ConsoleText();
}

struct LayoutCase {
  EVENT_LOG_SEVERITY severity;
  const char *message;
  bool clockReadable;
  std::string record;
};

// Only the error severity adds a tag after the stamp, and a clock that cannot be read changes the
// stamp without stopping the record.
TEST_F(EventRecord, SeverityPicksTagAndSuffixAndTheClockPicksTheStamp) {
  const std::string warning = "It is unsafe without setting password, setting password is highly recommended!";
  const LayoutCase cases[] = {
      {EventLogSeverityError, warning.c_str(), true, kPrefix + kStamp + "<Error>" + warning + kErrorSuffix},
      {EventLogSeverityError, warning.c_str(), false, kPrefix + "<UnknowTime><Error>" + warning + kErrorSuffix},
      {EventLogSeverityInformational, "BIOS, Logout success.", false,
       kPrefix + "<UnknowTime>BIOS, Logout success." + kInfoSuffix},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.record);
    ResetFakePlatform().clockReadable = c.clockReadable;
    KoEfiLogRecord(c.severity, c.message);
    ASSERT_EQ(fake->sent.size(), 1u);
    EXPECT_EQ(fake->SentText(), c.record);
    EXPECT_EQ(fake->sent[0].data.size(), c.record.size() + 5);
  }
  // Checks the expected strings themselves: 19 + 21 + 7 + 78 + 20 is 145. The stamp for an
  // unreadable clock has 12 characters instead of 21, which takes 9 off and gives 136.
  EXPECT_EQ(cases[0].record.size(), 145u);
  EXPECT_EQ(cases[1].record.size(), 136u);
  EXPECT_EQ(cases[2].record.size(), 72u);
}

struct StampCase {
  EFI_TIME time;
  std::string stamp;
};

// Field widths are minimums: year 7 is padded to 0007, while 65535 takes five digits. The widest
// stamp here has 27 characters, so EVENT_LOG_TIME_STAMP_SIZE must be at least 28 to hold it with
// its NUL.
TEST_F(EventRecord, ClockFieldsArePrintedAsReadSoOutOfRangeValuesWidenTheStamp) {
  const StampCase cases[] = {
      {{2024, 3, 5, 7, 8, 9, 0, 0, 0, 0, 0}, "<2024-03-05 07:08:09>"},
      {{7, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0}, "<0007-01-02 03:04:05>"},
      {{2024, 13, 32, 24, 60, 61, 0, 0, 0, 0, 0}, "<2024-13-32 24:60:61>"},
      {{65535, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0}, "<65535-255-255 255:255:255>"},
      // Nanoseconds, time zone and daylight are not part of the stamp and change nothing.
      {{2024, 3, 5, 7, 8, 9, 0, 999999999, -480, 1, 0}, "<2024-03-05 07:08:09>"},
  };
  for (const StampCase &c : cases) {
    SCOPED_TRACE(c.stamp);
    ResetFakePlatform().time = c.time;
    CHAR8 text[EVENT_LOG_TIME_STAMP_SIZE];
    StrGetTime(text);
    EXPECT_EQ(std::string(text), c.stamp);
    KoEfiLogRecord(EventLogSeverityInformational, "BIOS, Logout success.");
    ASSERT_EQ(fake->sent.size(), 1u);
    EXPECT_EQ(fake->SentText(), kPrefix + c.stamp + "BIOS, Logout success." + kInfoSuffix);
  }
}

struct FitCase {
  const char *name;
  size_t messageLength;
  size_t recordLength;  // what the record buffer ends up holding
  bool messageKept;
  bool suffixKept;
};

// Informational records: 40 characters of prefix and stamp, the message, 20 of suffix.
TEST_F(EventRecord, RecordsAreCutAt230AndPiecesThatDoNotFitAreLeftOutWhole) {
  // The buffer takes 255 characters and a NUL. A message of 196 gives 236, and 20 more would make
  // 256, so the suffix drops out. A message of 216 would itself make 256, so it is dropped and the
  // suffix still follows: 40 + 20 = 60.
  const FitCase cases[] = {
      {"230 characters go out whole", 170, 230, true, true},
      {"231 characters are cut", 171, 231, true, true},
      {"255 characters, the most the buffer holds", 195, 255, true, true},
      {"the suffix no longer fits", 196, 236, true, false},
      {"the message fills the buffer", 215, 255, true, false},
      {"the message no longer fits", 216, 60, false, true},
  };
  for (const FitCase &c : cases) {
    SCOPED_TRACE(c.name);
    ResetFakePlatform();
    const std::string message(c.messageLength, 'm');
    KoEfiLogRecord(EventLogSeverityInformational, message.c_str());
    std::string record = kPrefix + kStamp + (c.messageKept ? message : "") + (c.suffixKept ? kInfoSuffix : "");
    ASSERT_EQ(record.size(), c.recordLength);
    ASSERT_EQ(fake->sent.size(), 1u);
    // The cut at 230 is separate from the buffer limit: a record of 231 loses just its closing
    // newline, and no console line reports it.
    size_t sent = std::min<size_t>(record.size(), 230);
    EXPECT_EQ(fake->sent[0].data.size(), sent + 5);
    EXPECT_EQ(fake->SentText(), record.substr(0, sent));
    if (c.messageKept && c.suffixKept) {
      EXPECT_TRUE(fake->console.empty()) << fake->ConsoleText();
    } else {
      ASSERT_EQ(fake->console.size(), 1u);
      EXPECT_TRUE(LineMatches(fake->console[0], "[KoEfiLogRecord]:[",
                              "L]AsciiStrCatS Failed. status = Buffer Too Small\n"))
          << fake->console[0];
    }
  }
}

// The error tag raises the fixed start to 47 characters, so the limit comes seven characters
// sooner than for an informational record: a message of 208 fits, 209 does not.
TEST_F(EventRecord, ErrorMessageTooLongLeavesTagAndSuffix) {
  const std::string message(209, 'm');  // 47 + 209 + NUL is one more than the buffer holds
  KoEfiLogRecord(EventLogSeverityError, message.c_str());
  ASSERT_EQ(fake->sent.size(), 1u);
  EXPECT_EQ(fake->SentText(), kPrefix + kStamp + "<Error>" + kErrorSuffix);
  EXPECT_EQ(fake->console.size(), 1u);
}

// A NULL message fails its own append only: the suffix is still added and the record goes out.
TEST_F(EventRecord, MissingMessageIsLeftOutWithOneLine) {
  KoEfiLogRecord(EventLogSeverityInformational, NULL);
  ASSERT_EQ(fake->sent.size(), 1u);
  EXPECT_EQ(fake->SentText(), kPrefix + kStamp + kInfoSuffix);
  ASSERT_EQ(fake->console.size(), 1u);
  EXPECT_TRUE(LineMatches(fake->console[0], "[KoEfiLogRecord]:[", "L]AsciiStrCatS Failed. status = Invalid Parameter\n"))
      << fake->console[0];
}

// A locate that succeeds with a NULL interface must end like one that fails: the same console line
// and no request.
TEST_F(EventRecord, WithoutTheIpmiProtocolOneLineAndNothingSent) {
  const bool nullInterface[] = {false, true};
  for (bool givesNull : nullInterface) {
    SCOPED_TRACE(givesNull ? "located, but no interface" : "not installed");
    FakePlatform &platform = ResetFakePlatform();
    platform.ipmiPresent = givesNull;  // present only to hand back nothing
    platform.locateGivesNullInterface = givesNull;
    KoEfiLogRecord(EventLogSeverityError, "It is unsafe");
    EXPECT_TRUE(fake->sent.empty());
    EXPECT_EQ(fake->ConsoleText(), "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n");
  }
}

TEST_F(EventRecord, TransportOutcomeIsInformationalAndNeverReachesTheConsole) {
  const EFI_STATUS outcomes[] = {EFI_SUCCESS, EFI_DEVICE_ERROR, EFI_TIMEOUT};
  for (EFI_STATUS outcome : outcomes) {
    ResetFakePlatform().sendStatus = outcome;
    KoEfiLogRecord(EventLogSeverityError, "It is unsafe");
    EXPECT_EQ(fake->sent.size(), 1u);  // sent once, never retried
    EXPECT_TRUE(fake->console.empty()) << fake->ConsoleText();
  }
}

// NULL with a nonzero length makes the copy fail, and the request must not go out with its text
// unfilled.
TEST_F(EventRecord, FailedCopySendsNothing) {
  IpmiCmdReportSetupChangeToBmc(NULL, 10);
  EXPECT_TRUE(fake->sent.empty());
  ASSERT_EQ(fake->console.size(), 1u);
  EXPECT_TRUE(LineMatches(fake->console[0], "IpmiCmdReportSetupChangeToBmc:", ", MemCpyS fail\n")) << fake->console[0];
}

// The sender goes by the given length, not by a NUL: text has none. Lengths 231 and 255 both end
// as 235 bytes, and length 0 still sends the five leading bytes alone.
TEST_F(EventRecord, SenderTakesAtMost230CharactersOfText) {
  CHAR8 text[256];
  for (size_t i = 0; i < sizeof(text); i++) text[i] = CHAR8('a' + i % 26);
  const UINT8 lengths[] = {0, 1, 230, 231, 255};
  for (UINT8 length : lengths) {
    SCOPED_TRACE(int(length));
    ResetFakePlatform();
    IpmiCmdReportSetupChangeToBmc(text, length);
    ASSERT_EQ(fake->sent.size(), 1u);
    size_t sent = std::min<size_t>(length, 230);
    EXPECT_EQ(fake->sent[0].data.size(), sent + 5);
    EXPECT_EQ(fake->SentText(), std::string(text, sent));
  }
}

// The destructor must report success even when no transport is there. The second call, after a
// reset, has one and shows the record it sends.
TEST_F(EventRecord, LogoutReportSendsItsRecordAndAlwaysSucceeds) {
  fake->ipmiPresent = false;
  EXPECT_EQ(LogoutReportLibDestructor(), RETURN_SUCCESS);
  ResetFakePlatform();
  EXPECT_EQ(LogoutReportLibDestructor(), RETURN_SUCCESS);
  ASSERT_EQ(fake->sent.size(), 1u);
  EXPECT_EQ(fake->SentText(), kPrefix + kStamp + "BIOS, Logout success." + kInfoSuffix);
}

}  // namespace
