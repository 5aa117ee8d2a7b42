// The platform's HII: the database with the protocol tables firmware calls into it through.
#pragma once

#include <uefi/protocols/hii_config_routing.h>
#include <uefi/protocols/hii_database.h>
#include <uefi/protocols/hii_string.h>

#include "../core/current.h"
#include "../core/guest_object.h"
#include "hii_database.h"

namespace boardsim {

// The protocols reach the database through HiiServices::Current(): the one whose boot is running.
struct HiiServices : CurrentOf<HiiServices> {
  HiiServices();

  hii::HiiDatabase database;

 private:
  // The protocol interfaces, in guest memory where drivers read them.
  struct Protocols {
    EFI_HII_DATABASE_PROTOCOL database;
    EFI_HII_STRING_PROTOCOL string;
    EFI_HII_CONFIG_ROUTING_PROTOCOL routing;
  };
  GuestObject<Protocols> protocols_;

 public:
  EFI_HII_DATABASE_PROTOCOL &databaseProtocol = protocols_->database;
  EFI_HII_STRING_PROTOCOL &stringProtocol = protocols_->string;
  EFI_HII_CONFIG_ROUTING_PROTOCOL &routingProtocol = protocols_->routing;
  EFI_HANDLE handle = nullptr;
};

void FillHiiDatabaseProtocol(EFI_HII_DATABASE_PROTOCOL &protocol);
void FillHiiStringProtocol(EFI_HII_STRING_PROTOCOL &protocol);
void FillHiiConfigRoutingProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL &protocol);

}  // namespace boardsim
