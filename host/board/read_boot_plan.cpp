/*
 * Reads the parts of a board file that plan a run: setup, boot, protocols and fail. Two helpers
 * turn arrays into checked lists of image names and protocol GUIDs, and the table readers then
 * compare lists with each other where one limits another. Those comparisons rely on reading order:
 * boot.order before boot.unload, and protocols.withhold before protocols.after_first_round. Every
 * fault goes to Refuse with the node and its path, which gives the error its place in the file.
 */
#include <algorithm>

#include "service_names.h"
#include "board_limits.h"
#include "board_sections.h"
#include "fail_option.h"
#include "known_protocols.h"
#include "toml_fields.h"

namespace boardsim::board_file {
namespace {

// A list of driver image names, each known and none twice.
std::vector<std::string> ReadImageNames(const toml::node &node, const std::string &path) {
  // The cap is the number of known images; as repeats are refused, a longer list could not be
  // valid.
  const toml::array &array = ReadArray(node, path, kDriverImageNames.size(), "image names");
  std::vector<std::string> names;
  for (size_t i = 0; i < array.size(); ++i) {
    std::string item_path = IndexPath(path, i);
    std::string name = ReadString(array[i], item_path);
    if (std::find(kDriverImageNames.begin(), kDriverImageNames.end(), name) == kDriverImageNames.end()) {
      std::string known;
      for (std::string_view image : kDriverImageNames) known += (known.empty() ? "" : ", ") + std::string(image);
      Refuse(array[i], item_path, "unknown image \"" + name + "\"; known: " + known);
    }
    // A linear search is enough for a list this short. It has to come before the push_back, which
    // moves `name` away.
    if (std::find(names.begin(), names.end(), name) != names.end())
      Refuse(array[i], item_path, "image \"" + name + "\" listed twice");
    names.push_back(std::move(name));
  }
  return names;
}

// A list of platform protocol names, each one the platform installs and none twice.
std::vector<Guid> ReadPlatformProtocols(const toml::node &node, const std::string &path) {
  // This cap counts kOther protocols too, so it is just a coarse bound; the checks on each item
  // decide what is accepted.
  const toml::array &array = ReadArray(node, path, KnownProtocols().size(), "protocol names");
  std::vector<Guid> guids;
  for (size_t i = 0; i < array.size(); ++i) {
    std::string item_path = IndexPath(path, i);
    std::string name = ReadString(array[i], item_path);
    const KnownProtocol *protocol = FindProtocol(name);
    // The null test must come first. A known kOther protocol is refused as well, because drivers
    // or the setup front end install it and the platform has nothing to hold back.
    if (protocol == nullptr || protocol->source == ProtocolSource::kOther) {
      std::string known;
      for (const KnownProtocol &platform : KnownProtocols()) {
        if (platform.source == ProtocolSource::kOther) continue;
        known += (known.empty() ? "" : ", ") + std::string(platform.name);
      }
      Refuse(array[i], item_path, "\"" + name + "\" is no protocol the platform installs; these are: " + known);
    }
    // Compares GUIDs rather than names, since the GUID is what the plan stores.
    if (std::find(guids.begin(), guids.end(), protocol->guid) != guids.end())
      Refuse(array[i], item_path, "protocol \"" + name + "\" listed twice");
    guids.push_back(protocol->guid);
  }
  return guids;
}

}  // namespace

void ReadSetup(const toml::node &node, SetupConfig &out) {
  TableFields fields(node, "setup", {"main_formset", "enter"});
  fields.ReadBool("main_formset", out.main_formset);
  fields.ReadUnsigned("enter", out.enter, 0, limits::kSetupEntries);
}

void ReadBoot(const toml::node &node, BootConfig &out) {
  TableFields fields(node, "boot", {"order", "dispatch", "ready_to_boot", "unload", "resets", "images"});
  // Read before "unload", which is checked against it. Without this key, out.order keeps what the
  // caller passed in, and "unload" is checked against that.
  if (const toml::node *value = fields.Find("order")) out.order = ReadImageNames(*value, fields.PathOf("order"));
  if (const toml::node *value = fields.Find("dispatch")) {
    std::string mode = ReadString(*value, fields.PathOf("dispatch"));
    if (mode == "dependencies") {
      out.dispatch = DispatchMode::kDependencies;
    } else if (mode == "shell") {
      out.dispatch = DispatchMode::kShell;
    } else {
      Refuse(*value, fields.PathOf("dispatch"), "expected \"dependencies\" or \"shell\", not \"" + mode + "\"");
    }
  }
  fields.ReadUnsigned("ready_to_boot", out.ready_to_boot, 0, limits::kReadyToBootSignals);
  if (const toml::node *value = fields.Find("unload")) {
    std::string path = fields.PathOf("unload");
    out.unload = ReadImageNames(*value, path);
    // Only a loaded image can be unloaded.
    for (size_t i = 0; i < out.unload.size(); ++i) {
      // Element i of the array is the source of out.unload[i], because ReadImageNames adds one
      // name per element or throws. It has also read the node as an array already, so as_array()
      // is not null here. With order A, B and unload B, C, the error points at the second element.
      if (std::find(out.order.begin(), out.order.end(), out.unload[i]) == out.order.end())
        Refuse(*value->as_array()->get(i), IndexPath(path, i),
               "image \"" + out.unload[i] + "\" is not in boot.order");
    }
  }
  fields.ReadUnsigned("resets", out.resets, 0, limits::kResets);
  if (const toml::node *value = fields.Find("images")) {
    std::string kind = ReadString(*value, fields.PathOf("images"));
    // ParseImageKind writes out.images only when it recognises the name.
    if (!ParseImageKind(kind, out.images))
      Refuse(*value, fields.PathOf("images"), "expected \"host\", \"aarch64\" or \"x64\", not \"" + kind + "\"");
  }
}

void ReadProtocols(const toml::node &node, ProtocolPlan &out) {
  TableFields fields(node, "protocols", {"withhold", "after_first_round"});
  if (const toml::node *value = fields.Find("withhold"))
    out.withhold = ReadPlatformProtocols(*value, fields.PathOf("withhold"));
  if (const toml::node *value = fields.Find("after_first_round")) {
    std::string path = fields.PathOf("after_first_round");
    out.after_first_round = ReadPlatformProtocols(*value, path);
    // A protocol that never appears cannot appear late.
    for (size_t i = 0; i < out.after_first_round.size(); ++i) {
      // A protocol in both lists is reported at its entry in after_first_round, whichever key
      // comes first in the file.
      if (std::find(out.withhold.begin(), out.withhold.end(), out.after_first_round[i]) != out.withhold.end())
        Refuse(*value->as_array()->get(i), IndexPath(path, i), "protocol is also in protocols.withhold");
    }
  }
}

// Builds a fresh plan, so the result replaces the board's plan as a whole. Faults in a name are
// reported at the key, faults in a number at the array element.
FailPlan ReadFail(const toml::node &node) {
  const toml::table &table = ReadTable(node, "fail");
  if (table.size() > limits::kFailServices)
    Refuse(table, "fail", "at most " + std::to_string(limits::kFailServices) + " services allowed");
  FailPlan plan;
  for (const auto &[key, value] : table) {
    std::string path = ChildPath("fail", key.str());
    // The same names must work on the command line, where ':' and ',' separate the parts.
    if (!IsFailServiceName(key.str()))
      Refuse(key.source(), path, "a service name is not empty and has no spaces, ':' or ','");
    if (!IsKnownServiceName(key.str())) Refuse(key.source(), path, UnknownServiceText(key.str()));
    const toml::array &array = ReadArray(value, path, limits::kFailCallsPerService, "call numbers");
    std::vector<uint32_t> calls;
    for (size_t i = 0; i < array.size(); ++i) {
      // The range makes the cast lossless and excludes 0, as calls are counted from 1.
      uint32_t call = static_cast<uint32_t>(ReadUnsigned(array[i], IndexPath(path, i), 1, UINT32_MAX));
      // A repeat within a board file's list is refused, whereas ParseFailureRule quietly folds
      // "AllocatePool:1,1" into one call.
      if (std::find(calls.begin(), calls.end(), call) != calls.end())
        Refuse(array[i], IndexPath(path, i), "call " + std::to_string(call) + " listed twice");
      calls.push_back(call);
    }
    // TOML keys are unique within a table, so the entry is new and the merge serves to sort it:
    // [3, 1] is stored as 1, 3.
    MergeFailCalls(plan[std::string(key.str())], calls);
  }
  return plan;
}

}  // namespace boardsim::board_file
