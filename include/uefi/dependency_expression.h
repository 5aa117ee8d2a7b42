// Opcodes of a DXE dependency expression: the contents of a firmware file's DXE_DEPEX section,
// evaluated by the DXE dispatcher as a postfix program over a stack of booleans. PUSH is
// followed by a 16-byte protocol GUID; BEFORE and AFTER by a file GUID and may only appear
// alone; SOR may only come first. Every expression ends with END.
#pragma once

#define EFI_DEP_BEFORE 0x00
#define EFI_DEP_AFTER 0x01
#define EFI_DEP_PUSH 0x02
#define EFI_DEP_AND 0x03
#define EFI_DEP_OR 0x04
#define EFI_DEP_NOT 0x05
#define EFI_DEP_TRUE 0x06
#define EFI_DEP_FALSE 0x07
#define EFI_DEP_END 0x08
#define EFI_DEP_SOR 0x09

// Bytes of the GUID that follows PUSH, BEFORE and AFTER.
#define EFI_DEP_GUID_SIZE 16
