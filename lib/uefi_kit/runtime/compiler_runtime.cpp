// The C functions a compiler may call on its own in freestanding code (struct copies, array
// initialisation, large assignments). Each image carries one copy; nothing else in the image
// calls them by name.
//
// Written as plain byte loops. The loops must not be recognised as "a memset/memcpy idiom" and
// compiled back into a call to the very function being defined: GCC does that unless loop
// distribution into library calls is switched off for these functions; clang does not do it
// under -fno-builtin / -ffreestanding, with which all firmware code is built.
#include <uefi/base.h>

#if defined(__GNUC__) && !defined(__clang__)
#define NO_LIBRARY_IDIOMS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define NO_LIBRARY_IDIOMS
#endif

extern "C" {

NO_LIBRARY_IDIOMS void *memcpy(void *Destination, const void *Source, size_t Count) {
  UINT8 *To = (UINT8 *)Destination;
  const UINT8 *From = (const UINT8 *)Source;
  for (size_t Index = 0; Index < Count; Index++) {
    To[Index] = From[Index];
  }
  return Destination;
}

NO_LIBRARY_IDIOMS void *memmove(void *Destination, const void *Source, size_t Count) {
  UINT8 *To = (UINT8 *)Destination;
  const UINT8 *From = (const UINT8 *)Source;
  if ((UINTN)To > (UINTN)From && (UINTN)To - (UINTN)From < Count) {
    // The destination starts inside the source: copy from the end.
    while (Count > 0) {
      Count--;
      To[Count] = From[Count];
    }
  } else {
    for (size_t Index = 0; Index < Count; Index++) {
      To[Index] = From[Index];
    }
  }
  return Destination;
}

NO_LIBRARY_IDIOMS void *memset(void *Destination, int Value, size_t Count) {
  UINT8 *To = (UINT8 *)Destination;
  for (size_t Index = 0; Index < Count; Index++) {
    To[Index] = (UINT8)Value;
  }
  return Destination;
}

NO_LIBRARY_IDIOMS int memcmp(const void *First, const void *Second, size_t Count) {
  const UINT8 *A = (const UINT8 *)First;
  const UINT8 *B = (const UINT8 *)Second;
  for (size_t Index = 0; Index < Count; Index++) {
    if (A[Index] != B[Index]) {
      return (int)A[Index] - (int)B[Index];
    }
  }
  return 0;
}

}  // extern "C"
