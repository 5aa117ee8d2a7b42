/*
 * Fills the global HII protocol pointers from the library constructor. The string, database and
 * routing lookups are asserted, the font and image lookups are not. The constructor returns
 * success whatever the lookups gave, so code using a pointer has to test it for NULL first.
 */
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/hii_services_lib.h>
#include <uefi_kit/services.h>

// As zero-initialised globals these are NULL until the constructor has run.
EFI_HII_STRING_PROTOCOL *gHiiString;
EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting;
EFI_HII_FONT_PROTOCOL *gHiiFont;
EFI_HII_IMAGE_PROTOCOL *gHiiImage;

EFI_STATUS EFIAPI UefiHiiServicesLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID StringGuid = EFI_HII_STRING_PROTOCOL_GUID;
  EFI_GUID DatabaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
  EFI_GUID RoutingGuid = EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID;
  EFI_GUID FontGuid = EFI_HII_FONT_PROTOCOL_GUID;
  EFI_GUID ImageGuid = EFI_HII_IMAGE_PROTOCOL_GUID;

  EFI_STATUS Status = gBS->LocateProtocol(&StringGuid, NULL, (VOID **)&gHiiString);
  ASSERT_EFI_ERROR(Status);
  Status = gBS->LocateProtocol(&DatabaseGuid, NULL, (VOID **)&gHiiDatabase);
  ASSERT_EFI_ERROR(Status);
  Status = gBS->LocateProtocol(&RoutingGuid, NULL, (VOID **)&gHiiConfigRouting);
  ASSERT_EFI_ERROR(Status);
  // Font and image support are optional: a NULL pointer says the platform has none.
  gBS->LocateProtocol(&FontGuid, NULL, (VOID **)&gHiiFont);
  gBS->LocateProtocol(&ImageGuid, NULL, (VOID **)&gHiiImage);
  return EFI_SUCCESS;
}
