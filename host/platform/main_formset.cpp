/*
 * Builds the two linked lists of the setup protocol from zeroed pool blocks and counts the entries
 * of such lists after drivers have edited them. BuildMainFormset makes each list head point to
 * itself, then chains entries at the tail, so the heads must be set up first and must not move
 * afterwards. One formset entry gets a handle whose configuration callbacks refuse requests; the
 * other stays bare. CountListEntries changes nothing and reads a node's link only after asking
 * whether that memory may be read.
 */
#include "main_formset.h"

#include <cstring>

#include <uefi/device_path_nodes.h>

#include "../core/service_functions.h"
#include "../services/service_call.h"

namespace boardsim {
namespace {

constexpr size_t kSecondListEntries = 3;

void InitHead(LIST_ENTRY &head) { head.ForwardLink = head.BackLink = &head; }

// The old tail must be linked to the entry before head.BackLink is overwritten. In an empty list
// the old tail is the head itself, so the same line also sets head.ForwardLink.
void AppendTail(LIST_ENTRY &head, LIST_ENTRY &entry) {
  entry.ForwardLink = &head;
  entry.BackLink = head.BackLink;
  head.BackLink->ForwardLink = &entry;
  head.BackLink = &entry;
}

// Pool memory of the platform, as the setup allocated it when it built its lists.
void *PlatformPool(ServiceContext &services, size_t size) {
  void *block = services.pool.Allocate(size, -1);
  services.trace.Pool(true, -1, reinterpret_cast<uintptr_t>(block), size);
  std::memset(block, 0, size);
  return block;
}

// The setup's own formsets answer configuration requests with nothing to give.
EFI_STATUS EFIAPI NoConfigExtract(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, CONST EFI_STRING, EFI_STRING *,
                                  EFI_STRING *) {
  SERVICE_ENTRY("FormsetExtractConfig", EFI_NOT_FOUND);
  return Call.Finish(EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI NoConfigRoute(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, CONST EFI_STRING, EFI_STRING *) {
  SERVICE_ENTRY("FormsetRouteConfig", EFI_NOT_FOUND);
  return Call.Finish(EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI NoCallback(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION, EFI_QUESTION_ID, UINT8,
                             EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
  SERVICE_ENTRY("FormsetCallback", EFI_UNSUPPORTED);
  return Call.Finish(EFI_UNSUPPORTED);
}

// A vendor hardware node and the end node: the device path of a setup formset's driver handle.
EFI_DEVICE_PATH_PROTOCOL *FormsetDevicePath(ServiceContext &services) {
  // A 4-byte node header and a 16-byte GUID make 20 bytes; with the 4-byte end node the block is
  // 24 bytes.
  constexpr size_t kVendorNode = 4 + sizeof(EFI_GUID);
  auto *bytes = static_cast<uint8_t *>(PlatformPool(services, kVendorNode + 4));
  const uint8_t node[] = {HARDWARE_DEVICE_PATH, 0x04, uint8_t(kVendorNode), 0};
  std::memcpy(bytes, node, sizeof(node));
  EFI_GUID vendor = MAIN_FORMSET_PROTOCOL_GUID;
  std::memcpy(bytes + 4, &vendor, sizeof(vendor));
  const uint8_t end[] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  std::memcpy(bytes + kVendorNode, end, sizeof(end));
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(bytes);
}

MAIN_FORMSET_ENTRY *NewFormsetEntry(ServiceContext &services, bool withDriverHandle) {
  auto *entry = static_cast<MAIN_FORMSET_ENTRY *>(PlatformPool(services, sizeof(MAIN_FORMSET_ENTRY)));
  entry->Signature = MAIN_FORMSET_ENTRY_SIGNATURE;
  if (withDriverHandle) {
    entry->ConfigAccess = {NoConfigExtract, NoConfigRoute, NoCallback};
    RecordServiceTable(entry->ConfigAccess);
    entry->DevicePath = FormsetDevicePath(services);
    EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
    EFI_GUID configAccessGuid = EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID;
    // DriverHandle starts null in the zeroed block and is passed by address both times, so the
    // second install works on the handle the first one left.
    services.handles.Install(&entry->DriverHandle, devicePathGuid, entry->DevicePath);
    services.handles.Install(&entry->DriverHandle, configAccessGuid, &entry->ConfigAccess);
  }
  return entry;
}

}  // namespace

void BuildMainFormset(MainFormsetPlatform &setup, ServiceContext &services) {
  InitHead(setup.protocol.FormsetList);
  InitHead(setup.protocol.SecondList);
  AppendTail(setup.protocol.FormsetList, NewFormsetEntry(services, true)->Link);
  AppendTail(setup.protocol.FormsetList, NewFormsetEntry(services, false)->Link);
  for (size_t i = 0; i < kSecondListEntries; i++) {
    auto *entry = static_cast<MAIN_FORMSET_SECOND_ENTRY *>(PlatformPool(services, sizeof(MAIN_FORMSET_SECOND_ENTRY)));
    entry->Signature = MAIN_FORMSET_SECOND_ENTRY_SIGNATURE;
    AppendTail(setup.protocol.SecondList, entry->Link);
  }
}

// The tortoise follows one link while the hare follows two: in a chain that goes round without
// HEAD the hare catches up with it, so the walk ends however the links were bent.
std::optional<size_t> CountListEntries(const LIST_ENTRY &head, const ServiceContext &memory) {
  auto next = [&](const LIST_ENTRY *node) -> const LIST_ENTRY * {
    return memory.GuestMay(node, sizeof(LIST_ENTRY), false) ? node->ForwardLink : nullptr;
  };
  size_t count = 0;
  const LIST_ENTRY *tortoise = &head, *hare = &head;
  for (;;) {
    for (int step = 0; step < 2; step++) {
      hare = next(hare);
      // The hare returns to the head one step after the last entry: with two entries that is round
      // 1, step 0, giving 1 * 2 + 0 = 2, and an empty list gives 0 at once. This test must come
      // before the tortoise test, because the tortoise starts on the head too.
      if (hare == &head) return count * 2 + step;
      if (hare == nullptr || hare == tortoise) return std::nullopt;
    }
    // No check is needed here, as the hare has already read this node through next.
    tortoise = tortoise->ForwardLink;
    count++;
  }
}

}  // namespace boardsim
