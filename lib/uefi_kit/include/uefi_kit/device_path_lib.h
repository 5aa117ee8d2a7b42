// Reading device path nodes: their kind, their length and the node after them.
#pragma once

#include <uefi/protocols/device_path.h>

UINT8 EFIAPI DevicePathType(CONST VOID *Node);
UINT8 EFIAPI DevicePathSubType(CONST VOID *Node);
// The node's length in bytes, header included, as the node states it.
UINTN EFIAPI DevicePathNodeLength(CONST VOID *Node);
// The node that starts right after Node, by Node's stated length.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI NextDevicePathNode(CONST VOID *Node);
// TRUE for the end-of-entire-device-path node (0x7F, 0xFF).
BOOLEAN EFIAPI IsDevicePathEnd(CONST VOID *Node);
// TRUE for a node shorter than its own header. Such a node cannot be stepped over: a walk that
// meets one must stop there, as at the end of the path.
BOOLEAN EFIAPI IsDevicePathNodeMalformed(CONST VOID *Node);
