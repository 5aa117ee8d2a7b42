// What firmware leaves behind pointing into memory that has gone: interfaces still installed
// in the handle database, events still open whose notify function lies in a gone image.
#pragma once

namespace boardsim {

class Machine;

// Reports, once each, every protocol interface (device paths included) still installed that
// points into a freed pool block or into an image no longer in memory, and every open event
// whose notify function belongs to such an image (its protocol registrations go with it):
// firmware that finds them would read freed memory or call code that is gone. Runs after
// every unload or failed entry point and at the end of a boot.
void CheckLeftBehind(Machine &machine);

}  // namespace boardsim
