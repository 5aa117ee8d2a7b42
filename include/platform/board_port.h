// Fixed facts of the board the drivers run on: where its hardware sits in the physical address
// map and which token numbers its PCD database gives our settings. One header per board port,
// chosen at compile time; without a choice it is the real board, which the emulator models.
//   BOARD_PORT_QEMU_X64      QEMU q35 with OVMF
//   BOARD_PORT_QEMU_AARCH64  QEMU virt with AAVMF
#pragma once

#if defined(BOARD_PORT_QEMU_X64)
#include <platform/ports/qemu_x64.h>
#elif defined(BOARD_PORT_QEMU_AARCH64)
#include <platform/ports/qemu_aarch64.h>
#else
#include <platform/ports/real_board.h>
#endif
