// Device path nodes of the kinds this platform builds or reads: the ACPI root bridge, PCI,
// and the messaging nodes of disk controllers.
#pragma once

#include "protocols/device_path.h"

#define ACPI_DP 0x01
#define PNP_EISA_ID_CONST 0x41D0
#define EISA_PNP_ID(PnpId) ((UINT32)(((PnpId) << 16) | PNP_EISA_ID_CONST))

#define MSG_ATAPI_DP 0x01
#define MSG_SCSI_DP 0x02
#define MSG_USB_DP 0x05
#define MSG_NVME_NAMESPACE_DP 0x17

#pragma pack(push, 1)
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
} ACPI_HID_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  UINT8 Device;
} PCI_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;
  UINT8 SlaveMaster;
  UINT16 Lun;
} ATAPI_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 Pun;
  UINT16 Lun;
} SCSI_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
} USB_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  UINT16 PortMultiplierPortNumber;  // 0xFFFF: the disk hangs directly off the port
  UINT16 Lun;
} SATA_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  UINT64 NamespaceUuid;
} NVME_NAMESPACE_DEVICE_PATH;
#pragma pack(pop)

static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12);
static_assert(sizeof(PCI_DEVICE_PATH) == 6);
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8);
static_assert(sizeof(SCSI_DEVICE_PATH) == 8);
static_assert(sizeof(USB_DEVICE_PATH) == 6);
static_assert(sizeof(SATA_DEVICE_PATH) == 10);
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16);
