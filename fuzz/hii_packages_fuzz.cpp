// The emulator's HII over a package list from the input: published through the database
// protocol as a driver publishes one, its strings rewritten and added to through the firmware
// kit's string helpers (every language of the list, as the drivers write their texts), then
// exported and read back, and its formset pages rendered the ways the tool and the reports
// render them, which must come out as clean UTF-8. The list header's length is set to the
// input's size: a driver hands over a buffer that holds what its header states.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <uefi/hii.h>
#include <uefi_kit/hii_lib.h>

#include "emulated_services.h"
#include "hii/hii_snapshot.h"
#include "hii/presentation/page_svg.h"
#include "hii/presentation/page_text.h"
#include "hii/presentation/setup_screen.h"
#include "hii/presentation/snapshot_pages.h"
#include "report/hii_json.h"

namespace {

// A handful of string IDs the list has, lowest first: enough to reach every language's package
// without one input costing thousands of re-encodings.
std::vector<EFI_STRING_ID> SomeStringIds(const boardsim::hii::PackageList &list) {
  std::vector<EFI_STRING_ID> ids;
  for (const auto &package : list.packages) {
    if (!package.strings) continue;
    for (const auto &[id, entry] : package.strings->strings) {
      if (ids.size() == 8) return ids;
      ids.push_back(id);
    }
  }
  return ids;
}

std::vector<uint8_t> ExportThroughProtocol(boardsim::Machine &machine, EFI_HII_HANDLE handle) {
  EFI_HII_DATABASE_PROTOCOL *database = &machine.platform.hii.databaseProtocol;
  UINTN size = 0;
  if (database->ExportPackageLists(database, handle, &size, nullptr) != EFI_BUFFER_TOO_SMALL) __builtin_trap();
  std::vector<uint8_t> bytes(size);
  auto *header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(bytes.data());
  if (database->ExportPackageLists(database, handle, &size, header) != EFI_SUCCESS) __builtin_trap();
  return bytes;
}

// Well-formed UTF-8 holding no control character other than a line end: what a terminal shows
// as text and what an XML reader takes.
bool CleanUtf8(const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    uint8_t lead = uint8_t(text[at]);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || at + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
    for (size_t i = 1; i < length; i++) {
      uint8_t next = uint8_t(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800);
    bool control = (code < 0x20 && code != '\n') || (code >= 0x7F && code < 0xA0);
    if (overlong || control || (code >= 0xD800 && code <= 0xDFFF) || code >= 0xFFFE) return false;
    at += length;
  }
  return true;
}

// The page as `boardsim page` shows it, plain, in colour and as SVG, and the report's JSON of the
// strings. `boardsim page` draws one language, en-US unless told otherwise (a list without it
// shows its first language); the boot report's page text is the same screens in two languages.
void Render(boardsim::Machine &machine) {
  boardsim::HiiSnapshot snapshot = boardsim::TakeHiiSnapshot(machine.platform.hii, machine.variables);
  (void)boardsim::HiiJson(snapshot).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::vector<boardsim::hii::CaptionedScreen> screens;
  for (const auto &page : boardsim::SnapshotPages(snapshot, "en-US")) {
    boardsim::hii::TextScreen screen = boardsim::hii::ComposeSetupScreen(page);
    if (!CleanUtf8(boardsim::hii::ScreenText(screen, false))) __builtin_trap();
    (void)boardsim::hii::ScreenText(screen, true);
    screens.push_back({boardsim::hii::PageCaption(page), screen});
  }
  if (!CleanUtf8(boardsim::hii::ScreensSvg(screens))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  auto *header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(bytes.data());
  header->PackageLength = uint32_t(size);

  EmulatedServices services;
  boardsim::Machine &machine = services.machine;

  EFI_HII_HANDLE handle = nullptr;
  EFI_STATUS status = gHiiDatabase->NewPackageList(gHiiDatabase, header, nullptr, &handle);
  if (EFI_ERROR(status)) {
    // A refusal is reported with its reason.
    if (handle != nullptr || machine.faults.size() != 1 || machine.faults[0].detail.empty()) __builtin_trap();
    return 0;
  }
  boardsim::hii::HiiRecord *record = machine.platform.hii.database.Find(handle);

  CHAR16 text[] = u"\xFFF1\x78C1\x76D8\xFFF0 disk";
  for (EFI_STRING_ID id : SomeStringIds(record->list)) (void)HiiSetString(handle, id, text, nullptr);
  (void)HiiSetString(handle, 0, text, nullptr);
  EFI_STRING_ID added = 0;
  CHAR16 name[] = u"Fran\x00E7" u"ais";
  (void)gHiiString->NewString(gHiiString, handle, &added, "fr-FR", name, text, nullptr);

  // What the database holds after the changes is a list it would take again, byte for byte.
  std::vector<uint8_t> exported = ExportThroughProtocol(machine, handle);
  boardsim::hii::PackageList again;
  boardsim::hii::DecodeError error;
  if (!boardsim::hii::DecodePackageList(exported, again, error)) __builtin_trap();
  if (again.Export() != exported) __builtin_trap();
  Render(machine);

  if (gHiiDatabase->RemovePackageList(gHiiDatabase, handle) != EFI_SUCCESS) __builtin_trap();
  if (!services.LeftClean()) __builtin_trap();
  return 0;
}
