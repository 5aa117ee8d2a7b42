// The system table's configuration tables, kept in guest memory where a driver reads them. The
// count is the emulator's own: whatever a driver writes into the system table, the emulator
// reads no further than the tables it installed.
#pragma once

#include <cstddef>

#include <uefi/system_table.h>

namespace boardsim {

class ConfigurationTables {
 public:
  // More than firmware ever installs; InstallConfigurationTable refuses past it.
  static constexpr size_t kMost = 64;

  ConfigurationTables(EFI_CONFIGURATION_TABLE *slots, EFI_SYSTEM_TABLE &systemTable)
      : slots_(slots), systemTable_(systemTable) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  EFI_CONFIGURATION_TABLE &operator[](size_t index) { return slots_[index]; }
  EFI_CONFIGURATION_TABLE *begin() { return slots_; }
  EFI_CONFIGURATION_TABLE *end() { return slots_ + count_; }

  // False when there is no room.
  bool Add(const EFI_CONFIGURATION_TABLE &table);
  void Remove(EFI_CONFIGURATION_TABLE *table);

 private:
  void Publish();

  EFI_CONFIGURATION_TABLE *slots_;
  EFI_SYSTEM_TABLE &systemTable_;
  size_t count_ = 0;
};

}  // namespace boardsim
