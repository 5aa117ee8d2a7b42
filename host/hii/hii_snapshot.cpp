/*
 * Copies each live package list and the variable store into one value, with lists and publishers
 * matched by index.
 */
#include "hii_snapshot.h"

namespace boardsim {

HiiSnapshot TakeHiiSnapshot(const HiiServices &hii, const VariableStore &variables) {
  HiiSnapshot snapshot;
  snapshot.taken = true;
  for (const hii::HiiRecord *record : hii.database.Live()) {
    snapshot.lists.push_back(record->list);
    snapshot.publishers.push_back(record->owner);
  }
  snapshot.variables = variables;
  return snapshot;
}

}  // namespace boardsim
