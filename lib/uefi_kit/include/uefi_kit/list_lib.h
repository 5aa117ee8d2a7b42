// Doubly linked lists with a head node, and the way from a list node back to its record.
#pragma once

#include <uefi/list_entry.h>
#include <uefi_kit/debug_lib.h>

// The record of type Type whose member Field is the node at Record.
#define BASE_CR(Record, Type, Field) ((Type *)((CHAR8 *)(Record) - OFFSET_OF(Type, Field)))

// BASE_CR for records that start with a Signature member; a record with another signature is
// the subject of an assertion (disabled ones let it pass).
#define CR(Record, Type, Field, TestSignature)                                             \
  ((DebugAssertEnabled() && BASE_CR(Record, Type, Field)->Signature != (TestSignature))    \
       ? (DebugAssert(__FILE__, __LINE__, "CR has Bad Signature"), BASE_CR(Record, Type, Field)) \
       : BASE_CR(Record, Type, Field))

LIST_ENTRY *EFIAPI InitializeListHead(LIST_ENTRY *ListHead);
LIST_ENTRY *EFIAPI InsertTailList(LIST_ENTRY *ListHead, LIST_ENTRY *Entry);
// The first node after the head; the head itself when the list is empty.
LIST_ENTRY *EFIAPI GetFirstNode(CONST LIST_ENTRY *List);
// The node after Node; the head when Node is the last one.
LIST_ENTRY *EFIAPI GetNextNode(CONST LIST_ENTRY *List, CONST LIST_ENTRY *Node);
// TRUE when Node is the head of List, i.e. a walk has gone past the last node.
BOOLEAN EFIAPI IsNull(CONST LIST_ENTRY *List, CONST LIST_ENTRY *Node);
BOOLEAN EFIAPI IsListEmpty(CONST LIST_ENTRY *ListHead);
// Unlinks Entry and returns the node that followed it.
LIST_ENTRY *EFIAPI RemoveEntryList(CONST LIST_ENTRY *Entry);
