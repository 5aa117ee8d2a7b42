// EFI_HII_CONFIG_ROUTING_PROTOCOL. The drivers of this platform need it present but call none of
// its members; the browser reads its EFI varstores through the variable services instead. A call
// is reported, so a driver that starts to depend on routing is noticed.
#include "../core/service_functions.h"
#include "../services/service_call.h"
#include "hii_services.h"

namespace boardsim {
namespace {

// Shared body of the routing members: records a fault under the key's name and returns
// EFI_UNSUPPORTED, or failStatus if the call was picked for an injected failure.
EFI_STATUS Unmodelled(const ServiceKey &key, const void *caller, EFI_STATUS failStatus) {
  ServiceCall call(key, caller);
  // Tested first, so that an injected failure is not also reported as an unmodelled service.
  if (call.injected) return call.Finish(failStatus);
  call.context.AddFault("unmodelled-service", call.caller, std::string(key.name) + " is not modelled by the emulator");
  return call.Finish(EFI_UNSUPPORTED);
}

// The parameters are unnamed because none is read, and the output strings stay unwritten.
// EFI_NOT_FOUND is returned only for an injected failure.
EFI_STATUS EFIAPI ExtractConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *, CONST EFI_STRING, EFI_STRING *,
                                EFI_STRING *) {
  return Unmodelled(SERVICE_KEY("ExtractConfig"), SERVICE_CALLER(), EFI_NOT_FOUND);
}

// Differs from ExtractConfig in its injected status, EFI_OUT_OF_RESOURCES; other calls end in
// EFI_UNSUPPORTED alike.
EFI_STATUS EFIAPI ExportConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *, EFI_STRING *) {
  return Unmodelled(SERVICE_KEY("ExportConfig"), SERVICE_CALLER(), EFI_OUT_OF_RESOURCES);
}

EFI_STATUS EFIAPI RouteConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *, CONST EFI_STRING, EFI_STRING *) {
  return Unmodelled(SERVICE_KEY("RouteConfig"), SERVICE_CALLER(), EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI BlockToConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *, CONST EFI_STRING, CONST UINT8 *,
                                CONST UINTN, EFI_STRING *, EFI_STRING *) {
  return Unmodelled(SERVICE_KEY("BlockToConfig"), SERVICE_CALLER(), EFI_OUT_OF_RESOURCES);
}

// Neither the block nor its size is changed, so a caller finds no result in them.
EFI_STATUS EFIAPI ConfigToBlock(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *, CONST EFI_STRING, UINT8 *, UINTN *,
                                EFI_STRING *) {
  return Unmodelled(SERVICE_KEY("ConfigToBlock"), SERVICE_CALLER(), EFI_OUT_OF_RESOURCES);
}

EFI_STATUS EFIAPI GetAltConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *, CONST EFI_STRING, CONST EFI_GUID *,
                               CONST EFI_STRING, CONST EFI_DEVICE_PATH_PROTOCOL *, CONST UINT16 *, EFI_STRING *) {
  return Unmodelled(SERVICE_KEY("GetAltConfig"), SERVICE_CALLER(), EFI_NOT_FOUND);
}

}  // namespace

// The table is filled although no member is modelled, so a driver's call lands in a function that
// reports it and returns a status.
void FillHiiConfigRoutingProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL &p) {
  p.ExtractConfig = ExtractConfig;
  p.ExportConfig = ExportConfig;
  p.RouteConfig = RouteConfig;
  p.BlockToConfig = BlockToConfig;
  p.ConfigToBlock = ConfigToBlock;
  p.GetAltConfig = GetAltConfig;
  RecordServiceTable(p);
}

}  // namespace boardsim
