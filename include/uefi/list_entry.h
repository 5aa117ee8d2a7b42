// Doubly linked list node, embedded in the records that are chained together.
#pragma once

#include "base.h"

typedef struct LIST_ENTRY LIST_ENTRY;
struct LIST_ENTRY {
  LIST_ENTRY *ForwardLink;
  LIST_ENTRY *BackLink;
};
static_assert(sizeof(LIST_ENTRY) == 2 * sizeof(VOID *));

// Builds the 32-bit signature of a record from its four characters, first character lowest.
#define SIGNATURE_16(A, B) ((A) | ((B) << 8))
#define SIGNATURE_32(A, B, C, D) (SIGNATURE_16(A, B) | (SIGNATURE_16(C, D) << 16))
