// The SATA page's device-path walk over a path whose nodes come from the input. The path is
// framed as the platform frames the paths it installs on a disk handle: every node lies inside
// the path's buffer (a length that reaches past the input is cut to what remains, and trailing
// bytes too few for a node header are dropped) and an end-of-path node closes it. A length too
// small for a node header is left as it is: the walk has to stop there on its own.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include <uefi/device_path_nodes.h>

#include "sata_port_page.h"

namespace {

constexpr size_t kHeaderBytes = sizeof(EFI_DEVICE_PATH_PROTOCOL);

// Bytes of the input the path keeps; cuts over-long node lengths in place.
size_t FrameNodes(uint8_t *nodes, size_t size) {
  size_t at = 0;
  while (size - at >= kHeaderBytes) {
    size_t length = size_t(nodes[at + 2]) | size_t(nodes[at + 3]) << 8;
    if (length < kHeaderBytes) return size;  // a malformed node: the rest stays behind it
    if (length > size - at) {
      length = size - at;
      nodes[at + 2] = uint8_t(length);
      nodes[at + 3] = uint8_t(length >> 8);
    }
    at += length;
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFF) return 0;
  std::unique_ptr<uint8_t[]> input(new uint8_t[size + 1]);
  if (size != 0) memcpy(input.get(), data, size);
  size_t kept = FrameNodes(input.get(), size);

  // Exactly the framed path and its end node, so any read past the end is caught.
  size_t total = kept + kHeaderBytes;
  std::unique_ptr<uint8_t[]> path(new uint8_t[total]);
  if (kept != 0) memcpy(path.get(), input.get(), kept);
  const uint8_t end[kHeaderBytes] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, kHeaderBytes, 0};
  memcpy(path.get() + kept, end, sizeof(end));

  volatile BOOLEAN accepted = IsSataDevicePath(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.get()));
  (void)accepted;
  return 0;
}
