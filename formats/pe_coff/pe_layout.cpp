/*
 * Turns raw header fields into text: a machine number into its name or hexadecimal form, and a
 * fixed-size name field into a string.
 */
#include "pe_layout.h"

#include <cstdio>
#include <cstring>

namespace pe_coff {

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case kMachineIa32: return "IA32";
    case kMachineX64: return "X64";
    case kMachineAarch64: return "AARCH64";
    case kMachineArm: return "ARM";
    case kMachineRiscV64: return "RISCV64";
    case kMachineLoongArch64: return "LOONGARCH64";
    case kMachineEbc: return "EBC";
    default: {
      char text[24];
      std::snprintf(text, sizeof(text), "machine 0x%X", machine);
      return text;
    }
  }
}

std::string SectionName(const SectionHeader &section) {
  // A name that fills all 8 bytes has no NUL, so the length search must stop at the field's end.
  return std::string(section.Name, strnlen(section.Name, sizeof(section.Name)));
}

}  // namespace pe_coff
