/*
 * Turns the raw type bytes of files and sections into fixed names; both lookups return string
 * literals, so a caller never gets null and never frees the result.
 */
#include "pi_layout.h"

namespace firmware_volume {

const char *FileTypeName(uint8_t type) {
  // Indexed by the type value itself, so the order must follow FileType from 0x00 to 0x0F: 0x07
  // picks "DRIVER".
  static const char *const kNames[] = {"ALL",         "RAW",          "FREEFORM",          "SECURITY_CORE",
                                       "PEI_CORE",    "DXE_CORE",     "PEIM",              "DRIVER",
                                       "COMBINED_PEIM_DRIVER", "APPLICATION", "MM",         "FIRMWARE_VOLUME_IMAGE",
                                       "COMBINED_MM_DXE", "MM_CORE",  "MM_STANDALONE",     "MM_CORE_STANDALONE"};
  if (type < std::size(kNames)) return kNames[type];
  if (type >= 0xC0 && type <= 0xDF) return "OEM";
  if (type >= 0xE0 && type <= 0xEF) return "DEBUG";
  if (type == kFileTypePad) return "FFS_PAD";
  // 0xF0 has already returned as the pad type, so this covers 0xF1 to 0xFF; 0x10 to 0xBF falls
  // through to the empty name.
  if (type >= 0xF1) return "FFS";
  return "";
}

const char *SectionTypeName(uint8_t type) {
  // The values have gaps, such as 0x1A, which reach the default.
  switch (type) {
    case kSectionCompression: return "COMPRESSION";
    case kSectionGuidDefined: return "GUID_DEFINED";
    case kSectionDisposable: return "DISPOSABLE";
    case kSectionPe32: return "PE32";
    case kSectionPic: return "PIC";
    case kSectionTe: return "TE";
    case kSectionDxeDepex: return "DXE_DEPEX";
    case kSectionVersion: return "VERSION";
    case kSectionUserInterface: return "USER_INTERFACE";
    case kSectionCompatibility16: return "COMPATIBILITY16";
    case kSectionFirmwareVolumeImage: return "FIRMWARE_VOLUME_IMAGE";
    case kSectionFreeformSubtypeGuid: return "FREEFORM_SUBTYPE_GUID";
    case kSectionRaw: return "RAW";
    case kSectionPeiDepex: return "PEI_DEPEX";
    case kSectionMmDepex: return "MM_DEPEX";
    default: return "";
  }
}

}  // namespace firmware_volume
