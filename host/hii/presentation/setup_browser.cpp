/*
 * Builds the page a setup browser would show for each formset: the statements of its first form,
 * with current values and grayed state. BrowseFormsets picks the strings and gives each formset
 * its own FormsetReader, which first collects varstores and questions and then walks the form,
 * evaluating conditions as it meets them. Question values come from variables read on demand
 * through the supplied callback and cached by varstore. A missing optional stands for an undefined
 * value throughout; it passes through expressions and finally counts as false.
 */
#include "setup_browser.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <span>

#include <uefi/ifr.h>

namespace boardsim::hii {
namespace {

using Value = std::optional<uint64_t>;

// Filled from the varstore opcodes. The name, GUID and size are set only for EFI varstores and are
// what the variable is looked up by.
struct VarStore {
  bool efi = false;  // buffer varstores are reached through configuration access, not modelled
  std::u16string name;
  EFI_GUID guid{};
  size_t size = 0;
};

// The offset and width locate the value within the varstore's bytes. An empty fallback leaves the
// question undefined when those bytes are unavailable.
struct Question {
  uint16_t varStore = 0;
  uint16_t offset = 0;
  unsigned width = 0;  // bytes of storage; 0 when the browser does not read this kind
  Value fallback;      // the standard default, used when the storage cannot be read
};

// Marks where a condition's expression ends, so it also lists opcodes that Walk draws nothing for.
// A statement left out would be evaluated as part of the expression, leaving an undefined value on
// the stack and hiding itself from the walk.
bool IsStatement(uint8_t opcode) {
  switch (opcode) {
  case EFI_IFR_SUBTITLE_OP: case EFI_IFR_TEXT_OP: case EFI_IFR_IMAGE_OP: case EFI_IFR_ONE_OF_OP:
  case EFI_IFR_CHECKBOX_OP: case EFI_IFR_NUMERIC_OP: case EFI_IFR_PASSWORD_OP: case EFI_IFR_ACTION_OP:
  case EFI_IFR_RESET_BUTTON_OP: case EFI_IFR_REF_OP: case EFI_IFR_DATE_OP: case EFI_IFR_TIME_OP:
  case EFI_IFR_STRING_OP: case EFI_IFR_ORDERED_LIST_OP: case EFI_IFR_SUPPRESS_IF_OP:
  case EFI_IFR_GRAY_OUT_IF_OP: case EFI_IFR_DISABLE_IF_OP: case EFI_IFR_LOCKED_OP: case EFI_IFR_GUID_OP:
  case EFI_IFR_DEFAULT_OP: case EFI_IFR_ONE_OF_OPTION_OP: case EFI_IFR_REFRESH_OP: case EFI_IFR_ANIMATION_OP:
  case EFI_IFR_FORM_OP: case EFI_IFR_FORM_MAP_OP: case EFI_IFR_MODAL_TAG_OP: case EFI_IFR_REFRESH_ID_OP:
    return true;
  default:
    return false;
  }
}

// These opcodes share the layout Collect reads: question id at byte 6, varstore id at 8 and offset
// at 10. Text and subtitle opcodes are absent because they carry no question id.
bool HasQuestionHeader(uint8_t opcode) {
  switch (opcode) {
  case EFI_IFR_ONE_OF_OP: case EFI_IFR_CHECKBOX_OP: case EFI_IFR_NUMERIC_OP: case EFI_IFR_PASSWORD_OP:
  case EFI_IFR_ACTION_OP: case EFI_IFR_REF_OP: case EFI_IFR_DATE_OP: case EFI_IFR_TIME_OP:
  case EFI_IFR_STRING_OP: case EFI_IFR_ORDERED_LIST_OP: case EFI_IFR_RESET_BUTTON_OP:
    return true;
  default:
    return false;
  }
}

// Little-endian number of `width` bytes at `at` in the opcode; nullopt when it is not there.
Value NumberAt(const IfrOp &op, size_t at, unsigned width) {
  if (!op.Fields().Has(at, width)) return std::nullopt;
  uint64_t value = 0;
  // The lowest byte comes first: 0x34 followed by 0x12 gives 0x1234. The cast comes before the
  // shift so that the upper bytes of an 8-byte value are not lost.
  for (unsigned i = 0; i < width; i++) value |= uint64_t(op.bytes[at + i]) << (8 * i);
  return value;
}

// Types that are not plain numbers, such as strings, dates and times, give no value, so an option
// of such a type cannot match.
Value TypedValue(const IfrOp &op, size_t at, uint8_t type) {
  switch (type) {
  case EFI_IFR_TYPE_NUM_SIZE_8: case EFI_IFR_TYPE_BOOLEAN: return NumberAt(op, at, 1);
  case EFI_IFR_TYPE_NUM_SIZE_16: return NumberAt(op, at, 2);
  case EFI_IFR_TYPE_NUM_SIZE_32: return NumberAt(op, at, 4);
  case EFI_IFR_TYPE_NUM_SIZE_64: return NumberAt(op, at, 8);
  default: return std::nullopt;
  }
}

class FormsetReader {
 public:
  // The formset, strings and reader callback are held by reference or pointer and must outlive
  // this object.
  FormsetReader(const IfrOp &formset, const StringPackage *strings, const VariableReader &readVariable)
      : formset_(formset), strings_(strings), readVariable_(readVariable) {}

  FormsetPage Read() {
    FormsetPage page;
    // The GUID follows the 2-byte opcode header and takes 16 bytes, which puts the title id at 18
    // and the help id at 20.
    std::memcpy(&page.formsetGuid, formset_.bytes.data() + 2, sizeof(EFI_GUID));
    page.title = Text(formset_.U16(18));
    page.help = Text(formset_.U16(20));
    // Has to finish before the walk, since a condition may name a question that is declared later
    // or in another form.
    Collect(formset_.children);
    for (const IfrOp &op : formset_.children) {
      if (op.opcode != EFI_IFR_FORM_OP) continue;
      // The first form's title replaces the formset's, while the help text stays the formset's.
      // Without a form, both remain and the page has no statements.
      page.title = Text(op.U16(4));
      Walk(op.children, false, page);
      break;
    }
    return page;
  }

 private:
  std::u16string Text(uint16_t id) const {
    // Id 0 means no string. An id missing from the chosen language gives empty text too, with no
    // search in other languages.
    if (id == 0 || strings_ == nullptr) return {};
    auto it = strings_->strings.find(id);
    return it == strings_->strings.end() ? std::u16string() : it->second.text;
  }

  // Varstores and questions of the whole formset, whatever form they sit in.
  void Collect(const std::vector<IfrOp> &ops) {
    for (const IfrOp &op : ops) {
      if (op.opcode == EFI_IFR_VARSTORE_EFI_OP) {
        VarStore &store = stores_[op.U16(2)];
        store.efi = true;
        std::memcpy(&store.guid, op.bytes.data() + 4, sizeof(EFI_GUID));
        store.size = op.U16(24);
        // The name is stored as 8-bit characters and widened one by one, up to the terminator or
        // the end of the opcode.
        for (size_t at = 26; at < op.bytes.size() && op.bytes[at] != 0; at++) store.name.push_back(op.bytes[at]);
      } else if (op.opcode == EFI_IFR_VARSTORE_OP) {
        // Recorded as not readable, so Storage returns nothing for it and its questions show their
        // defaults.
        stores_[op.U16(18)].efi = false;
      } else if (HasQuestionHeader(op.opcode)) {
        Question &question = questions_[op.U16(6)];
        question.varStore = op.U16(8);
        question.offset = op.U16(10);
        if (op.opcode == EFI_IFR_NUMERIC_OP || op.opcode == EFI_IFR_ONE_OF_OP) {
          // The size bits are a power of two: 0, 1, 2 and 3 give 1, 2, 4 and 8 bytes.
          question.width = 1u << (op.U8(13) & EFI_IFR_NUMERIC_SIZE);
        } else if (op.opcode == EFI_IFR_CHECKBOX_OP) {
          question.width = 1;
          question.fallback = (op.U8(13) & EFI_IFR_CHECKBOX_DEFAULT) != 0 ? 1 : 0;
        }
        // Runs after the checkbox flag was read, so an explicit standard default takes precedence
        // over it. Defaults of other classes are ignored.
        for (const IfrOp &child : op.children) {
          if (child.opcode == EFI_IFR_DEFAULT_OP && child.U16(2) == EFI_HII_DEFAULT_CLASS_STANDARD) {
            question.fallback = TypedValue(child, 5, child.U8(4));
          }
        }
      }
      // The recursion reaches questions inside forms and conditions, whether or not those
      // conditions hold.
      Collect(op.children);
    }
  }

  const std::vector<uint8_t> *Storage(uint16_t id) {
    auto cached = storage_.find(id);
    // A failed read is cached as an empty optional, so the callback is asked at most once per
    // varstore in this formset.
    if (cached != storage_.end()) return cached->second ? &*cached->second : nullptr;
    auto store = stores_.find(id);
    std::optional<std::vector<uint8_t>> bytes;
    if (store != stores_.end() && store->second.efi) {
      bytes = readVariable_(store->second.name, store->second.guid, store->second.size);
    }
    // Map nodes do not move when others are added, so the returned pointer stays valid for the
    // reader's lifetime.
    auto &slot = storage_[id] = std::move(bytes);
    return slot ? &*slot : nullptr;
  }

  Value QuestionValue(uint16_t id) {
    auto it = questions_.find(id);
    // An unknown question, or one of a kind whose width was not set, is undefined and does not use
    // its fallback.
    if (it == questions_.end() || it->second.width == 0) return std::nullopt;
    const Question &question = it->second;
    const std::vector<uint8_t> *bytes = Storage(question.varStore);
    // The whole value must fit in what was read. With 8 bytes available, a 4-byte question at
    // offset 6 would end at 10 and takes its default.
    if (bytes == nullptr || question.offset + question.width > bytes->size()) return question.fallback;
    uint64_t value = 0;
    for (unsigned i = 0; i < question.width; i++) value |= uint64_t((*bytes)[question.offset + i]) << (8 * i);
    return value;
  }

  // Evaluates the expression at the start of a condition's scope; `first` is left on the first
  // opcode after it. An expression the browser cannot evaluate counts as false.
  bool Condition(const std::vector<IfrOp> &ops, size_t &first) {
    std::vector<Value> stack;
    // If no statement follows, the index ends at the size of the list and the body the caller
    // builds from it is empty.
    for (first = 0; first < ops.size() && !IsStatement(ops[first].opcode); first++) {
      Apply(ops[first], stack);
    }
    // The result is the value on top of the stack. An empty stack or an undefined top gives false,
    // so a suppress-if that cannot be evaluated leaves its body visible.
    return !stack.empty() && stack.back() && *stack.back() != 0;
  }

  // Runs one opcode of a postfix expression: operands push values, and operators replace their
  // operands with a result. Popping an empty stack gives an undefined value instead of failing.
  void Apply(const IfrOp &op, std::vector<Value> &stack) {
    auto pop = [&]() -> Value {
      if (stack.empty()) return std::nullopt;
      Value value = stack.back();
      stack.pop_back();
      return value;
    };
    auto binary = [&](auto fn) {
      // The right operand was pushed last and so comes off first. With 5 and then 3 on the stack,
      // subtract gives 2; swapping the pops would also reverse the ordered comparisons.
      Value right = pop(), left = pop();
      // One undefined operand makes the result undefined, even for false AND undefined or true OR
      // undefined.
      stack.push_back(left && right ? fn(*left, *right) : Value());
    };
    switch (op.opcode) {
    case EFI_IFR_TRUE_OP: case EFI_IFR_ONE_OP: stack.push_back(1); break;
    case EFI_IFR_FALSE_OP: case EFI_IFR_ZERO_OP: stack.push_back(0); break;
    case EFI_IFR_ONES_OP: stack.push_back(~uint64_t(0)); break;
    case EFI_IFR_UINT8_OP: stack.push_back(NumberAt(op, 2, 1)); break;
    case EFI_IFR_UINT16_OP: stack.push_back(NumberAt(op, 2, 2)); break;
    case EFI_IFR_UINT32_OP: stack.push_back(NumberAt(op, 2, 4)); break;
    case EFI_IFR_UINT64_OP: stack.push_back(NumberAt(op, 2, 8)); break;
    case EFI_IFR_QUESTION_REF1_OP: stack.push_back(QuestionValue(op.U16(2))); break;
    case EFI_IFR_EQ_ID_VAL_OP: {
      Value value = QuestionValue(op.U16(2));
      // The stored value is compared at full width, so a 4-byte question holding 0x10005 does not
      // equal the 16-bit operand 5.
      stack.push_back(value ? Value(*value == op.U16(4)) : Value());
      break;
    }
    case EFI_IFR_EQ_ID_ID_OP: {
      Value a = QuestionValue(op.U16(2)), b = QuestionValue(op.U16(4));
      stack.push_back(a && b ? Value(*a == *b) : Value());
      break;
    }
    case EFI_IFR_EQ_ID_VAL_LIST_OP: {
      Value value = QuestionValue(op.U16(2));
      bool found = false;
      // The count can be used as the bound because decoding refused a list opcode too short for
      // it. An undefined question skips the loop.
      for (size_t i = 0; value && i < op.U16(4); i++) found = found || *value == op.U16(6 + 2 * i);
      stack.push_back(value ? Value(found) : Value());
      break;
    }
    case EFI_IFR_NOT_OP: {
      Value value = pop();
      // Logical negation: 2 becomes 0 and 0 becomes 1, unlike the bitwise form below, which flips
      // all 64 bits.
      stack.push_back(value ? Value(*value == 0) : Value());
      break;
    }
    case EFI_IFR_BITWISE_NOT_OP: {
      Value value = pop();
      stack.push_back(value ? Value(~*value) : Value());
      break;
    }
    case EFI_IFR_AND_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a && b; }); break;
    case EFI_IFR_OR_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a || b; }); break;
    case EFI_IFR_EQUAL_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a == b; }); break;
    case EFI_IFR_NOT_EQUAL_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a != b; }); break;
    case EFI_IFR_GREATER_THAN_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a > b; }); break;
    case EFI_IFR_GREATER_EQUAL_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a >= b; }); break;
    case EFI_IFR_LESS_THAN_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a < b; }); break;
    case EFI_IFR_LESS_EQUAL_OP: binary([](uint64_t a, uint64_t b) -> uint64_t { return a <= b; }); break;
    case EFI_IFR_BITWISE_AND_OP: binary([](uint64_t a, uint64_t b) { return a & b; }); break;
    case EFI_IFR_BITWISE_OR_OP: binary([](uint64_t a, uint64_t b) { return a | b; }); break;
    // Arithmetic is unsigned and 64 bits wide whatever the operand widths, so 0 - 1 wraps to the
    // largest value.
    case EFI_IFR_ADD_OP: binary([](uint64_t a, uint64_t b) { return a + b; }); break;
    case EFI_IFR_SUBTRACT_OP: binary([](uint64_t a, uint64_t b) { return a - b; }); break;
    case EFI_IFR_MULTIPLY_OP: binary([](uint64_t a, uint64_t b) { return a * b; }); break;
    default:
      // Anything else (division, strings, rules, ...) leaves an undefined value.
      stack.push_back(std::nullopt);
      break;
    }
  }

  std::u16string ValueText(const IfrOp &op) {
    switch (op.opcode) {
    case EFI_IFR_TEXT_OP:
      return Text(op.U16(6));
    case EFI_IFR_CHECKBOX_OP: {
      Value value = QuestionValue(op.U16(6));
      // An undefined checkbox looks the same as a cleared one, whereas numeric and one-of
      // questions show nothing when undefined.
      return value && *value != 0 ? u"[X]" : u"[ ]";
    }
    case EFI_IFR_NUMERIC_OP: {
      Value value = QuestionValue(op.U16(6));
      if (!value) return {};
      bool hex = (op.U8(13) & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_UINT_HEX;
      char text[24];
      // The buffer is large enough for the longest result, 20 decimal digits and the terminator.
      std::snprintf(text, sizeof(text), hex ? "0x%llX" : "%llu", static_cast<unsigned long long>(*value));
      return std::u16string(text, text + std::strlen(text));
    }
    case EFI_IFR_ONE_OF_OP: {
      Value value = QuestionValue(op.U16(6));
      for (const IfrOp &option : op.children) {
        // The test of the question's value is needed because two empty optionals compare equal:
        // without it, an undefined question would pick the first option of an unsupported type.
        if (option.opcode == EFI_IFR_ONE_OF_OPTION_OP && value && TypedValue(option, 6, option.U8(5)) == value) {
          return Text(option.U16(2));
        }
      }
      return {};
    }
    default:
      return {};
    }
  }

  // Question kinds without an entry of their own, such as passwords, dates and strings, are still
  // listed but as other.
  static StatementKind KindOf(uint8_t opcode) {
    switch (opcode) {
    case EFI_IFR_SUBTITLE_OP: return StatementKind::kSubtitle;
    case EFI_IFR_TEXT_OP: return StatementKind::kText;
    case EFI_IFR_NUMERIC_OP: return StatementKind::kNumeric;
    case EFI_IFR_CHECKBOX_OP: return StatementKind::kCheckbox;
    case EFI_IFR_ONE_OF_OP: return StatementKind::kOneOf;
    case EFI_IFR_REF_OP: return StatementKind::kGoto;
    case EFI_IFR_ACTION_OP: return StatementKind::kAction;
    default: return StatementKind::kOther;
    }
  }

  // Appends statements in opcode order. The grayed state is passed down by value, so it covers a
  // condition's body and ends with it.
  void Walk(std::span<const IfrOp> ops, bool grayed, FormsetPage &page) {
    for (const IfrOp &op : ops) {
      switch (op.opcode) {
      case EFI_IFR_SUPPRESS_IF_OP:
      case EFI_IFR_DISABLE_IF_OP:
      case EFI_IFR_GRAY_OUT_IF_OP: {
        size_t first;
        bool holds = Condition(op.children, first);
        // Skips the expression opcodes, which share the child list with the statements they
        // control.
        std::span<const IfrOp> body(op.children.data() + first, op.children.size() - first);
        if (op.opcode == EFI_IFR_GRAY_OUT_IF_OP) {
          // Graying accumulates: an inner condition that is false does not lift the graying of an
          // outer one. A true suppress-if or disable-if drops its whole body instead.
          Walk(body, grayed || holds, page);
        } else if (!holds) {
          Walk(body, grayed, page);
        }
        break;
      }
      case EFI_IFR_SUBTITLE_OP:
        page.statements.push_back({StatementKind::kSubtitle, Text(op.U16(2)), {}, Text(op.U16(4)), grayed});
        // A subtitle may open a scope, and the statements inside it follow it on the page.
        Walk(op.children, grayed, page);
        break;
      case EFI_IFR_TEXT_OP: case EFI_IFR_ONE_OF_OP: case EFI_IFR_CHECKBOX_OP: case EFI_IFR_NUMERIC_OP:
      case EFI_IFR_PASSWORD_OP: case EFI_IFR_ACTION_OP: case EFI_IFR_RESET_BUTTON_OP: case EFI_IFR_REF_OP:
      case EFI_IFR_DATE_OP: case EFI_IFR_TIME_OP: case EFI_IFR_STRING_OP: case EFI_IFR_ORDERED_LIST_OP:
        page.statements.push_back({KindOf(op.opcode), Text(op.U16(2)), ValueText(op), Text(op.U16(4)), grayed});
        break;
      default:
        break;
      }
    }
  }

  const IfrOp &formset_;
  const StringPackage *strings_;
  const VariableReader &readVariable_;
  std::map<uint16_t, VarStore> stores_;
  std::map<uint16_t, Question> questions_;
  // By varstore id. A missing entry means not yet tried, an empty optional that the read gave
  // nothing.
  std::map<uint16_t, std::optional<std::vector<uint8_t>>> storage_;
};

}  // namespace

VariableReader ReadVariablesFrom(const VariableStore &store) {
  // The store is captured by reference and must outlive the returned function. Its current
  // contents are read at each call.
  return [&store](const std::u16string &name, const EFI_GUID &guid, size_t maxSize) {
    std::vector<uint8_t> bytes(maxSize);
    UINTN size = maxSize;
    UINT32 attributes = 0;
    EFI_STATUS status = store.Get(name.c_str(), &guid, &attributes, &size, bytes.data());
    // A variable longer than the varstore is read whole and its first bytes used, as the DXE
    // core's browser does.
    if (status == EFI_BUFFER_TOO_SMALL) {
      // The failed call has put the needed size in place. For a 12-byte variable and an 8-byte
      // varstore, the second call reads 12 bytes and the final resize keeps 8.
      bytes.resize(size);
      status = store.Get(name.c_str(), &guid, &attributes, &size, bytes.data());
    }
    if (EFI_ERROR(status)) return std::optional<std::vector<uint8_t>>();
    // A variable shorter than the varstore gives a shorter vector without padding, so questions
    // beyond its end take their defaults.
    bytes.resize(std::min<size_t>(size, maxSize));
    return std::optional<std::vector<uint8_t>>(std::move(bytes));
  };
}

std::vector<FormsetPage> BrowseFormsets(const PackageList &list, const std::string &language,
                                        const VariableReader &readVariable) {
  const StringPackage *strings = list.FindLanguage(language);
  // Without the requested language the first string package is used, and with none at all the
  // texts stay empty.
  if (strings == nullptr) {
    for (const auto &package : list.packages) {
      if (package.strings) {
        strings = &*package.strings;
        break;
      }
    }
  }
  std::vector<FormsetPage> pages;
  for (const auto &package : list.packages) {
    if (!package.forms) continue;
    for (const IfrOp &op : package.forms->roots) {
      if (op.opcode != EFI_IFR_FORM_SET_OP) continue;
      // A fresh reader per formset keeps the ids of one formset from resolving to another's
      // questions or varstores. It also means a variable used by two formsets is read once for
      // each.
      FormsetPage page = FormsetReader(op, strings, readVariable).Read();
      // Names the language actually used, which after the fallback can differ from the one asked
      // for.
      page.language = strings != nullptr ? strings->PrimaryLanguage() : std::string();
      pages.push_back(std::move(page));
    }
  }
  return pages;
}

}  // namespace boardsim::hii
