// The HII protocol pointers of an image, found once by its library start-up step.
#pragma once

#include <uefi/protocols/hii_config_routing.h>
#include <uefi/protocols/hii_database.h>
#include <uefi/protocols/hii_font_and_image.h>
#include <uefi/protocols/hii_string.h>

extern EFI_HII_STRING_PROTOCOL *gHiiString;
extern EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
extern EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting;
extern EFI_HII_FONT_PROTOCOL *gHiiFont;    // NULL when the platform has none
extern EFI_HII_IMAGE_PROTOCOL *gHiiImage;  // NULL when the platform has none

// Locates the string, database and configuration-routing protocols, which the platform must
// have (a missing one is the subject of an assertion), and the optional font and image ones.
EFI_STATUS EFIAPI UefiHiiServicesLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
