#include "hii_services.h"

#include "../core/efi_guid.h"
#include "../core/machine.h"

namespace boardsim {

void InstallHiiServices(Machine &machine) {
  HiiServices &hii = machine.hii;
  FillHiiDatabaseProtocol(hii.databaseProtocol);
  FillHiiStringProtocol(hii.stringProtocol);
  FillHiiConfigRoutingProtocol(hii.routingProtocol);
  EFI_GUID databaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
  EFI_GUID stringGuid = EFI_HII_STRING_PROTOCOL_GUID;
  EFI_GUID routingGuid = EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID;
  machine.InstallPlatformProtocol(&hii.handle, databaseGuid, &hii.databaseProtocol);
  machine.InstallPlatformProtocol(&hii.handle, stringGuid, &hii.stringProtocol);
  machine.InstallPlatformProtocol(&hii.handle, routingGuid, &hii.routingProtocol);
}

void ReportHiiLeaks(Machine &machine) {
  for (const hii::HiiRecord *record : machine.hii.database.Live()) {
    if (record->owner < 0 || machine.images[size_t(record->owner)].loaded) continue;
    machine.AddFault("leak", record->owner,
                     "package list " + GuidText(record->list.guid) + " is still in the HII database after " +
                         machine.ImageName(record->owner) + " was unloaded");
  }
}

}  // namespace boardsim
