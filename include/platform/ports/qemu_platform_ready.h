// Installed by the QEMU platform driver once the platform window is filled and the platform's
// protocols are in place. The QEMU board ports' images wait for it at dispatch, as the real
// board's drivers rely on earlier firmware having filled the platform information block. The
// images of the real board never name it.
#pragma once

#include <uefi/base.h>

#define QEMU_PLATFORM_READY_PROTOCOL_GUID \
  {0x6a1f3b2e, 0x8c4d, 0x4e7a, {0x9b, 0x21, 0x5f, 0x3c, 0x7e, 0x10, 0xa4, 0xd2}}
