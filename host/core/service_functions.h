// The functions of the emulator a driver may call: every member of the service tables and of
// the protocol interfaces the platform hands out, recorded when the table is filled. A shipped
// image on the CPU emulator that calls anything else of the emulator faults.
#pragma once

#include <cstddef>
#include <cstdint>

namespace boardsim {

// Records every word of TABLE (BYTES long) as a function a driver may call. Header words and
// other data are recorded too; they are never addresses of the emulator's code.
void RecordServiceTable(const void *table, size_t bytes);
template <typename T> void RecordServiceTable(const T &table) { RecordServiceTable(&table, sizeof(T)); }

bool IsServiceFunction(uint64_t address);

}  // namespace boardsim
