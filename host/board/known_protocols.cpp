/*
 * Holds a fixed table of protocol names, GUIDs and who installs each, and answers lookups by name
 * or by GUID. The table is written with the firmware's EFI_GUID type and converted on first use
 * into one shared list of KnownProtocol, which both FindProtocol overloads search from the front.
 * ReadPlatformProtocols uses the name lookup and the source to decide what a board file may list.
 */
#include "known_protocols.h"

#include <cstring>

#include <platform/ipmi_interface.h>
#include <platform/setup_formset.h>
#include <uefi/protocols/device_path.h>
#include <uefi/protocols/disk_info.h>
#include <uefi/protocols/hii_config_access.h>
#include <uefi/protocols/hii_config_routing.h>
#include <uefi/protocols/hii_database.h>
#include <uefi/protocols/hii_font_and_image.h>
#include <uefi/protocols/hii_string.h>
#include <uefi/protocols/loaded_image.h>
#include <uefi/protocols/pcd.h>
#include <uefi/protocols/usb_io.h>
#include <uefi/protocols/variable_architectural.h>

namespace boardsim {
namespace {

// A row as written in the source, with the GUID in the form the firmware headers give it. The name
// views a string literal, so it stays valid after the row is copied into a KnownProtocol.
struct Entry {
  std::string_view name;
  EFI_GUID guid;
  ProtocolSource source;
};

// One row; the GUID is a brace list or a macro that holds one.
#define ROW(source, name, ...) {name, EFI_GUID __VA_ARGS__, ProtocolSource::source}

// The source of a row has an effect: ReadPlatformProtocols accepts kArchitectural and kPlatform
// names and refuses kOther ones. The row order is also the order in which its error message lists
// the names.
const Entry kEntries[] = {
    // The DXE architectural protocols PI defines. The emulated services stand in
    // for what they provide, so the platform installs all of them (with no interface, as nothing
    // here calls them) before any driver is dispatched.
    ROW(kArchitectural, "gEfiSecurityArchProtocolGuid",
        {0xa46423e3, 0x4617, 0x49f1, {0xb9, 0xff, 0xd1, 0xbf, 0xa9, 0x11, 0x58, 0x39}}),
    ROW(kArchitectural, "gEfiCpuArchProtocolGuid",
        {0x26baccb1, 0x6f42, 0x11d4, {0xbc, 0xe7, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}}),
    ROW(kArchitectural, "gEfiMetronomeArchProtocolGuid",
        {0x26baccb2, 0x6f42, 0x11d4, {0xbc, 0xe7, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}}),
    ROW(kArchitectural, "gEfiTimerArchProtocolGuid",
        {0x26baccb3, 0x6f42, 0x11d4, {0xbc, 0xe7, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}}),
    ROW(kArchitectural, "gEfiBdsArchProtocolGuid",
        {0x665e3ff6, 0x46cc, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}}),
    ROW(kArchitectural, "gEfiWatchdogTimerArchProtocolGuid",
        {0x665e3ff5, 0x46cc, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}}),
    ROW(kArchitectural, "gEfiRuntimeArchProtocolGuid",
        {0xb7dfb4e1, 0x052f, 0x449f, {0x87, 0xbe, 0x98, 0x18, 0xfc, 0x91, 0xb7, 0x33}}),
    ROW(kArchitectural, "gEfiVariableArchProtocolGuid", EFI_VARIABLE_ARCH_PROTOCOL_GUID),
    ROW(kArchitectural, "gEfiVariableWriteArchProtocolGuid", EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID),
    ROW(kArchitectural, "gEfiCapsuleArchProtocolGuid",
        {0x5053697e, 0x2cbc, 0x4819, {0x90, 0xd9, 0x05, 0x80, 0xde, 0xee, 0x57, 0x54}}),
    ROW(kArchitectural, "gEfiMonotonicCounterArchProtocolGuid",
        {0x1da97072, 0xbddc, 0x4b30, {0x99, 0xf1, 0x72, 0xa0, 0xb5, 0x6f, 0xff, 0x2a}}),
    ROW(kArchitectural, "gEfiResetArchProtocolGuid",
        {0x27cfac88, 0x46cc, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}}),
    ROW(kArchitectural, "gEfiRealTimeClockArchProtocolGuid",
        {0x27cfac87, 0x46cc, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}}),
    ROW(kPlatform, "gPcdProtocolGuid", PCD_PROTOCOL_GUID),
    ROW(kPlatform, "gIpmiInterfaceProtocolGuid", IPMI_INTERFACE_PROTOCOL_GUID),
    ROW(kPlatform, "gMainFormsetProtocolGuid", MAIN_FORMSET_PROTOCOL_GUID),
    ROW(kPlatform, "gEfiHiiDatabaseProtocolGuid", EFI_HII_DATABASE_PROTOCOL_GUID),
    ROW(kPlatform, "gEfiHiiStringProtocolGuid", EFI_HII_STRING_PROTOCOL_GUID),
    ROW(kPlatform, "gEfiHiiConfigRoutingProtocolGuid", EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID),
    ROW(kPlatform, "gEfiDiskInfoProtocolGuid", EFI_DISK_INFO_PROTOCOL_GUID),
    ROW(kPlatform, "gEfiUsbIoProtocolGuid", EFI_USB_IO_PROTOCOL_GUID),
    ROW(kOther, "gEfiHiiFontProtocolGuid", EFI_HII_FONT_PROTOCOL_GUID),
    ROW(kOther, "gEfiHiiImageProtocolGuid", EFI_HII_IMAGE_PROTOCOL_GUID),
    ROW(kOther, "gEfiHiiConfigAccessProtocolGuid", EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID),
    ROW(kOther, "gEfiDevicePathProtocolGuid", EFI_DEVICE_PATH_PROTOCOL_GUID),
    ROW(kOther, "gEfiLoadedImageProtocolGuid", EFI_LOADED_IMAGE_PROTOCOL_GUID),
    ROW(kOther, "gSetupFormsetTriggerProtocolGuid", SETUP_FORMSET_TRIGGER_PROTOCOL_GUID),
};

#undef ROW

}  // namespace

// The list is built on the first call, once even if several threads arrive together, and is not
// changed afterwards. References to it and pointers to its elements therefore stay valid while the
// program runs normally.
const std::vector<KnownProtocol> &KnownProtocols() {
  static const std::vector<KnownProtocol> protocols = [] {
    std::vector<KnownProtocol> list;
    for (const Entry &entry : kEntries) {
      KnownProtocol protocol{entry.name, {}, entry.source};
      // Guards the memcpy below: if the two types differed in size, the copy would overrun the
      // byte array or leave part of it unset.
      static_assert(sizeof(entry.guid) == sizeof(protocol.guid.bytes));
      // Copies the GUID as it lies in memory. On a little-endian host a first field of 0x26baccb1
      // becomes the bytes b1 cc ba 26, the same order ParseGuid produces, so GUIDs from either
      // place compare equal.
      std::memcpy(protocol.guid.bytes.data(), &entry.guid, sizeof(entry.guid));
      list.push_back(protocol);
    }
    return list;
  }();
  return protocols;
}

// The match is exact, including case, and the result is null for an unknown name, so callers test
// it before use. The pointer refers to the shared list and must not be freed.
const KnownProtocol *FindProtocol(std::string_view name) {
  for (const KnownProtocol &protocol : KnownProtocols()) {
    if (protocol.name == name) return &protocol;
  }
  return nullptr;
}

// Compares all 16 bytes through Guid's equality; null means the GUID is not in the table.
const KnownProtocol *FindProtocol(const Guid &guid) {
  for (const KnownProtocol &protocol : KnownProtocols()) {
    if (protocol.guid == guid) return &protocol;
  }
  return nullptr;
}

}  // namespace boardsim
