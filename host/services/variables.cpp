/*
 * Keeps UEFI variables in one vector in creation order, matched by name and GUID with a linear
 * search. Reads use UEFI's two-call pattern: a buffer that is too small gets the needed size back,
 * and the caller asks again. Set checks arguments and attributes before it looks for the variable,
 * then deletes, replaces, appends or creates. Put skips those checks, and Reset drops what is
 * volatile.
 */
#include "variables.h"

#include <algorithm>
#include <cstring>

#include "../core/efi_guid.h"

namespace boardsim {

std::u16string FromChar16(const CHAR16 *text) {
  std::u16string result;
  // Names are bounded by the variable size limit; a longer one is cut and then refused.
  for (size_t i = 0; text[i] != 0 && i <= VariableStore::kMaxVariableSize; i++) result.push_back(text[i]);
  return result;
}

// The pointer leads into the vector, so the next Set, Put or Reset may move or remove what it
// names. GetNextName also computes the position from it.
const Variable *VariableStore::Find(const std::u16string &name, const EFI_GUID &guid) const {
  for (const auto &variable : variables_) {
    if (variable.name == name && SameGuid(variable.guid, guid)) return &variable;
  }
  return nullptr;
}

EFI_STATUS VariableStore::Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *dataSize,
                              void *data) const {
  if (name == nullptr || guid == nullptr || dataSize == nullptr) return EFI_INVALID_PARAMETER;
  if (name[0] == 0) return EFI_NOT_FOUND;
  const Variable *variable = Find(FromChar16(name), *guid);
  if (variable == nullptr) return EFI_NOT_FOUND;
  // The attributes come back with EFI_BUFFER_TOO_SMALL too, as UEFI asks since 2.8.
  if (attributes != nullptr) *attributes = variable->attributes;
  if (*dataSize < variable->data.size()) {
    *dataSize = variable->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  // This check follows the size check so that a caller can ask for the size without a buffer:
  // *dataSize 0 and null data on a 4-byte variable give EFI_BUFFER_TOO_SMALL and 4.
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(data, variable->data.data(), variable->data.size());
  *dataSize = variable->data.size();
  return EFI_SUCCESS;
}

// An empty name starts the walk; otherwise name and guid are the ones last returned, and the entry
// after them is next. If that variable was deleted in between, the walk stops with
// EFI_INVALID_PARAMETER.
EFI_STATUS VariableStore::GetNextName(UINTN *nameSize, CHAR16 *name, EFI_GUID *guid) const {
  if (nameSize == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
  size_t next = 0;
  if (name[0] != 0) {
    const Variable *current = Find(FromChar16(name), *guid);
    if (current == nullptr) return EFI_INVALID_PARAMETER;
    next = size_t(current - variables_.data()) + 1;
  }
  if (next >= variables_.size()) return EFI_NOT_FOUND;
  const Variable &variable = variables_[next];
  size_t needed = (variable.name.size() + 1) * sizeof(CHAR16);
  // Name and guid stay untouched here, so the caller can retry the same step with a larger buffer.
  // A name of four characters needs (4 + 1) * 2 = 10 bytes.
  if (*nameSize < needed) {
    *nameSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(name, variable.name.c_str(), needed);
  *guid = variable.guid;
  *nameSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN dataSize,
                              const void *data) {
  if (name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
  if (dataSize != 0 && data == nullptr) return EFI_INVALID_PARAMETER;
  const uint32_t supported = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                             EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_APPEND_WRITE;
  if ((attributes & ~supported) != 0) return EFI_UNSUPPORTED;
  // Runtime or non-volatile without boot-services access is not a valid combination; the DXE
  // core refuses it before it considers a delete.
  if ((attributes & (EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_NON_VOLATILE)) &&
      !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS)) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string key = FromChar16(name);
  if ((key.size() + 1) * 2 + dataSize > kMaxVariableSize) return EFI_INVALID_PARAMETER;
  auto it = std::find_if(variables_.begin(), variables_.end(),
                         [&](const Variable &v) { return v.name == key && SameGuid(v.guid, *guid); });
  bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  uint32_t stored = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);

  // After the checks above, having neither access bit here means attributes is 0. An append of no
  // bytes is not a delete.
  if (!append && (dataSize == 0 || (attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0)) {
    if (it == variables_.end()) return EFI_NOT_FOUND;
    // A delete names no attributes or the stored ones.
    if (stored != 0 && stored != it->attributes) return EFI_INVALID_PARAMETER;
    variables_.erase(it);
    return EFI_SUCCESS;
  }
  if (it != variables_.end()) {
    // Set cannot change the attributes of an existing variable; it must be deleted first. The
    // append bit is already masked out of stored, so it causes no mismatch.
    if (it->attributes != stored) return EFI_INVALID_PARAMETER;
    if (append) {
      it->data.insert(it->data.end(), bytes, bytes + dataSize);
    } else {
      it->data.assign(bytes, bytes + dataSize);
    }
    return EFI_SUCCESS;
  }
  if (dataSize == 0) return EFI_SUCCESS;  // appending nothing to nothing
  variables_.push_back({key, *guid, stored, std::vector<uint8_t>(bytes, bytes + dataSize)});
  return EFI_SUCCESS;
}

// Replaces the whole entry, attributes included, in its old place, so the order GetNextName walks
// does not change.
void VariableStore::Put(Variable variable) {
  auto it = std::find_if(variables_.begin(), variables_.end(),
                         [&](const Variable &v) { return v.name == variable.name && SameGuid(v.guid, variable.guid); });
  if (it != variables_.end()) {
    *it = std::move(variable);
  } else {
    variables_.push_back(std::move(variable));
  }
}

void VariableStore::Reset() {
  std::erase_if(variables_, [](const Variable &v) { return (v.attributes & EFI_VARIABLE_NON_VOLATILE) == 0; });
}

}  // namespace boardsim
