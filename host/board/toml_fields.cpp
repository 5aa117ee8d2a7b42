/*
 * Turns TOML nodes into plain C++ values and throws a Refusal, with line, key path and message, at
 * the first thing that does not fit. The free Read functions check a node's type before touching
 * its value and use the path they are given for the message. TableFields builds on them: its
 * constructor checks the whole table for unknown keys, after which its methods look keys up and
 * pass the node and full path to the free functions. Nodes are referred to, not copied, so the
 * parsed tree must outlive a TableFields and the returned table and array references.
 */
#include "toml_fields.h"

#include <algorithm>
#include <cassert>

namespace boardsim::board_file {
namespace {

std::string_view TypeName(const toml::node &node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    default: return "nothing";
  }
}

[[noreturn]] void RefuseType(const toml::node &node, const std::string &path, std::string_view expected) {
  Refuse(node, path, "expected " + std::string(expected) + ", found " + std::string(TypeName(node)));
}

// Large bounds read better in hex, the way boards write addresses and words.
std::string BoundText(uint64_t bound) {
  // 65535 is written as 65535, while 65536 becomes 0x10000.
  if (bound < 0x10000) return std::to_string(bound);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // The lowest four bits come out first, so each digit goes in front of the earlier ones. The
  // bound is at least 0x10000 here, so the loop yields at least one digit.
  for (; bound != 0; bound >>= 4) digits.insert(digits.begin(), kDigits[bound & 0xF]);
  return "0x" + digits;
}

}  // namespace

// All refusals in this file end here, which keeps the line number and the key together in one
// exception.
void Refuse(const toml::source_region &where, std::string key, std::string message) {
  throw Refusal{static_cast<int>(where.begin.line), std::move(key), std::move(message)};
}

void Refuse(const toml::node &where, std::string key, std::string message) {
  Refuse(where.source(), std::move(key), std::move(message));
}

std::string ChildPath(const std::string &path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string IndexPath(const std::string &path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

bool ReadBool(const toml::node &node, const std::string &path) {
  // RefuseType does not return, so as_boolean() below cannot be null. The other readers rely on
  // the same order of check and access.
  if (!node.is_boolean()) RefuseType(node, path, "true or false");
  return node.as_boolean()->get();
}

std::string ReadString(const toml::node &node, const std::string &path) {
  if (!node.is_string()) RefuseType(node, path, "a string");
  return node.as_string()->get();
}

uint64_t ReadUnsigned(const toml::node &node, const std::string &path, uint64_t min, uint64_t max) {
  if (!node.is_integer()) RefuseType(node, path, "an integer");
  const toml::value<int64_t> &integer = *node.as_integer();
  // Board files write integers in decimal or 0x hex only, so that every tool reading them agrees.
  // The base lives in two bits of the flags: 1 binary, 2 octal, 3 hex.
  toml::value_flags base = integer.flags() & toml::value_flags::format_as_hexadecimal;
  if (base == toml::value_flags::format_as_binary || base == toml::value_flags::format_as_octal)
    Refuse(node, path, "write integers in decimal or 0x hex");
  int64_t value = integer.get();
  // The sign is tested before the casts because -1 cast to uint64_t becomes the largest value and
  // would pass a maximum of UINT64_MAX. TOML integers are signed 64-bit, so a value above
  // INT64_MAX never gets this far, whatever `max` is.
  if (value < 0 || static_cast<uint64_t>(value) < min || static_cast<uint64_t>(value) > max)
    Refuse(node, path, "value " + std::to_string(value) + " is out of range " + BoundText(min) +
                           ".." + BoundText(max));
  return static_cast<uint64_t>(value);
}

const toml::table &ReadTable(const toml::node &node, const std::string &path) {
  if (!node.is_table()) RefuseType(node, path, "a table");
  return *node.as_table();
}

const toml::array &ReadArray(const toml::node &node, const std::string &path, size_t max_items,
                             std::string_view items) {
  if (!node.is_array()) RefuseType(node, path, "an array");
  const toml::array &array = *node.as_array();
  // Items count from 0, so array[max_items] is the first one too many: with a limit of 4, a fifth
  // disk is refused at its own line as disk[4].
  if (array.size() > max_items)
    Refuse(array[max_items], IndexPath(path, max_items),
           "at most " + std::to_string(max_items) + " " + std::string(items) + " allowed");
  return array;
}

uint32_t ReadSwitchWord(const toml::node &node, const std::string &path, uint32_t when_true) {
  if (node.is_boolean()) return node.as_boolean()->get() ? when_true : 0;
  // ReadUnsigned would refuse a wrong type too, but its message would ask for an integer alone.
  // Testing here lets the message name both accepted forms.
  if (!node.is_integer()) RefuseType(node, path, "true, false or a 32-bit integer");
  return static_cast<uint32_t>(ReadUnsigned(node, path, 0, UINT32_MAX));
}

// The members are initialised in the order the class declares them, so ReadTable still sees `path`
// before it is moved into path_. Declaring path_ ahead of table_ would leave type refusals with an
// emptied path. The known keys are views, so their text must live as long as this object.
TableFields::TableFields(const toml::node &node, std::string path,
                         std::vector<std::string_view> known_keys)
    : table_(&ReadTable(node, path)), path_(std::move(path)), known_keys_(std::move(known_keys)) {
  // A table is a sorted map, so report the unknown key that comes first in the file.
  const toml::key *first_unknown = nullptr;
  for (const auto &[key, value] : *table_) {
    bool known = std::find(known_keys_.begin(), known_keys_.end(), key.str()) != known_keys_.end();
    if (!known && (first_unknown == nullptr || key.source().begin < first_unknown->source().begin))
      first_unknown = &key;
  }
  if (first_unknown != nullptr) {
    // The list keeps the caller's order of known keys, joined with commas.
    std::string expected;
    for (std::string_view known : known_keys_)
      expected += (expected.empty() ? "" : ", ") + std::string(known);
    // The refusal points at the key rather than its value, which may start on a later line.
    Refuse(first_unknown->source(), PathOf(first_unknown->str()),
           "unknown key; expected one of: " + expected);
  }
}

const toml::node *TableFields::Find(std::string_view key) const {
  // Asking for a key that was not declared is a programming error. Without asserts such a lookup
  // yields nullptr even if the file has the key in mind, because the constructor has already
  // refused a table holding it.
  assert(std::find(known_keys_.begin(), known_keys_.end(), key) != known_keys_.end());
  return table_->get(key);
}

const toml::node &TableFields::Require(std::string_view key) const {
  if (const toml::node *node = Find(key)) return *node;
  // A missing key has no position of its own, so the line given is that of the table.
  Refuse(*table_, PathOf(key), "required key missing");
}

void TableFields::ReadBool(std::string_view key, bool &value) const {
  // The board_file:: prefix is needed because the member of the same name hides the free function.
  if (const toml::node *node = Find(key)) value = board_file::ReadBool(*node, PathOf(key));
}

void TableFields::ReadString(std::string_view key, std::string &value) const {
  if (const toml::node *node = Find(key)) value = board_file::ReadString(*node, PathOf(key));
}

}  // namespace boardsim::board_file
