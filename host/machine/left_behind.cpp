/*
 * Sweeps the handle database, then the event list, and compares the addresses firmware left there
 * with the machine's freed pool blocks and its gone images. A finding marks the record it came
 * from, so later sweeps pass over it. The fault is charged to whoever freed the block, or to the
 * image that left.
 */
#include "left_behind.h"

#include "../core/efi_guid.h"
#include "machine.h"

namespace boardsim {
namespace {

// The gone image holding `address`, -1 when it belongs to none or to one still in memory.
int16_t GoneImageAt(const Machine &machine, const void *address) {
  // A later image may lie where a gone one was, so a loaded match ends the search with -1 at
  // whatever index it stands. If only gone images match, the first in load order is named.
  int16_t gone = -1;
  for (size_t i = 0; i < machine.images.size(); i++) {
    const LoadedImage &image = machine.images[i];
    if (!image.code->Contains(address)) continue;
    if (image.loaded) return -1;
    if (gone < 0) gone = int16_t(i);
  }
  return gone;
}

std::string Where(const HandleRecord &handle, const ProtocolEntry &protocol) {
  return "protocol " + GuidText(protocol.guid) + " installed on handle #" + std::to_string(handle.id);
}

void CheckInstalledInterfaces(Machine &machine) {
  for (const auto &handle : machine.handles.handles()) {
    if (!handle->live) continue;
    for (ProtocolEntry &protocol : handle->protocols) {
      if (protocol.interface == nullptr || protocol.staleReported) continue;
      const PoolBlock *block = machine.pool.Holding(protocol.interface);
      if (block != nullptr && !block->live) {
        protocol.staleReported = true;
        machine.AddFault("installed-interface-in-freed-memory", block->freedBy,
                         Where(*handle, protocol) + " points into pool block #" + std::to_string(block->id) + " of " +
                             std::to_string(block->size) + " bytes, which was freed");
        // The freed block settles this interface; without this step it could be reported a second
        // time as part of an image.
        continue;
      }
      int16_t image = GoneImageAt(machine, protocol.interface);
      if (image >= 0) {
        protocol.staleReported = true;
        machine.AddFault("installed-interface-in-freed-memory", image,
                         Where(*handle, protocol) + " points into " + machine.ImageName(image) +
                             ", which is no longer in memory");
      }
    }
  }
}

void CheckOpenEvents(Machine &machine) {
  for (const auto &event : machine.events.all()) {
    // An event that is closed or has no notify function can no longer lead a call into a gone
    // image.
    if (event->closed || event->notify == nullptr || event->goneReported) continue;
    int16_t image = GoneImageAt(machine, reinterpret_cast<const void *>(event->notify));
    if (image < 0) continue;
    event->goneReported = true;
    machine.AddFault("event-left-behind", image,
                     "an event whose notify function lies in " + machine.ImageName(image) +
                         " is still open after the image left memory");
  }
}

}  // namespace

void CheckLeftBehind(Machine &machine) {
  CheckInstalledInterfaces(machine);
  CheckOpenEvents(machine);
}

}  // namespace boardsim
