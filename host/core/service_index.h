// Service names as small numbers: counting a call and finding its rules is then an index into
// a table, not a string compared or hashed on every call.
#pragma once

#include <cstdint>
#include <string_view>

namespace boardsim {

// The number of the service with this name: the same number for the same name, in the order
// names were first asked for, from 0. Safe to call from any thread.
uint32_t ServiceIndex(std::string_view name);

}  // namespace boardsim
