/*
 * Copies, moves and clears memory only after checking the destination's capacity. Copy and move
 * share one set of checks and differ on overlap: the copy refuses it, while the move relies on
 * CopyMem to handle it. The order of the checks matters, because a refusal may zero-fill DestMax
 * bytes and so needs a capacity and a pointer that have already passed.
 */
#include <platform_support/bounded_memory.h>
#include <uefi_kit/base_memory_lib.h>

#include "areas_overlap.h"

static BOOLEAN IsBadCapacity(UINTN DestMax) { return DestMax == 0 || DestMax > BOUNDED_MEMORY_MAX_SIZE; }

// The checks copy and move share; RETURN_SUCCESS means the copy may go ahead.
static RETURN_STATUS CheckCopy(VOID *Dest, UINTN DestMax, const VOID *Src, UINTN Count) {
  if (IsBadCapacity(DestMax)) {
    return RETURN_BAD_BUFFER_SIZE;
  }
  if (Dest == NULL || Src == NULL) {
    if (Dest != NULL) {
      ZeroMem(Dest, DestMax);
    }
    return RETURN_INVALID_PARAMETER;
  }
  // With DestMax 16, a Count of 17 clears all 16 bytes and copies nothing, while 16 still fits.
  if (DestMax < Count) {
    ZeroMem(Dest, DestMax);
    return RETURN_BUFFER_TOO_SMALL;
  }
  return RETURN_SUCCESS;
}

RETURN_STATUS EFIAPI MemCpyS(VOID *Dest, UINTN DestMax, const VOID *Src, UINTN Count) {
  RETURN_STATUS Status = CheckCopy(Dest, DestMax, Src, Count);
  // BoundedAreasOverlap is FALSE for equal starts, so a copy onto itself ends here as a success
  // with the data untouched.
  if (RETURN_ERROR(Status) || Dest == Src) {
    return Status;
  }
  if (BoundedAreasOverlap((UINTN)Dest, (UINTN)Src, Count)) {
    ZeroMem(Dest, DestMax);
    return RETURN_ACCESS_DENIED;
  }
  if (Count != 0) {
    CopyMem(Dest, Src, Count);
  }
  return RETURN_SUCCESS;
}

RETURN_STATUS EFIAPI MemMoveS(VOID *Dest, UINTN DestMax, const VOID *Src, UINTN Count) {
  RETURN_STATUS Status = CheckCopy(Dest, DestMax, Src, Count);
  if (!RETURN_ERROR(Status) && Dest != Src && Count != 0) {
    CopyMem(Dest, Src, Count);
  }
  return Status;
}

RETURN_STATUS EFIAPI MemZeroS(VOID *Dest, UINTN DestMax, UINTN Count) {
  if (IsBadCapacity(DestMax)) {
    return RETURN_BAD_BUFFER_SIZE;
  }
  if (Dest == NULL) {
    return RETURN_INVALID_PARAMETER;
  }
  if (DestMax < Count) {
    ZeroMem(Dest, DestMax);
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (Count != 0) {
    ZeroMem(Dest, Count);
  }
  return RETURN_SUCCESS;
}
