// The size of a device path as firmware hands it to the handle database.
#pragma once

#include <cstddef>

namespace boardsim {

// Bytes from the first node up to and including the end-of-entire-path node; 0 when a node
// is shorter than its header before the end is reached (the path cannot be walked).
size_t DevicePathSize(const void *path);

}  // namespace boardsim
