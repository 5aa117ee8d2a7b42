// A listing of a firmware image for people and for programs: what ReadImage (flash_image.h)
// read, its volumes (those of the image, and those found inside its sections, the DXE volume of
// the compressed section among them), their files with types by name, and each file's
// sections, nested as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace firmware_volume {

// Appends to LISTING one line per volume and per file (GUID, type, size, offset, UI name), each
// file followed by a line of its type's name and its sections. Returns false, with ERROR set,
// when ReadImage refuses the image; LISTING then holds what was read before, the damage marked
// where it was met.
bool ListImage(std::span<const uint8_t> image, std::string &listing, std::string &error);

// The same listing as one JSON document (an object with "volumes", and "damage" when the image
// is damaged), written to JSON whether or not the image is whole.
bool ListImageJson(std::span<const uint8_t> image, std::string &json, std::string &error);

}  // namespace firmware_volume
