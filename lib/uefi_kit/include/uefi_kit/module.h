// The module glue of a driver image. Each driver's module file defines gModule: its library
// constructors in start-up order, its entry point, its unload function and its library
// destructors, the way a firmware build's generated glue lists them. The kit's
// _ModuleEntryPoint runs that list.
#pragma once

#include <uefi/uefi.h>

typedef RETURN_STATUS(EFIAPI *BASE_LIBRARY_STEP)(VOID);
typedef EFI_STATUS(EFIAPI *DXE_LIBRARY_STEP)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// One library start-up or clean-up step: a base-library step takes no arguments, a DXE one
// gets the image handle and the system table.
typedef struct {
  BASE_LIBRARY_STEP Base;
  DXE_LIBRARY_STEP Dxe;
} LIBRARY_STEP;

#define BASE_STEP(Function) {(Function), NULL}
#define DXE_STEP(Function) {NULL, (Function)}

typedef struct {
  const LIBRARY_STEP *Constructors;
  UINTN ConstructorCount;
  EFI_IMAGE_ENTRY_POINT EntryPoint;
  EFI_IMAGE_UNLOAD Unload; // NULL: the driver cannot be unloaded by request
  const LIBRARY_STEP *Destructors;
  UINTN DestructorCount;
} MODULE_DESCRIPTOR;

// Defined by each driver's module file.
extern const MODULE_DESCRIPTOR gModule;
// The deliverable's name, used in assertion reports.
extern const CHAR8 *const gEfiCallerBaseName;

// The image entry the firmware calls.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
