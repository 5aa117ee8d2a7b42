// Typed, checked access to the TOML tree of a board file. Every reader names the dotted key path
// of what it reads ("platform.board_type", "disk[2].model") and refuses by throwing a Refusal,
// which ParseBoardText turns into a BoardError.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace boardsim::board_file {

struct Refusal {
  int line = 0;
  std::string key;
  std::string message;
};

[[noreturn]] void Refuse(const toml::source_region &where, std::string key, std::string message);
[[noreturn]] void Refuse(const toml::node &where, std::string key, std::string message);

std::string ChildPath(const std::string &path, std::string_view key);
std::string IndexPath(const std::string &path, size_t index);

bool ReadBool(const toml::node &node, const std::string &path);
std::string ReadString(const toml::node &node, const std::string &path);
uint64_t ReadUnsigned(const toml::node &node, const std::string &path, uint64_t min, uint64_t max);
const toml::table &ReadTable(const toml::node &node, const std::string &path);
// An array of at most `max_items` items; `items` names them in the refusal ("disks").
const toml::array &ReadArray(const toml::node &node, const std::string &path, size_t max_items,
                             std::string_view items);

// A word that the file may give as a switch: true stores `when_true`, false 0, an integer itself.
uint32_t ReadSwitchWord(const toml::node &node, const std::string &path, uint32_t when_true);

// One table whose keys are all known up front: opening it refuses any other key, so a misspelt
// key never passes silently as "left out".
class TableFields {
 public:
  TableFields(const toml::node &node, std::string path, std::vector<std::string_view> known_keys);

  const toml::table &table() const { return *table_; }
  const std::string &path() const { return path_; }
  std::string PathOf(std::string_view key) const { return ChildPath(path_, key); }

  // The value of `key`, or nullptr when the file leaves it out.
  const toml::node *Find(std::string_view key) const;
  // The value of `key`; refuses when it is left out.
  const toml::node &Require(std::string_view key) const;

  // Each Read* leaves `value` alone when the key is left out.
  void ReadBool(std::string_view key, bool &value) const;
  void ReadString(std::string_view key, std::string &value) const;
  template <typename T>
  void ReadUnsigned(std::string_view key, T &value, uint64_t min = 0,
                    uint64_t max = std::numeric_limits<T>::max()) const {
    if (const toml::node *node = Find(key))
      value = static_cast<T>(board_file::ReadUnsigned(*node, PathOf(key), min, max));
  }

 private:
  const toml::table *table_;
  std::string path_;
  std::vector<std::string_view> known_keys_;
};

}  // namespace boardsim::board_file
