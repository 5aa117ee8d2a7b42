/*
 * Formats GUIDs and numbers with snprintf into stack buffers that exceed the longest possible
 * result.
 */
#include "text.h"

#include <cstdio>

namespace firmware_volume {

std::string GuidText(const GuidBytes &guid) {
  const uint8_t *b = guid.bytes;
  char text[40];
  // The first three GUID fields are stored little-endian, so their bytes print in reverse; the
  // last eight keep memory order.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::string HexText(size_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", value);
  return text;
}

}  // namespace firmware_volume
