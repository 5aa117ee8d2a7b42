#include <uefi/device_path_nodes.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/device_path_lib.h>

#include "sata_port_page.h"

// Only the current node's type and the following node's sub-type are compared; no field of
// either node is read, so the following node's length does not matter when it decides. A node
// too short to hold its own header ends the walk like the end node when the walk would have to
// step over it, since that would loop or leave the path.
BOOLEAN IsSataDevicePath(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath;
       !IsDevicePathEnd(Node) && !IsDevicePathNodeMalformed(Node);) {
    CONST EFI_DEVICE_PATH_PROTOCOL *Next = NextDevicePathNode(Node);
    DEBUG((DEBUG_ERROR, "[%a][%d]DevicePathType:0x%x\n", __func__, __LINE__, DevicePathType(Node)));
    DEBUG((DEBUG_ERROR, "[%a][%d]DevicePathSubType:0x%x\n", __func__, __LINE__, DevicePathSubType(Next)));
    if (DevicePathType(Node) == HARDWARE_DEVICE_PATH && DevicePathSubType(Next) == MSG_SATA_DP) {
      return TRUE;
    }
    Node = Next;
  }
  return FALSE;
}
