/*
 * Reads the platform, console, UART and preset memory word tables of a board description. Platform
 * and UART settings are written over a structure the caller supplies, while console settings and
 * memory words are returned as new values. The memory word reader does the most checking, because
 * its keys are addresses written as text that must be aligned, unique and outside the windows of
 * emulated devices. Errors go to Refuse, which is relied on not to return.
 */
#include <cstdio>

#include "board_limits.h"
#include "board_sections.h"
#include "device_windows.h"
#include "hex_text.h"
#include "toml_fields.h"

namespace boardsim::board_file {

// Keys that are absent leave the caller's values in out as they were.
void ReadPlatform(const toml::node &node, PlatformInfo &out) {
  TableFields fields(node, "platform",
                     {"board_type", "board_type_word", "board_signature", "console_output",
                      "address_width_40bit", "socket_count", "socket_hint", "chip_variant"});
  const toml::node *type_byte = fields.Find("board_type");
  const toml::node *type_word = fields.Find("board_type_word");
  // Both keys write out.board_type_word, so if both were allowed the second read would overwrite
  // the first.
  if (type_byte != nullptr && type_word != nullptr)
    Refuse(*type_word, fields.PathOf("board_type_word"),
           "give board_type or board_type_word, not both");
  // board_type fills the low byte and leaves the rest of the word zero.
  fields.ReadUnsigned("board_type", out.board_type_word, 0, 0xFF);
  // At most one of these two reads finds its key. A board_type of 0x12 gives the word 0x00000012.
  fields.ReadUnsigned("board_type_word", out.board_type_word);

  // Each switch passes its own word to ReadSwitchWord, so a constant must stay with its field.
  if (const toml::node *value = fields.Find("board_signature"))
    out.board_signature = ReadSwitchWord(*value, fields.PathOf("board_signature"), 0x3B3B3B3B);
  if (const toml::node *value = fields.Find("console_output"))
    out.console_output = ReadSwitchWord(*value, fields.PathOf("console_output"), 1);
  if (const toml::node *value = fields.Find("address_width_40bit"))
    out.address_width_40bit = ReadSwitchWord(*value, fields.PathOf("address_width_40bit"), 0x5A5A5A5A);
  fields.ReadUnsigned("socket_count", out.socket_count);
  fields.ReadUnsigned("socket_hint", out.socket_hint);
  fields.ReadUnsigned("chip_variant", out.chip_variant);
}

// Starts from a fresh ConsoleSettings, so absent keys take the defaults of that type and not
// earlier settings.
ConsoleSettings ReadConsole(const toml::node &node) {
  TableFields fields(node, "console", {"baud_code", "data_bits", "parity", "stop_bits"});
  ConsoleSettings console;
  fields.ReadUnsigned("baud_code", console.baud_code);
  fields.ReadUnsigned("data_bits", console.data_bits);
  fields.ReadUnsigned("parity", console.parity);
  fields.ReadUnsigned("stop_bits", console.stop_bits);
  return console;
}

void ReadUart(const toml::node &node, UartConfig &out) {
  TableFields fields(node, "uart", {"stuck"});
  fields.ReadBool("stuck", out.stuck);
}

// The result is ordered by numeric address, whatever the spelling or order of the keys in the
// file.
std::map<uint64_t, uint32_t> ReadMemoryWords(const toml::node &node) {
  const toml::table &table = ReadTable(node, "memory_words");
  if (table.size() > limits::kMemoryWords)
    Refuse(table, "memory_words", "at most " + std::to_string(limits::kMemoryWords) + " words allowed");
  std::map<uint64_t, uint32_t> words;
  // Two spellings of one address ("0x10" and "16") are different TOML keys; catch them here,
  // reporting the one that comes later in the file.
  std::map<uint64_t, const toml::key *> seen;
  for (const auto &[key, value] : table) {
    std::string path = ChildPath("memory_words", key.str());
    uint64_t address = 0;
    if (!ParseUnsigned(key.str(), address))
      Refuse(key.source(), path, "an address is written as a decimal or 0x hex integer");
    // "0x10" (16) passes; "0x12" (18) leaves a remainder of 2 and is refused.
    if (address % 4 != 0) Refuse(key.source(), path, "a word address must be a multiple of 4");
    if (const DeviceWindow *window = WindowOverlapping(address)) {
      // The longest text is two 16-digit numbers plus 8 other characters and the terminator, 41
      // bytes in all.
      char range[64];
      // end is exclusive, so the message shows end - 1: a window from 0x1000 to 0x2000 prints as
      // 0x1000-0x1fff.
      std::snprintf(range, sizeof(range), " (0x%llx-0x%llx)", static_cast<unsigned long long>(window->begin),
                    static_cast<unsigned long long>(window->end - 1));
      Refuse(key.source(), path, std::string("the word overlaps ") + window->name + range + ", which a device answers");
    }
    // The stored pointer refers to a key inside the table, which is not changed during the loop.
    auto [it, inserted] = seen.emplace(address, &key);
    if (!inserted) {
      // toml++ walks a table in key order, not file order, so the key met second may come first in
      // the file. If "16" stands above "0x10", the loop still meets "0x10" first, and comparing
      // source positions picks "0x10" as the later one.
      const toml::key &later = it->second->source().begin < key.source().begin ? key : *it->second;
      Refuse(later.source(), ChildPath("memory_words", later.str()), "address given twice");
    }
    words[address] = static_cast<uint32_t>(ReadUnsigned(value, path, 0, UINT32_MAX));
  }
  return words;
}

}  // namespace boardsim::board_file
