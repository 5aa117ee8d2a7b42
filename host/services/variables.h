// UEFI variables with attributes. Non-volatile variables survive a reset, volatile ones do not.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <uefi/system_table.h>

namespace boardsim {

struct Variable {
  std::u16string name;
  EFI_GUID guid;
  uint32_t attributes = 0;
  std::vector<uint8_t> data;
};

class VariableStore {
 public:
  static constexpr size_t kMaxVariableSize = 0x10000;  // name and data together

  EFI_STATUS Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *dataSize, void *data) const;
  EFI_STATUS GetNextName(UINTN *nameSize, CHAR16 *name, EFI_GUID *guid) const;
  EFI_STATUS Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN dataSize, const void *data);

  void Put(Variable variable);  // as the platform stores it before boot
  void Reset();                 // a platform reset: volatile variables are gone
  // In the order they were first created.
  const std::vector<Variable> &all() const { return variables_; }

 private:
  const Variable *Find(const std::u16string &name, const EFI_GUID &guid) const;
  std::vector<Variable> variables_;
};

std::u16string FromChar16(const CHAR16 *text);

}  // namespace boardsim
