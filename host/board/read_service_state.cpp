/*
 * Reads the state that the emulated firmware services start from: clock, BMC answers, PCD values
 * and UEFI variables. Clock, BMC and PCD settings are written over a structure the caller
 * supplies, whereas the variables are returned as a new list. Entries in arrays are read and
 * checked one at a time, compared with those already accepted, and then appended. A bad value ends
 * in Refuse, which the code relies on not to return.
 */
#include <algorithm>

#include "board_limits.h"
#include "board_sections.h"
#include "guid_text.h"
#include "hex_text.h"
#include "toml_fields.h"

namespace boardsim::board_file {
namespace {

ClockTime ReadClockTime(const toml::node &node, const std::string &path) {
  // TOML has separate types for a date alone and a time alone; both are refused, since both halves
  // are read below.
  if (!node.is_date_time())
    Refuse(node, path, "expected a date-time such as 2024-03-05T07:08:09");
  const toml::date_time &value = node.as_date_time()->get();
  // EFI_TIME starts at 1900; toml++ has already checked the rest of the date and time.
  if (value.date.year < 1900) Refuse(node, path, "year before 1900 cannot be reported by GetTime");
  ClockTime time;
  time.year = value.date.year;
  time.month = value.date.month;
  time.day = value.date.day;
  time.hour = value.time.hour;
  time.minute = value.time.minute;
  time.second = value.time.second;
  time.nanosecond = value.time.nanosecond;
  // The clock fields stay as written and are not shifted to UTC: 07:08:09+01:00 keeps hour 7 and
  // sets the offset to 60. Without an offset in the file, utc_offset_minutes keeps its default.
  if (value.offset) time.utc_offset_minutes = value.offset->minutes;
  return time;
}

// UEFI variable names are UCS-2: no NUL and no character that would need a surrogate pair
// (toml++ has already checked that the text is valid UTF-8, so a four-byte lead byte is enough).
void CheckVariableName(const toml::node &node, const std::string &path, const std::string &name) {
  if (name.empty()) Refuse(node, path, "a variable name cannot be empty");
  size_t characters = 0;
  // The loop variable is unsigned so that lead bytes compare as 0x80 and above; as a signed char
  // they would be negative and the 0xF0 test would miss them.
  for (unsigned char c : name) {
    if (c == 0) Refuse(node, path, "a variable name cannot hold NUL");
    if (c >= 0xF0) Refuse(node, path, "a variable name must fit UCS-2 (no characters above U+FFFF)");
    // Continuation bytes have the form 10xxxxxx and are skipped, so characters are counted, not
    // bytes. "Aé" is 41 C3 A9: 41 and C3 count, A9 does not, which makes 2.
    if ((c & 0xC0) != 0x80) ++characters;
  }
  if (characters > limits::kVariableNameLength)
    Refuse(node, path, "at most " + std::to_string(limits::kVariableNameLength) + " characters allowed");
}

// All four keys are required. The nodes of name, guid and data are kept in references so that a
// refusal can point at the value itself.
VariableConfig ReadVariable(const toml::node &node, const std::string &path) {
  TableFields fields(node, path, {"name", "guid", "attributes", "data"});
  VariableConfig variable;

  const toml::node &name = fields.Require("name");
  variable.name = ReadString(name, fields.PathOf("name"));
  CheckVariableName(name, fields.PathOf("name"), variable.name);

  const toml::node &guid = fields.Require("guid");
  if (!ParseGuid(ReadString(guid, fields.PathOf("guid")), variable.guid))
    Refuse(guid, fields.PathOf("guid"), "expected a GUID such as dd164ffe-347a-4550-9075-2ce96f374f11");

  // Any 32-bit value is taken; combinations of attribute bits are not checked here.
  variable.attributes = static_cast<uint32_t>(
      ReadUnsigned(fields.Require("attributes"), fields.PathOf("attributes"), 0, UINT32_MAX));

  const toml::node &data = fields.Require("data");
  std::string hex_error;
  if (!ParseHexBytes(ReadString(data, fields.PathOf("data")), variable.data, hex_error))
    Refuse(data, fields.PathOf("data"), hex_error);
  // In UEFI, SetVariable with no data deletes a variable, so one without data cannot exist.
  if (variable.data.empty()) Refuse(data, fields.PathOf("data"), "a variable holds at least one byte");
  if (variable.data.size() > limits::kVariableDataBytes)
    Refuse(data, fields.PathOf("data"),
           "at most " + std::to_string(limits::kVariableDataBytes) + " bytes allowed");
  return variable;
}

}  // namespace

// The two keys are independent: a time may be given for a clock that is also marked unreadable.
void ReadClock(const toml::node &node, ClockConfig &out) {
  TableFields fields(node, "clock", {"time", "unreadable"});
  if (const toml::node *time = fields.Find("time")) out.time = ReadClockTime(*time, fields.PathOf("time"));
  fields.ReadBool("unreadable", out.unreadable);
}

void ReadBmc(const toml::node &node, BmcConfig &out) {
  TableFields fields(node, "bmc", {"present", "transport_error", "answer"});
  fields.ReadBool("present", out.present);
  fields.ReadBool("transport_error", out.transport_error);
  const toml::node *answers = fields.Find("answer");
  // Without the key, the answers already in out stay. With it they are replaced, so an empty list
  // removes them all.
  if (answers == nullptr) return;
  const toml::array &array = ReadArray(*answers, "bmc.answer", limits::kBmcAnswers, "answers");
  out.answers.clear();
  for (size_t i = 0; i < array.size(); ++i) {
    std::string path = IndexPath("bmc.answer", i);
    TableFields answer_fields(array[i], path, {"request", "completion", "length"});
    BmcAnswerConfig answer;
    // The range starts at 1, so request 0 is refused.
    answer.request = static_cast<uint32_t>(
        ReadUnsigned(answer_fields.Require("request"), answer_fields.PathOf("request"), 1, UINT32_MAX));
    // completion and length are optional and otherwise keep the defaults of BmcAnswerConfig. A
    // given length must be at least 1.
    if (const toml::node *value = answer_fields.Find("completion"))
      answer.completion = static_cast<uint8_t>(ReadUnsigned(*value, answer_fields.PathOf("completion"), 0, 0xFF));
    if (const toml::node *value = answer_fields.Find("length"))
      answer.length = static_cast<uint8_t>(ReadUnsigned(*value, answer_fields.PathOf("length"), 1, 0xFF));
    // request alone is the key: two answers to the same request are refused even if their other
    // fields differ.
    for (const BmcAnswerConfig &other : out.answers) {
      if (other.request == answer.request)
        Refuse(array[i], path, "request " + std::to_string(answer.request) + " given twice");
    }
    out.answers.push_back(answer);
  }
}

// The keys are spelled exactly like the PCD names, and absent ones leave out unchanged.
void ReadPcd(const toml::node &node, PcdValues &out) {
  TableFields fields(node, "pcd", {"PcdFirstLoginWarningEnable", "PcdOemBootFlag",
                                   "PcdDhcp6DuidType", "PcdDhcpRetryCount"});
  fields.ReadBool("PcdFirstLoginWarningEnable", out.first_login_warning_enable);
  fields.ReadBool("PcdOemBootFlag", out.oem_boot_flag);
  fields.ReadUnsigned("PcdDhcp6DuidType", out.dhcp6_duid_type);
  fields.ReadUnsigned("PcdDhcpRetryCount", out.dhcp_retry_count);
}

std::vector<VariableConfig> ReadVariables(const toml::node &node) {
  const toml::array &array = ReadArray(node, "variable", limits::kVariables, "variables");
  std::vector<VariableConfig> variables;
  for (size_t i = 0; i < array.size(); ++i) {
    std::string path = IndexPath("variable", i);
    VariableConfig variable = ReadVariable(array[i], path);
    // A name and GUID identify one variable; a second entry would silently replace the first.
    bool repeated = std::any_of(variables.begin(), variables.end(), [&](const VariableConfig &other) {
      // Both parts must match, so the same name under two GUIDs makes two variables. Names are
      // compared exactly, including case.
      return other.name == variable.name && other.guid == variable.guid;
    });
    if (repeated) Refuse(array[i], path, "variable \"" + variable.name + "\" with this GUID given twice");
    // Moved only after the check, because the refusal above still uses the name.
    variables.push_back(std::move(variable));
  }
  return variables;
}

}  // namespace boardsim::board_file
