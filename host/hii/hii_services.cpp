/*
 * Fills the three HII protocol tables when the services object is constructed.
 */
#include "hii_services.h"

namespace boardsim {

HiiServices::HiiServices() : CurrentOf(this) {
  FillHiiDatabaseProtocol(databaseProtocol);
  FillHiiStringProtocol(stringProtocol);
  FillHiiConfigRoutingProtocol(routingProtocol);
}

}  // namespace boardsim
