// Board files that must be refused, each with the line and key the user is pointed at.
#include <gtest/gtest.h>

#include "board_reader.h"

namespace boardsim {
namespace {

struct RefusalCase {
  std::string name;
  std::string text;
  int line;
  std::string key;
  std::string message;  // a part of the message
};

std::string Repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

std::string RegionOfSize(std::string_view size) {
  return "[[memory_map.region]]\nsocket = 0\nindex = 0\nbase = 0\nsize = " + std::string(size) + "\n";
}

// ASCII text as UTF-16 code units, in either byte order.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string result;
  for (char c : ascii) result += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return result;
}

std::string Identify(int bytes) { return "[[disk]]\nidentify = \"" + Repeat("00", bytes) + "\"\n"; }

const std::string kChannel = "[[memory_map.channel]]\nsocket = 1\nchannel = 2\n";
const std::string kRegion = "[[memory_map.region]]\nsocket = 0\nindex = 1\nbase = 0\nsize = 1\n";
const std::string kVariable =
    "[[variable]]\nname = \"V\"\nguid = \"dd164ffe-347a-4550-9075-2ce96f374f11\"\nattributes = 7\n";

std::vector<RefusalCase> Cases() {
  return {
      // Unknown keys, at every level.
      {"UnknownTopLevelKey", "nmae = \"x\"\n", 1, "nmae", "unknown key"},
      {"UnknownPlatformKey", "[platform]\nboard_typ = 1\n", 2, "platform.board_typ", "board_type"},
      {"UnknownKeyInSecondDisk", "[[disk]]\n[[disk]]\nmodle = \"x\"\n", 3, "disk[1].modle", "unknown key"},
      {"UnknownKeyInInlineDimm",
       "[[memory_map.channel]]\nsocket = 0\nchannel = 0\ndimms = [{ slot = 0, widht = 1 }]\n", 4,
       "memory_map.channel[0].dimms[0].widht", "unknown key"},
      {"UnknownPcd", "[pcd]\nPcdDhcpRetryCnt = 1\n", 2, "pcd.PcdDhcpRetryCnt", "PcdDhcpRetryCount"},
      {"FirstUnknownKeyInFileOrder", "[bmc]\nzz = 1\naa = 2\n", 2, "bmc.zz", "unknown key"},
      {"UnknownMemoryMapTable", "[memory_map]\n[[memory_map.regions]]\n", 2, "memory_map.regions", "unknown key"},

      // Wrong types.
      {"IntegerForBool", "[setup]\nmain_formset = 1\n", 2, "setup.main_formset", "expected true or false"},
      {"ValueForTable", "platform = 5\n", 1, "platform", "expected a table"},
      {"SingleTableForArrayOfTables", "[disk]\nchannel = 0\n", 1, "disk", "expected an array"},
      {"FloatForInteger", "[boot]\nresets = 1.0\n", 2, "boot.resets", "expected an integer"},
      {"StringForSwitchWord", "[platform]\nconsole_output = \"on\"\n", 2, "platform.console_output",
       "true, false or a 32-bit integer"},
      {"DateForDateTime", "[clock]\ntime = 2024-03-05\n", 2, "clock.time", "date-time"},
      {"NumberForFailList", "[fail]\nAllocatePool = 3\n", 2, "fail.AllocatePool", "expected an array"},

      // Out of range.
      {"BoardTypeAboveByte", "[platform]\nboard_type = 0x100\n", 2, "platform.board_type", "0..255"},
      {"BoardTypeWordAbove32Bits", "[platform]\nboard_type_word = 0x100000000\n", 2,
       "platform.board_type_word", "0..0xFFFFFFFF"},
      {"NegativeRetryCount", "[pcd]\nPcdDhcpRetryCount = -1\n", 2, "pcd.PcdDhcpRetryCount", "out of range"},
      {"DuidTypeAbove16Bits", "[pcd]\nPcdDhcp6DuidType = 65536\n", 2, "pcd.PcdDhcp6DuidType", "0..65535"},
      {"ConsoleByteAbove255", "[console]\ndata_bits = 256\n", 2, "console.data_bits", "0..255"},
      {"BmcAnswerOfNoBytes", "[[bmc.answer]]\nrequest = 1\nlength = 0\n", 3, "bmc.answer[0].length", "out of range"},
      {"BmcAnswerRequestZero", "[[bmc.answer]]\nrequest = 0\n", 2, "bmc.answer[0].request", "out of range"},
      {"BmcAnswerWithoutRequest", "[[bmc.answer]]\ncompletion = 0xC1\n", 1, "bmc.answer[0].request", ""},
      {"MemoryWordAbove32Bits", "[memory_words]\n\"0x100\" = 0x100000000\n", 2, "memory_words.0x100", "out of range"},
      {"SocketThree", "[[memory_map.region]]\nsocket = 3\n", 2, "memory_map.region[0].socket", "0..2"},
      {"ChannelEight", "[[memory_map.channel]]\nsocket = 0\nchannel = 8\n", 3, "memory_map.channel[0].channel", "0..7"},
      {"DimmSlotTwo", "[[memory_map.channel]]\nsocket = 0\nchannel = 0\ndimms = [{slot = 2, width = 1}]\n", 4,
       "memory_map.channel[0].dimms[0].slot", "0..1"},
      {"RegionSizeAbove64Bits", RegionOfSize("\"0x10000000000000000\""), 5, "memory_map.region[0].size", "64-bit number"},
      {"RegionSizeNegativeText", RegionOfSize("\"-1\""), 5, "memory_map.region[0].size", "64-bit number"},
      {"RegionSizeEmptyHex", RegionOfSize("\"0x\""), 5, "memory_map.region[0].size", "64-bit number"},
      {"RegionSizeSeparators", RegionOfSize("\"0x1_000\""), 5, "memory_map.region[0].size", "64-bit number"},
      {"RegionSizeNegative", RegionOfSize("-1"), 5, "memory_map.region[0].size", "out of range"},
      {"UsbVendorAbove16Bits", "[[usb]]\nvendor = 0x10000\nproduct = 1\n", 2, "usb[0].vendor", "0..65535"},
      {"ResetsAboveLimit", "[boot]\nresets = 17\n", 2, "boot.resets", "0..16"},
      {"SetupEntriesAboveLimit", "[setup]\nenter = 65\n", 2, "setup.enter", "0..64"},
      {"ReadyToBootAboveLimit", "[boot]\nready_to_boot = 65\n", 2, "boot.ready_to_boot", "0..64"},
      {"FailCallZero", "[fail]\nAllocatePool = [2, 0]\n", 2, "fail.AllocatePool[1]", "1..0xFFFFFFFF"},
      {"SectorBelow512Bytes", "[[disk]]\nlogical_sector_bytes = 511\n", 2, "disk[0].logical_sector_bytes", "512.."},
      {"OddSectorBytes", "[[disk]]\nlogical_sector_bytes = 513\n", 2, "disk[0].logical_sector_bytes", "16-bit words"},
      {"Lba28SectorsAbove32Bits", "[[disk]]\nlba48 = false\nsectors = 0x100000000\n", 3, "disk[0].sectors",
       "words 60-61"},
      {"YearBefore1900", "[clock]\ntime = 1899-12-31T00:00:00\n", 2, "clock.time", "1900"},
      {"OctalInteger", "[platform]\nchip_variant = 0o17\n", 2, "platform.chip_variant", "decimal or 0x hex"},

      // Malformed numbers and other syntax errors still name the key.
      {"MalformedHex", "[platform]\nboard_type = 0x1G\n", 2, "platform.board_type", ""},
      {"MalformedNumberInSecondDisk", "[[disk]]\nchannel = 0\n[[disk]]\nsectors = 12abc\n", 4, "disk[1].sectors", ""},
      {"MalformedNumberInMultiLineArray", "[boot]\norder = [\n  \"ModemProbeDxe\",\n  0x,\n]\n", 4, "boot.order", ""},
      {"KeyGivenTwice", "[bmc]\npresent = true\npresent = false\n", 3, "bmc.present", ""},
      {"InvalidUtf8", "name = \"\xC3\x28\"\n", 1, "name", ""},

      // Both forms of the board type.
      {"BothBoardTypeForms", "[platform]\nboard_type = 5\nboard_type_word = 5\n", 3, "platform.board_type_word",
       "not both"},

      // Device paths.
      {"NodeListWithoutEnd", "[[disk]]\ndevice_path = [[1, 1], [3, 0x12]]\n", 2, "disk[0].device_path",
       "end with [0x7F, 0xFF]"},
      {"EmptyNodeList", "[[disk]]\ndevice_path = []\n", 2, "disk[0].device_path", "end with [0x7F, 0xFF]"},
      {"EndNodeBeforeTheLast", "[[disk]]\ndevice_path = [[0x7F, 0xFF], [1, 1], [0x7F, 0xFF]]\n", 2,
       "disk[0].device_path[0]", "only the last"},
      {"NodeOfThreeNumbers", "[[disk]]\ndevice_path = [[1, 1, 0], [0x7F, 0xFF]]\n", 2,
       "disk[0].device_path[0][2]", "at most 2"},
      {"NodeSubtypeAboveByte", "[[disk]]\ndevice_path = [[1, 0x112], [0x7F, 0xFF]]\n", 2,
       "disk[0].device_path[0][1]", "0..255"},
      {"UnknownShape", "[[disk]]\ndevice_path = \"pci\"\n", 2, "disk[0].device_path", "\"pci-sata\""},

      // Hex, GUIDs, IDENTIFY.
      {"HexNotADigit", kVariable + "data = \"00 g0\"\n", 5, "variable[0].data", "not a hex digit"},
      {"HexSpaceInsideByte", kVariable + "data = \"0 01\"\n", 5, "variable[0].data", "two hex digits"},
      {"HexOddDigits", kVariable + "data = \"001\"\n", 5, "variable[0].data", "two hex digits"},
      {"EmptyVariableData", kVariable + "data = \" \"\n", 5, "variable[0].data", "at least one byte"},
      {"GuidTooShort", "[[variable]]\nname = \"V\"\nguid = \"dd164ffe-347a-4550-9075-2ce96f374f1\"\n", 3,
       "variable[0].guid", "expected a GUID"},
      {"GuidInBraces", "[[variable]]\nname = \"V\"\nguid = \"{dd164ffe-347a-4550-9075-2ce96f374f11}\"\n", 3,
       "variable[0].guid", "expected a GUID"},
      {"InterfaceNeitherWordNorGuid", "[[disk]]\ninterface = \"sata\"\n", 2, "disk[0].interface", "GUID"},
      {"IdentifyShort", Identify(511), 2, "disk[0].identify", "found 511"},
      {"IdentifyLong", Identify(513), 2, "disk[0].identify", "found 513"},

      // Image names.
      {"UnknownImageInOrder", "[boot]\norder = [\"ModemProbeDxe\", \"ModemProbe\"]\n", 2, "boot.order[1]",
       "unknown image \"ModemProbe\""},
      {"UnknownImageInUnload", "[boot]\nunload = [\"SataPortPage\"]\n", 2, "boot.unload[0]", "unknown image"},
      {"ImageTwiceInOrder", "[boot]\norder = [\"ModemProbeDxe\", \"ModemProbeDxe\"]\n", 2, "boot.order[1]",
       "twice"},
      {"UnloadOfImageNotLoaded", "[boot]\norder = [\"ModemProbeDxe\"]\nunload = [\"SataPortPageDxe\"]\n", 3,
       "boot.unload[0]", "not in boot.order"},

      // Dispatch and platform protocols.
      {"UnknownDispatchMode", "[boot]\ndispatch = \"dxe\"\n", 2, "boot.dispatch",
       "expected \"dependencies\" or \"shell\", not \"dxe\""},
      {"DispatchModeNotAString", "[boot]\ndispatch = true\n", 2, "boot.dispatch", "expected a string"},
      {"UnknownProtocolName", "[protocols]\nwithhold = [\"gEfiUsbIoProtocolGuid\", \"gUsbIo\"]\n", 2,
       "protocols.withhold[1]", "\"gUsbIo\" is no protocol the platform installs; these are: gEfiSecurityArch"},
      {"ProtocolThePlatformDoesNotInstall",
       "[protocols]\nafter_first_round = [\"gEfiLoadedImageProtocolGuid\"]\n", 2, "protocols.after_first_round[0]",
       "is no protocol the platform installs"},
      {"ProtocolByGuidText", "[protocols]\nwithhold = [\"2b2f68d6-0cd2-44cf-8e8b-bba20b1b5b75\"]\n", 2,
       "protocols.withhold[0]", "is no protocol the platform installs"},
      {"ProtocolTwice", "[protocols]\nwithhold = [\"gPcdProtocolGuid\", \"gPcdProtocolGuid\"]\n", 2,
       "protocols.withhold[1]", "listed twice"},
      {"ProtocolWithheldAndLate",
       "[protocols]\nwithhold = [\"gPcdProtocolGuid\"]\n"
       "after_first_round = [\"gEfiUsbIoProtocolGuid\", \"gPcdProtocolGuid\"]\n",
       3, "protocols.after_first_round[1]", "also in protocols.withhold"},
      {"UnknownProtocolsKey", "[protocols]\nwithheld = []\n", 2, "protocols.withheld", "unknown key"},
      {"ProtocolsNotAList", "[protocols]\nwithhold = \"gPcdProtocolGuid\"\n", 2, "protocols.withhold",
       "expected an array"},

      // Entries given twice.
      {"ChannelTwice", kChannel + kChannel, 4, "memory_map.channel[1]", "socket 1 channel 2 given twice"},
      {"RegionTwice", kRegion + kRegion, 6, "memory_map.region[1]", "socket 0 region 1 given twice"},
      {"BmcAnswerTwice", "[[bmc.answer]]\nrequest = 2\n[[bmc.answer]]\nrequest = 2\n", 3, "bmc.answer[1]",
       "request 2 given twice"},
      {"DimmSlotTwice", kChannel + "dimms = [{slot = 1, width = 1}, {slot = 1, width = 2}]\n", 4,
       "memory_map.channel[0].dimms[1].slot", "given twice"},
      {"MemoryWordTwiceInTwoSpellings", "[memory_words]\n\"0x10\" = 1\n\"16\" = 2\n", 3, "memory_words.16",
       "given twice"},
      {"VariableTwice", kVariable + "data = \"00\"\n" + kVariable + "data = \"01\"\n", 6, "variable[1]",
       "given twice"},
      {"FailCallTwice", "[fail]\nFreePool = [1, 1]\n", 2, "fail.FreePool[1]", "twice"},

      // Missing keys and other checks of single values.
      {"UsbWithoutProduct", "[[usb]]\nvendor = 1\n", 1, "usb[0].product", "required key missing"},
      {"VariableWithoutGuid", "[[variable]]\nname = \"V\"\n", 1, "variable[0].guid", "required key missing"},
      {"RegionWithoutSize", "[[memory_map.region]]\nsocket = 0\nindex = 0\nbase = 0\n", 1,
       "memory_map.region[0].size", "required key missing"},
      {"UnalignedMemoryWord", "[memory_words]\n\"0x2\" = 1\n", 2, "memory_words.0x2", "multiple of 4"},
      {"MemoryWordAddressNotANumber", "[memory_words]\nmarker = 1\n", 2, "memory_words.marker", "0x hex"},
      {"VariableNameOutsideUcs2", kVariable + "data = \"00\"\n" + "[[variable]]\nname = \"\xF0\x9F\x98\x80\"\n",
       7, "variable[1].name", "UCS-2"},
      {"EmptyVariableName", "[[variable]]\nname = \"\"\n", 2, "variable[0].name", "empty"},
      {"ModelOf41Characters", "[[disk]]\nmodel = \"" + Repeat("M", 41) + "\"\n", 2, "disk[0].model", "at most 40"},
      {"ModelNotAscii", "[[disk]]\nmodel = \"Caf\xC3\xA9\"\n", 2, "disk[0].model", "ASCII"},
      {"UnknownDiskFailure", "[[disk]]\nfail = \"disk_info\"\n", 2, "disk[0].fail", "\"disk-info\""},
      {"UnknownUsbFailure", "[[usb]]\nvendor = 1\nproduct = 2\nfail = \"opened\"\n", 4, "usb[0].fail", "\"open\""},
      {"FailNameWithSpace", "[fail]\n\"Allocate Pool\" = [1]\n", 2, "fail.Allocate Pool", "no spaces"},
      {"FailNameUnknown", "[fail]\nNoSuch = [1]\n", 2, "fail.NoSuch", "no service \"NoSuch\" is known"},
      {"FailNameCaseWrong", "[boot]\n[fail]\nallocatepool = [1]\n", 3, "fail.allocatepool", "did you mean AllocatePool?"},
      {"NameTooLong", "name = \"" + Repeat("n", 257) + "\"\n", 1, "name", "at most 256"},

      // Counts beyond the limits.
      {"SixtyFiveDisks", Repeat("[[disk]]\n", 65), 65, "disk[64]", "at most 64 disks"},
      {"SixtyFiveUsbDevices", Repeat("[[usb]]\n", 65), 65, "usb[64]", "at most 64 USB devices"},
      {"TooManyVariables", Repeat("[[variable]]\n", 257), 257, "variable[256]", "at most 256 variables"},
      {"HugeFailList", "[fail]\nAllocatePool = [" + Repeat("7, ", 5000) + "7]\n", 2, "fail.AllocatePool[1024]",
       "at most 1024"},

      // Hostile structure: nesting, encodings.
      {"DeepTableHeader", "[" + Repeat("a.", 100000) + "a]\n", 1, Repeat("a.", 32) + "...", "at most 64"},
      {"DeepDottedKey", "[platform]\n" + Repeat("b.", 65) + "b = 1\n", 2,
       ("platform." + Repeat("b.", 28)).substr(0, 64) + "...", "at most 64"},
      {"DeepArrays", "[fail]\nAllocatePool = " + Repeat("[", 5000) + Repeat("]", 5000) + "\n", 2,
       "fail.AllocatePool", "nested value depth"},
      {"DeepInlineTables", "[setup]\nmain_formset = " + Repeat("{a=", 5000) + "1" + Repeat("}", 5000) + "\n", 2,
       "setup.main_formset", "nested value depth"},
      {"InvalidUtf8InString", "name = \"bad \xFF\xFE text\"\n", 1, "name", "utf-8"},
      {"InvalidUtf8InKey", "[platform]\nboard\xC3\x28type = 1\n", 2, "platform", "utf-8"},
      {"TruncatedUtf8InComment", "[bmc]\npresent = true # \xE2\x82\n", 2, "bmc.present", "utf-8"},
      {"InvalidUtf8SaysTheFix", "name = \"caf\xE9\"\n", 1, "name", "board files are UTF-8: save it as UTF-8"},
      // Saved as UTF-16, with a byte-order mark or without one: said as such, not as a syntax error.
      {"Utf16LittleEndianWithMark", "\xFF\xFE" + Utf16("name = \"x\"\n", false), 0, "",
       "the file is UTF-16 (little-endian, with a byte-order mark); board files are UTF-8"},
      {"Utf16BigEndianWithMark", "\xFE\xFF" + Utf16("name = \"x\"\n", true), 0, "",
       "the file is UTF-16 (big-endian, with a byte-order mark); board files are UTF-8"},
      {"Utf16LittleEndianWithoutMark", Utf16("[bmc]\n", false), 0, "", "UTF-16 (little-endian); board files"},
      {"Utf16BigEndianWithoutMark", Utf16("[bmc]\n", true), 0, "", "UTF-16 (big-endian); board files"},
      {"StuckNotBool", "[uart]\nstuck = 1\n", 2, "uart.stuck", "expected true or false"},
      {"UnknownUartKey", "[uart]\nstuk = true\n", 2, "uart.stuk", "stuck"},

      // Memory words where a device answers.
      {"MemoryWordInPl011", "[memory_words]\n\"0x94080018\" = 1\n", 2, "memory_words.0x94080018", "PL011 UART"},
      {"MemoryWordIn16550", "[memory_words]\n\"0x3F00002FC\" = 1\n", 2, "memory_words.0x3F00002FC", "16550 UART"},
      {"MemoryWordInCpld", "[memory_words]\n\"0x80000010\" = 1\n", 2, "memory_words.0x80000010", "the CPLD"},
      {"MemoryWordOnBoardType", "[memory_words]\n\"0x700A0F804DC\" = 0x13\n", 2, "memory_words.0x700A0F804DC",
       "platform information block"},

      {"NodeListTooLong", "[[disk]]\ndevice_path = [" + Repeat("[1, 1], ", 32) + "[0x7F, 0xFF]]\n", 2,
       "disk[0].device_path[32]", "at most 32"},
  };
}

void PrintTo(const RefusalCase &bad, std::ostream *out) { *out << bad.name; }

class BadBoardFile : public testing::TestWithParam<RefusalCase> {};

TEST_P(BadBoardFile, IsRefusedAtItsLineAndKey) {
  const RefusalCase &bad = GetParam();
  BoardConfig board;
  BoardError error;
  ASSERT_FALSE(ParseBoardText(bad.text, "bad.toml", board, error));
  EXPECT_EQ(error.file, "bad.toml");
  EXPECT_EQ(error.line, bad.line) << error.text();
  EXPECT_EQ(error.key, bad.key) << error.text();
  EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.text();
}

INSTANTIATE_TEST_SUITE_P(Table, BadBoardFile, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

TEST(BadBoardFile, TooManyMemoryWords) {
  std::string text = "[memory_words]\n";
  for (int i = 0; i <= 4096; ++i) text += std::to_string(i * 4) + " = 0\n";
  BoardConfig board;
  BoardError error;
  ASSERT_FALSE(ParseBoardText(text, "bad.toml", board, error));
  EXPECT_EQ(error.text(), "bad.toml:1: memory_words: at most 4096 words allowed");
}

TEST(BadBoardFile, TooLarge) {
  std::string text = "name = \"big\"\n" + std::string(2 << 20, '#') + "\n";
  BoardConfig board;
  BoardError error;
  ASSERT_FALSE(ParseBoardText(text, "big.toml", board, error));
  EXPECT_EQ(error.text(), "big.toml: a board file may hold at most 1048576 bytes; this one holds 2097166");
}

// Words just outside the device windows, and the power-on values of GPIO and marker words.
TEST(BadBoardFile, MemoryWordsBesideDevicesAreTaken) {
  BoardConfig board;
  BoardError error;
  ASSERT_TRUE(ParseBoardText("[memory_words]\n\"0x3F00002F4\" = 1\n\"0x94081000\" = 2\n\"0x7FFFFFFC\" = 3\n"
                             "\"0x94100004\" = 4\n\"0x204590000\" = 5\n",
                             "ok.toml", board, error))
      << error.text();
  EXPECT_EQ(board.memory_words.size(), 5u);
}

}  // namespace
}  // namespace boardsim
