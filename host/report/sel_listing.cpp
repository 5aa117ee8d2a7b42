/*
 * Formats the BMC's event records in two ways: fixed-width text lines for people and JSON objects
 * for scripts. Both walk log.eventLog in its stored order and derive the severity from the
 * record's text. Only the listing rewrites that text, through ShownText, so a control byte cannot
 * break its one line per record.
 */
#include "sel_listing.h"

#include <cstdio>

namespace boardsim {

static std::string ShownText(const std::string &text) {
  std::string shown;
  // Only one line feed is dropped: "ab\n\n" is shown as "ab\x0a". The empty test comes first
  // because back() on an empty string is undefined.
  size_t end = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
  for (size_t i = 0; i < end; i++) {
    // Were char signed, byte 0xE4 would widen to ffffffe4 and be cut to \xff below.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown.push_back(char(c));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      shown += escaped;
    }
  }
  return shown;
}

std::string SelListing(const BmcLog &log) {
  std::string listing;
  for (const BmcEventRecord &record : log.eventLog) {
    char head[96];
    std::snprintf(head, sizeof(head), "%4x | %02u/%02u/%04u | %02u:%02u:%02u | %-7s | ", record.number,
                  unsigned(record.time.month), unsigned(record.time.day), unsigned(record.time.year),
                  unsigned(record.time.hour), unsigned(record.time.minute), unsigned(record.time.second),
                  EventRecordSeverity(record.text).c_str());
    listing += head + ShownText(record.text) + "\n";
  }
  return listing;
}

nlohmann::ordered_json SelJson(const BmcLog &log) {
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const BmcEventRecord &record : log.eventLog) {
    char time[32];
    std::snprintf(time, sizeof(time), "%04u-%02u-%02uT%02u:%02u:%02u", unsigned(record.time.year),
                  unsigned(record.time.month), unsigned(record.time.day), unsigned(record.time.hour),
                  unsigned(record.time.minute), unsigned(record.time.second));
    records.push_back({{"number", record.number},
                       {"time", time},
                       {"severity", EventRecordSeverity(record.text)},
                       {"text", record.text}});
  }
  return records;
}

}  // namespace boardsim
