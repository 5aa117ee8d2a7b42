// IDENTIFY data through the SATA page's port texts. The harness plays the page driver's part
// on an emulated machine: it publishes the page's packages through the machine's HII database,
// hands a 512-byte IDENTIFY block from the input to the model-name and capacity code for the
// port the first input byte picks, then reads the lines back in both languages and takes the
// page down (hii_packages renders pages with strings of any content). The machine's own
// accounting then must show no fault, no block left in the pool and nothing freed twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <uefi/ata_identify.h>
#include <uefi_kit/hii_lib.h>
#include <uefi_kit/memory_allocation_lib.h>

#include "emulated_services.h"
#include "page_packages.h"
#include "page_string_ids.h"
#include "sata_guids.h"
#include "sata_port_page.h"

// The page driver's globals, which the port-text code writes through.
VOID *mHandle;
EFI_HII_HANDLE mHiiHandle;

namespace {

const std::u16string *Line(EFI_HII_HANDLE handle, const char *language, uint16_t id) {
  auto *record = boardsim::Machine::Current().platform.hii.database.Find(handle);
  const boardsim::hii::StringPackage *strings = record->list.FindLanguage(language);
  auto it = strings->strings.find(id);
  return it == strings->strings.end() ? nullptr : &it->second.text;
}

// A model name is at most the 40 IDENTIFY characters, and keeps no padding at either end
// unless it is nothing but padding.
void CheckName(const std::u16string &name) {
  if (name.size() > 40) __builtin_trap();
  if (name.find_first_not_of(u' ') == std::u16string::npos) return;
  if (name.front() == u' ' || name.back() == u' ') __builtin_trap();
}

// A capacity line is "<integer>.<tenth> GB" or "... TB".
void CheckVolume(const std::u16string &volume) {
  size_t dot = volume.find(u'.');
  if (dot == std::u16string::npos || dot == 0 || volume.size() != dot + 5) __builtin_trap();
  for (size_t i = 0; i < dot; i++) {
    if (volume[i] < u'0' || volume[i] > u'9') __builtin_trap();
  }
  if (volume[dot + 1] < u'0' || volume[dot + 1] > u'9') __builtin_trap();
  std::u16string unit = volume.substr(dot + 2);
  if (unit != u" GB" && unit != u" TB") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  UINT32 port = data[0] % 3;  // 2 stands for a port on no line of the page
  ATA_IDENTIFY_DATA identify;
  std::memset(&identify, 0, sizeof(identify));
  std::memcpy(&identify, data + 1, std::min(size - 1, sizeof(identify)));

  EmulatedServices services;

  mHandle = AllocateZeroPool(sizeof(UINT64));
  mHiiHandle = HiiAddPackages(&gSataSetupFormsetGuid, mHandle, SataPortPageStrings, SataPortPageForms, NULL);
  if (mHandle == nullptr || mHiiHandle == nullptr) __builtin_trap();

  const char *const languages[] = {"en-US", "zh-Hans"};
  const uint16_t volumes[] = {STR_SATA_PORT0_VOLUME, STR_SATA_PORT1_VOLUME};
  std::u16string before[2][2];
  for (int l = 0; l < 2; l++) {
    for (int v = 0; v < 2; v++) before[l][v] = *Line(mHiiHandle, languages[l], volumes[v]);
  }
  UpdateSataName(&identify, port);
  UpdateSataVolume(&identify, port);

  for (int l = 0; l < 2; l++) {
    CheckName(*Line(mHiiHandle, languages[l], STR_SATA_PORT0_NAME));
    CheckName(*Line(mHiiHandle, languages[l], STR_SATA_PORT1_NAME));
    // A line the update left alone keeps the page's own text.
    for (int v = 0; v < 2; v++) {
      const std::u16string &volume = *Line(mHiiHandle, languages[l], volumes[v]);
      if (volume != before[l][v]) CheckVolume(volume);
    }
  }
  HiiRemovePackages(mHiiHandle);
  FreePool(mHandle);
  mHiiHandle = nullptr;
  mHandle = nullptr;

  if (!services.LeftClean()) __builtin_trap();
  return 0;
}
