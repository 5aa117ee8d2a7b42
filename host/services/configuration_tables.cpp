/*
 * Keeps the installed tables packed at the front of the slot array and republishes count and
 * pointer after each addition or removal, so the two stay in step.
 */
#include "configuration_tables.h"

#include <algorithm>

namespace boardsim {

bool ConfigurationTables::Add(const EFI_CONFIGURATION_TABLE &table) {
  if (count_ == kMost) return false;
  slots_[count_++] = table;
  Publish();
  return true;
}

void ConfigurationTables::Remove(EFI_CONFIGURATION_TABLE *table) {
  std::copy(table + 1, end(), table);
  slots_[--count_] = {};
  Publish();
}

void ConfigurationTables::Publish() {
  systemTable_.NumberOfTableEntries = count_;
  systemTable_.ConfigurationTable = count_ == 0 ? nullptr : slots_;
}

}  // namespace boardsim
