// The setup browser's reading of a published formset: the first form of each formset, its
// visible statements with prompt and value in one language, and which of them are grayed out.
// Conditions (suppress, gray-out, disable) are evaluated against the question values in the
// formset's EFI varstores, read from the variable store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <uefi/base.h>

#include "../../services/variables.h"
#include "../package_list.h"

namespace boardsim::hii {

enum class StatementKind { kSubtitle, kText, kNumeric, kCheckbox, kOneOf, kGoto, kAction, kOther };

struct PageStatement {
  StatementKind kind = StatementKind::kText;
  std::u16string prompt;  // string values as stored, wide/narrow controls included
  std::u16string value;
  std::u16string help;
  bool grayed = false;
};

struct FormsetPage {
  EFI_GUID formsetGuid{};
  std::u16string title;  // the form's title
  std::u16string help;   // the formset's help
  std::string language;  // the language the strings were taken from
  std::vector<PageStatement> statements;  // visible statements in order
};

// The bytes of an EFI variable read with a buffer of maxSize bytes; nullopt when it does not
// exist or does not fit.
using VariableReader =
    std::function<std::optional<std::vector<uint8_t>>(const std::u16string &name, const EFI_GUID &guid, size_t maxSize)>;

VariableReader ReadVariablesFrom(const VariableStore &store);

// One page per formset in the list's forms packages. Strings come from `language`, or from the
// list's first language when it has none in `language`.
std::vector<FormsetPage> BrowseFormsets(const PackageList &list, const std::string &language,
                                        const VariableReader &readVariable);

}  // namespace boardsim::hii
