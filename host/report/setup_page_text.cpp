/*
 * Renders a snapshot's formset pages as text, the en-US ones first and then the zh-Hans ones, each
 * under a caption with its GUID and language.
 */
#include "setup_page_text.h"

#include "../core/efi_guid.h"
#include "../hii/presentation/page_text.h"
#include "../hii/presentation/setup_screen.h"
#include "../hii/presentation/snapshot_pages.h"

namespace boardsim {

std::string SetupPagesText(const HiiSnapshot &snapshot) {
  std::string out;
  for (const char *language : {"en-US", "zh-Hans"}) {
    for (const hii::FormsetPage &page : SnapshotPages(snapshot, language)) {
      out += "  " + GuidText(page.formsetGuid) + " in " + hii::PrintableTag(page.language) + "\n";
      out += hii::ScreenText(hii::ComposeSetupScreen(page), false);
      out += "\n";
    }
  }
  // Empty output means neither language gave a page.
  if (out.empty()) out = snapshot.taken ? "  (no formset page was published)\n" : "  (setup was not entered)\n";
  return out;
}

}  // namespace boardsim
