/*
 * Holds a fixed table of PCD entries that the constructor fills once, so pointers from the two
 * Find methods stay valid as long as the database does. Get and Set look entries up by token and
 * report unknown ones through the misuse callback. Changing a value through a found pointer
 * bypasses the width check in Set.
 */
#include "pcd_database.h"

#include <platform/board_port.h>

namespace boardsim {

PcdDatabase::PcdDatabase(Misuse misuse) : misuse_(std::move(misuse)) {
  entries_ = {
      {PCD_TOKEN_PcdDhcp6DuidType, "PcdDhcp6DuidType", 2, 0},
      {PCD_TOKEN_PcdDhcpRetryCount, "PcdDhcpRetryCount", 1, 0},
      {PCD_TOKEN_PcdOemBootFlag, "PcdOemBootFlag", 0, 0},
      {PCD_TOKEN_PcdFirstLoginWarningEnable, "PcdFirstLoginWarningEnable", 0, 1},
  };
}

PcdEntry *PcdDatabase::Find(UINTN token) {
  for (auto &entry : entries_) {
    if (entry.token == token) return &entry;
  }
  return nullptr;
}

PcdEntry *PcdDatabase::FindByName(const std::string &name) {
  for (auto &entry : entries_) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

static std::string WidthName(unsigned width) { return width == 0 ? "boolean" : std::to_string(width * 8) + "-bit"; }

uint64_t PcdDatabase::Get(UINTN token, unsigned width) {
  PcdEntry *entry = Find(token);
  if (entry == nullptr) {
    misuse_("read of unknown PCD token " + std::to_string(token));
    return 0;
  }
  if (entry->width != width) {
    misuse_(std::string(entry->name) + " is " + WidthName(entry->width) + ", read as " + WidthName(width));
  }
  // After a width report the stored value is still returned, whole and unconverted.
  return entry->value;
}

EFI_STATUS PcdDatabase::Set(UINTN token, unsigned width, uint64_t value) {
  PcdEntry *entry = Find(token);
  if (entry == nullptr) {
    misuse_("write of unknown PCD token " + std::to_string(token));
    return EFI_NOT_FOUND;
  }
  if (entry->width != width) return EFI_INVALID_PARAMETER;
  // Booleans are kept as 0 or 1, so writing 5 to one stores 1.
  entry->value = width == 0 ? (value != 0) : value;
  return EFI_SUCCESS;
}

}  // namespace boardsim
