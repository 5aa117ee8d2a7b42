#include "dispatch_trace.h"

#include "image_name.h"
#include "serial_line.h"

#include <uefi/protocols/usb_io.h>
#include <uefi_kit/print_lib.h>
#include <uefi_kit/services.h>

static VOID *mImageRegistration;

static BOOLEAN NextLoadedImage(EFI_HANDLE *Handle) {
  UINTN Size = sizeof(*Handle);
  return !EFI_ERROR(gBS->LocateHandle(ByRegisterNotify, NULL, mImageRegistration, &Size, Handle));
}

static VOID EFIAPI OnImageLoaded(EFI_EVENT Event, VOID *Context) {
  EFI_GUID Guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  EFI_HANDLE Handle = NULL;
  while (NextLoadedImage(&Handle)) {
    EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
    if (EFI_ERROR(gBS->HandleProtocol(Handle, &Guid, (VOID **)&Image))) {
      continue;
    }
    CHAR16 Name[64];
    if (LoadedImageName(Image, Name, ARRAY_SIZE(Name)) == ImageFromVolume) {
      // The load address, where a debugger puts the image's debug companion and where an
      // exception's address turns into an offset in the image.
      CHAR16 Line[96];
      UnicodeSPrintAsciiFormat(Line, sizeof(Line), "%s at 0x%lx", Name, (UINT64)(UINTN)Image->ImageBase);
      SerialLineWide("loaded from flash: ", Line);
    }
  }
}

static VOID EFIAPI OnFirstUsbIo(EFI_EVENT Event, VOID *Context) {
  SerialLine("QemuPlatformDxe: USB I/O present");
  gBS->CloseEvent(Event);
}

static EFI_STATUS Watch(EFI_GUID *Protocol, EFI_EVENT_NOTIFY Notify, VOID **Registration) {
  EFI_EVENT Event = NULL;
  EFI_STATUS Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, NULL, &Event);
  return EFI_ERROR(Status) ? Status : gBS->RegisterProtocolNotify(Protocol, Event, Registration);
}

EFI_STATUS StartDispatchTrace(VOID) {
  EFI_GUID LoadedImage = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  EFI_GUID UsbIo = EFI_USB_IO_PROTOCOL_GUID;
  VOID *UsbRegistration = NULL;
  EFI_STATUS Status = Watch(&LoadedImage, OnImageLoaded, &mImageRegistration);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The firmware may hand out the images loaded before the registration at the first search:
  // take them now, so the trace holds only what comes after this driver.
  EFI_HANDLE Earlier = NULL;
  while (NextLoadedImage(&Earlier)) {
  }
  return Watch(&UsbIo, OnFirstUsbIo, &UsbRegistration);
}
