// Whether two areas of Count bytes, at Dest and at Src, share a byte. Computed from the
// distance between the two starts, so that an area reaching the top of the address space
// does not wrap its end round to a small address and hide the overlap.
#pragma once

#include <uefi/base.h>

static inline BOOLEAN BoundedAreasOverlap(UINTN Dest, UINTN Src, UINTN Count) {
  return (Dest > Src && Dest - Src < Count) || (Dest < Src && Src - Dest < Count);
}
