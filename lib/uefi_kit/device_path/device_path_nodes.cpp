/*
 * Reads the header fields of device path nodes and steps from one node to the next. A walk needs
 * IsDevicePathNodeMalformed before each step, since a node of length 0 would make
 * NextDevicePathNode return the same node again.
 */
#include <uefi_kit/device_path_lib.h>

UINT8 EFIAPI DevicePathType(CONST VOID *Node) { return ((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->Type; }

UINT8 EFIAPI DevicePathSubType(CONST VOID *Node) { return ((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->SubType; }

UINTN EFIAPI DevicePathNodeLength(CONST VOID *Node) {
  CONST EFI_DEVICE_PATH_PROTOCOL *Header = (CONST EFI_DEVICE_PATH_PROTOCOL *)Node;
  // The length is little-endian and counts the header too: bytes 0x04, 0x01 give 0x0104, or 260.
  return (UINTN)Header->Length[0] | ((UINTN)Header->Length[1] << 8);
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI NextDevicePathNode(CONST VOID *Node) {
  return (EFI_DEVICE_PATH_PROTOCOL *)((CONST UINT8 *)Node + DevicePathNodeLength(Node));
}

// An end node that closes only one instance of a path does not count.
BOOLEAN EFIAPI IsDevicePathEnd(CONST VOID *Node) {
  return (DevicePathType(Node) == END_DEVICE_PATH_TYPE &&
          DevicePathSubType(Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE)
             ? TRUE
             : FALSE;
}

BOOLEAN EFIAPI IsDevicePathNodeMalformed(CONST VOID *Node) {
  return DevicePathNodeLength(Node) < sizeof(EFI_DEVICE_PATH_PROTOCOL) ? TRUE : FALSE;
}
