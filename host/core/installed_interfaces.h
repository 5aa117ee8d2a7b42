// Interfaces left installed in the handle database after what they point to has gone.
#pragma once

namespace boardsim {

class Machine;

// Reports, once each, every protocol interface (device paths included) still installed that
// points into a freed pool block or into an image no longer in memory: firmware that finds it
// through the handle database would read freed memory or call code that is gone. Runs at every
// unload and at the end of a boot.
void CheckInstalledInterfaces(Machine &machine);

}  // namespace boardsim
