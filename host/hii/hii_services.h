// The platform's HII: the database with the protocol tables firmware calls into it through.
#pragma once

#include <uefi/protocols/hii_config_routing.h>
#include <uefi/protocols/hii_database.h>
#include <uefi/protocols/hii_string.h>

#include "hii_database.h"

namespace boardsim {

class Machine;

struct HiiServices {
  hii::HiiDatabase database;
  EFI_HII_DATABASE_PROTOCOL databaseProtocol{};
  EFI_HII_STRING_PROTOCOL stringProtocol{};
  EFI_HII_CONFIG_ROUTING_PROTOCOL routingProtocol{};
  EFI_HANDLE handle = nullptr;
};

// Fills the protocol tables and installs them on a handle of their own.
void InstallHiiServices(Machine &machine);
// Package lists still published by images that are no longer loaded become faults.
void ReportHiiLeaks(Machine &machine);

void FillHiiDatabaseProtocol(EFI_HII_DATABASE_PROTOCOL &protocol);
void FillHiiStringProtocol(EFI_HII_STRING_PROTOCOL &protocol);
void FillHiiConfigRoutingProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL &protocol);

}  // namespace boardsim
