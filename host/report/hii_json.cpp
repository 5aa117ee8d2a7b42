/*
 * Turns a HII snapshot into JSON, one entry per package list, in which each language maps string
 * ids, written as decimal keys, to UTF-8 text.
 */
#include "hii_json.h"

#include "../core/efi_guid.h"
#include "../hii/presentation/page_text.h"

namespace boardsim {

nlohmann::ordered_json HiiJson(const HiiSnapshot &snapshot) {
  using json = nlohmann::ordered_json;
  json lists = json::array();
  for (const hii::PackageList &list : snapshot.lists) {
    json languages = json::object();
    for (const auto &package : list.packages) {
      // Packages without strings are skipped, so a list that has none still appears, with an empty
      // object.
      if (!package.strings) continue;
      json strings = json::object();
      for (const auto &[id, entry] : package.strings->strings) strings[std::to_string(id)] = hii::Utf8(entry.text);
      languages[package.strings->PrimaryLanguage()] = strings;
    }
    lists.push_back({{"guid", GuidText(list.guid)}, {"strings", languages}});
  }
  return lists;
}

}  // namespace boardsim
