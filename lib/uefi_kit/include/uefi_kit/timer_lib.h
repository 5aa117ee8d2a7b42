// The platform timer library's start-up check of the architectural timer.
#pragma once

#include <uefi/base.h>

RETURN_STATUS EFIAPI TimerConstructor(VOID);
