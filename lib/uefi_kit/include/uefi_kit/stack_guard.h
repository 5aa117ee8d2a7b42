// Stack protection. Every function with an array or an address-taken local checks a copy of
// __stack_chk_guard on return; a mismatch reports the damaged function and halts for good.
#pragma once

#include <uefi/base.h>

extern "C" UINTN __stack_chk_guard;
extern "C" [[noreturn]] VOID __stack_chk_fail(VOID);

// Picks the guard value for this boot. Runs first in the image entry, which therefore must
// not be protected itself.
VOID InitializeStackGuard(VOID);
#define STACK_GUARD_SETUP __attribute__((no_stack_protector, noinline))
