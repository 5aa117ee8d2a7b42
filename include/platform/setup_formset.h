// The platform setup's own interfaces: the main-formset protocol with its two lists, and the
// setup-formset trigger, a marker protocol the setup front end installs when setup is entered.
#pragma once

#include <uefi/list_entry.h>
#include <uefi/protocols/device_path.h>
#include <uefi/protocols/hii_config_access.h>

#define MAIN_FORMSET_PROTOCOL_GUID \
  { 0xe37b667e, 0x0bd0, 0x45b8, { 0xab, 0xf5, 0x7a, 0x8b, 0xc4, 0x7c, 0x8f, 0x8f } }
#define SETUP_FORMSET_TRIGGER_PROTOCOL_GUID \
  { 0x71202eee, 0x5f53, 0x40d9, { 0xab, 0x3d, 0x9e, 0x0c, 0x26, 0xd9, 0x66, 0x57 } }
// Class of the formsets the setup front end shows among its own pages.
#define SETUP_FORMSET_CLASS_GUID \
  { 0xe14f04fa, 0x8706, 0x4353, { 0x92, 0xf2, 0x9c, 0x24, 0x24, 0x74, 0x6f, 0x9f } }

#define MAIN_FORMSET_ENTRY_SIGNATURE SIGNATURE_32('B', 'F', 'L', 'T')
#define MAIN_FORMSET_SECOND_ENTRY_SIGNATURE SIGNATURE_32('B', 'S', 'I', 'M')

// One formset of the platform setup, chained into the formset list.
typedef struct {
  UINTN Signature;
  LIST_ENTRY Link;
  EFI_HANDLE DriverHandle;                // carries DevicePath and ConfigAccess; NULL if none
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;   // pool memory; NULL if none
  EFI_HII_HANDLE HiiHandle;               // NULL if none
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
} MAIN_FORMSET_ENTRY;

// An entry of the second list; the platform setup keeps more in it than this.
typedef struct {
  UINTN Signature;
  LIST_ENTRY Link;
} MAIN_FORMSET_SECOND_ENTRY;

typedef struct {
  VOID *Reserved;
  LIST_ENTRY FormsetList;  // MAIN_FORMSET_ENTRY records
  LIST_ENTRY SecondList;   // MAIN_FORMSET_SECOND_ENTRY records
} MAIN_FORMSET_PROTOCOL;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFull
static_assert(offsetof(MAIN_FORMSET_ENTRY, Link) == 8);
static_assert(offsetof(MAIN_FORMSET_ENTRY, DriverHandle) == 24);
static_assert(offsetof(MAIN_FORMSET_ENTRY, ConfigAccess) == 48);
static_assert(offsetof(MAIN_FORMSET_SECOND_ENTRY, Link) == 8);
static_assert(offsetof(MAIN_FORMSET_PROTOCOL, FormsetList) == 8);
static_assert(offsetof(MAIN_FORMSET_PROTOCOL, SecondList) == 24);
#endif
