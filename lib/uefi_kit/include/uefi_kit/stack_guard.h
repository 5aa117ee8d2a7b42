// Stack protection. Every function with an array or an address-taken local keeps a copy of the
// guard value in its frame and checks it on return; a mismatch reports the damaged function
// and halts for good.
//
// The compiler names the guard and its check after the target's conventions: ELF targets (host
// images) read __stack_chk_guard and call __stack_chk_fail on a mismatch; the Windows targets
// real images are built for read __security_cookie and hand the frame's copy to
// __security_check_cookie on every return.
#pragma once

#include <uefi/base.h>

#if defined(_WIN32)
#define STACK_GUARD_VALUE __security_cookie
extern "C" VOID __security_check_cookie(UINTN Cookie);
#else
#define STACK_GUARD_VALUE __stack_chk_guard
extern "C" [[noreturn]] VOID __stack_chk_fail(VOID);
#endif
extern "C" UINTN STACK_GUARD_VALUE;

// Picks the guard value for this boot. Runs first in the image entry, which therefore must
// not be protected itself.
VOID InitializeStackGuard(VOID);
#define STACK_GUARD_SETUP __attribute__((no_stack_protector, noinline))
