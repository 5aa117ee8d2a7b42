/*
 * Circular doubly linked list in which the head is itself a link: an empty list is a head pointing
 * at itself, so insertion and removal need no null checks. InitializeListHead must run before a
 * head is used.
 */
#include <uefi_kit/list_lib.h>

LIST_ENTRY *EFIAPI InitializeListHead(LIST_ENTRY *ListHead) {
  ListHead->ForwardLink = ListHead;
  ListHead->BackLink = ListHead;
  return ListHead;
}

LIST_ENTRY *EFIAPI InsertTailList(LIST_ENTRY *ListHead, LIST_ENTRY *Entry) {
  Entry->ForwardLink = ListHead;
  // Picks up the old tail before the head's BackLink is overwritten below.
  Entry->BackLink = ListHead->BackLink;
  Entry->BackLink->ForwardLink = Entry;
  ListHead->BackLink = Entry;
  return ListHead;
}

LIST_ENTRY *EFIAPI GetFirstNode(CONST LIST_ENTRY *List) { return List->ForwardLink; }

LIST_ENTRY *EFIAPI GetNextNode(CONST LIST_ENTRY *List, CONST LIST_ENTRY *Node) { return Node->ForwardLink; }

BOOLEAN EFIAPI IsNull(CONST LIST_ENTRY *List, CONST LIST_ENTRY *Node) { return List == Node ? TRUE : FALSE; }

BOOLEAN EFIAPI IsListEmpty(CONST LIST_ENTRY *ListHead) {
  return ListHead->ForwardLink == ListHead ? TRUE : FALSE;
}

LIST_ENTRY *EFIAPI RemoveEntryList(CONST LIST_ENTRY *Entry) {
  LIST_ENTRY *Next = Entry->ForwardLink;
  Next->BackLink = Entry->BackLink;
  Entry->BackLink->ForwardLink = Next;
  // Entry keeps its old links, so it must not be removed a second time.
  return Next;
}
