#include "hii_services.h"

namespace boardsim {

HiiServices::HiiServices() {
  FillHiiDatabaseProtocol(databaseProtocol);
  FillHiiStringProtocol(stringProtocol);
  FillHiiConfigRoutingProtocol(routingProtocol);
}

}  // namespace boardsim
