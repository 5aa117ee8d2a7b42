// A listing of a firmware image for people: its volumes and files, and the DXE volume inside the
// compressed section.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace firmware_volume {

// Appends to LISTING one line per volume and per file (GUID, type, size, offset, UI name). Returns
// false, with ERROR set, when the image is damaged or holds no compressed DXE volume; LISTING then
// holds what was read before.
bool ListImage(std::span<const uint8_t> image, std::string &listing, std::string &error);

}  // namespace firmware_volume
