// The whole-boot input as text: the walkers of board_records.h that print a board's records and
// describe the format.
#include <array>
#include <cinttypes>
#include <cstdio>

#include "board/guid_text.h"
#include "board_bytes.h"
#include "board_records.h"
#include "field_numbers.h"

namespace boardsim::fuzz {
namespace {

// Writes uppercase digits without padding, so 255 becomes "0xFF" and 0 becomes "0x0". The longest
// result, "0x" plus 16 digits and the terminator, takes 19 of the 24 bytes.
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%" PRIX64, value);
  return text;
}

// These overloads let Choice and KnownOr format whichever entry type a walker passes. A new entry
// type needs its own overload here, declared before the classes if it is a plain type such as an
// integer.
std::string ValueText(const std::string &text) { return text; }
std::string ValueText(uint64_t address) { return Hex(address); }
// A GUID that FindProtocol recognises is shown by name; a null result falls back to the formatted
// GUID.
std::string ValueText(const Guid &guid) {
  const KnownProtocol *protocol = FindProtocol(guid);
  return protocol != nullptr ? std::string(protocol->name) : FormatGuid(guid);
}
std::string ValueText(const VariableId &id) { return id.name + " " + FormatGuid(id.guid); }

// Leaves out the parts that change nothing: no "lo +" when lo is 0, no multiplier when step is 1.
// With lo 2, hi 10, step 4 and a count() of 3 the text is "2 + 4 × (n mod 3) (2..10)".
std::string RangeText(const RangeShape &shape) {
  std::string text = shape.lo == 0 ? "" : std::to_string(shape.lo) + " + ";
  text += shape.step == 1 ? "n mod " + std::to_string(shape.count())
                          : std::to_string(shape.step) + " × (n mod " + std::to_string(shape.count()) + ")";
  return text + " (" + std::to_string(shape.lo) + ".." + std::to_string(shape.hi) + ")";
}

// Prints each field as `name = value`, fields of list items as `name[i].field`.
class Printer {
 public:
  std::string text;

  template <class T>
  void Word(const char *name, T &value) {
    Line(name, Hex(uint64_t(value)));
  }
  void Flag(const char *name, bool &value) { Line(name, value ? "true" : "false"); }
  // The bounds are std::type_identity_t so that T is deduced from the value alone; plain literals
  // can then be passed as bounds without conflicting deductions.
  template <class T>
  void Range(const char *name, T &value, std::type_identity_t<T>, std::type_identity_t<T>, uint64_t = 1) {
    Line(name, std::to_string(AsInteger(value)));
  }
  template <class T>
  void MaybeRange(const char *name, std::optional<T> &value, int64_t, int64_t) {
    Line(name, value ? std::to_string(AsInteger(*value)) : "none");
  }
  template <class T, class Entry>
  void Choice(const char *name, T &value, std::span<const Entry>, size_t, const char *) {
    Line(name, ValueText(value));
  }
  // A value found in the known list takes one line; otherwise other() prints the fields that spell
  // it out, through this same printer.
  template <class T, class Other>
  void KnownOr(const char *name, T &value, std::span<const T> known, Other other) {
    if (std::find(known.begin(), known.end(), value) != known.end()) {
      Line(name, ValueText(value));
    } else {
      other();
    }
  }
  void Text(const char *name, std::string &value, size_t, size_t, char, char) { Line(name, "\"" + value + "\""); }
  void ByteString(const char *name, std::vector<uint8_t> &value, size_t, size_t) { Bytes(name, value); }
  // Two bytes 0x0A and 0xFF print as "2 bytes: 0a ff". Each step writes a space and two digits,
  // which with the terminator fill hex exactly.
  void Bytes(const char *name, std::span<uint8_t> value) {
    std::string bytes = std::to_string(value.size()) + " bytes:";
    for (uint8_t byte : value) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), " %02x", byte);
      bytes += hex;
    }
    Line(name, bytes);
  }
  void Guid(const char *name, boardsim::Guid &guid) { Line(name, FormatGuid(guid)); }
  template <class T, class Fields>
  void Optional(const char *name, std::optional<T> &value, Fields fields) {
    if (value) {
      fields(*value);
    } else {
      Line(name, "none");
    }
  }
  // Lists the indices of the set flags, so {true, false, true} prints "0 2".
  void Bits(const char *name, std::span<bool> flags) {
    std::string set;
    for (size_t i = 0; i < flags.size(); i++) {
      if (flags[i]) set += (set.empty() ? "" : " ") + std::to_string(i);
    }
    Line(name, set.empty() ? "none" : set);
  }
  // Unlike Bits, keeps a place for each value, so positions can be read off: 5, absent, 0 prints
  // "0x5, none, 0x0".
  void Masked(const char *name, std::span<std::optional<uint8_t>> values) {
    std::string given;
    for (const std::optional<uint8_t> &value : values) given += (given.empty() ? "" : ", ") + (value ? Hex(*value) : "none");
    Line(name, given);
  }
  template <class T, class Fields>
  void List(const char *name, std::vector<T> &items, size_t, size_t, Fields fields) {
    Line(name, std::to_string(items.size()) + " items");
    // Saved because prefix_ is rebuilt for each item. Starting from the outer prefix makes nested
    // lists read as `a[0].b[1].c`, and restoring it afterwards keeps later fields out of the last
    // item's scope.
    std::string outer = prefix_;
    for (size_t i = 0; i < items.size(); i++) {
      prefix_ = outer + name + "[" + std::to_string(i) + "].";
      fields(items[i]);
    }
    prefix_ = outer;
  }
  template <class Fields>
  void When(const char *, bool condition, Fields fields) {
    if (condition) fields();
  }
  // The change is not run, so printing shows the item as it stands.
  template <class Change>
  void Rule(const char *, Change) {}

 private:
  void Line(const char *name, const std::string &value) { text += "  " + prefix_ + name + " = " + value + "\n"; }
  std::string prefix_;
};

// One row per field: its name, its bytes and how its value is read; a rule goes with the field
// before it. Fields of list items are `name[i].field`; a condition follows the name.
class Describer {
 public:
  // The byte count is text because it can depend on the input, as in "length" or "1 + 4".
  struct Row {
    std::string field, bytes, value;
  };
  std::vector<Row> rows;

  template <class T>
  void Word(const char *name, T &) {
    Add(name, sizeof(T), "as is");
  }
  void Flag(const char *name, bool &) { Add(name, 1, "bit 0"); }
  template <class T>
  void Range(const char *name, T &, std::type_identity_t<T> lo, std::type_identity_t<T> hi, uint64_t step = 1) {
    RangeShape shape{AsInteger(lo), AsInteger(hi), step};
    Add(name, shape.bytes(), RangeText(shape));
  }
  template <class T>
  void MaybeRange(const char *name, std::optional<T> &, int64_t lo, int64_t hi) {
    // The top bit of the field says whether a value is present: for a two-byte shape that is bit 8
    // * 2 - 1 = 15.
    MaybeRangeShape shape{{lo, hi}};
    Add(name, shape.bytes(), "with bit " + std::to_string(8 * shape.bytes() - 1) + " set: " + RangeText(shape.range) +
                                 "; else none");
  }
  template <class T, class Entry>
  void Choice(const char *name, T &, std::span<const Entry>, size_t bytes, const char *what) {
    Add(name, bytes, std::string("one of ") + what + ": the (n mod their number)-th");
  }
  // Runs other() whatever the value is, since the table has to show both alternatives. The pushed
  // condition marks the rows added inside and must be popped before returning, or it would stick
  // to the fields that follow.
  template <class T, class Other>
  void KnownOr(const char *name, T &, std::span<const T> known, Other other) {
    std::string list;
    for (size_t i = 0; i < known.size(); i++) list += (i == 0 ? "" : ", ") + std::to_string(i) + " " + ValueText(known[i]);
    Add(name, 1, list + "; else (0xFF written) the fields marked \"other\"");
    conditions_.push_back("other");
    other();
    conditions_.pop_back();
  }
  void Text(const char *name, std::string &, size_t lo, size_t hi, char first, char last) {
    Add(std::string(name) + " length", RangeShape{int64_t(lo), int64_t(hi)}.bytes(),
        RangeText(RangeShape{int64_t(lo), int64_t(hi)}));
    // For 'a' to 'z' this gives "each 0x61 + n mod 26 ('a'..'z')". The cast to uint8_t keeps a
    // negative char from widening to a 64-bit value full of leading Fs.
    Add(std::string(name) + " characters", "length",
        "each " + Hex(uint8_t(first)) + " + n mod " + std::to_string(last - first + 1) + " ('" + first + "'..'" +
            last + "')");
  }
  void ByteString(const char *name, std::vector<uint8_t> &, size_t lo, size_t hi) {
    RangeShape shape{int64_t(lo), int64_t(hi)};
    Add(std::string(name) + " length", shape.bytes(), RangeText(shape));
    Add(name, "length", "as they are");
  }
  void Bytes(const char *name, std::span<uint8_t> bytes) { Add(name, bytes.size(), "as they are"); }
  void Guid(const char *name, boardsim::Guid &) { Add(name, 16, "in EFI_GUID byte order"); }
  template <class T, class Fields>
  void Optional(const char *name, std::optional<T> &, Fields fields) {
    Add(std::string(name) + " given", 1, "bit 0");
    conditions_.push_back(std::string("when ") + name + " given");
    // The optional passed in may be empty, so a value-initialised T stands in for it; T must be
    // default-constructible.
    T item{};
    fields(item);
    conditions_.pop_back();
  }
  void Bits(const char *name, std::span<bool> flags) {
    Add(name, 1, "bit i for the i-th of " + std::to_string(flags.size()));
  }
  void Masked(const char *name, std::span<std::optional<uint8_t>> values) {
    std::string count = std::to_string(values.size());
    Add(name, "1 + " + count,
        "a byte with bit i set when the i-th is given, then " + count + " bytes, one for each (read either way)");
  }
  // Describes one sample item under the literal index `[i]`, whether or not the vector holds
  // anything, so a list adds its item fields once.
  template <class T, class Fields>
  void List(const char *name, std::vector<T> &, size_t lo, size_t hi, Fields fields) {
    RangeShape shape{int64_t(lo), int64_t(hi)};
    Add(std::string(name) + " count", shape.bytes(), RangeText(shape));
    std::string outer = prefix_;
    prefix_ = outer + name + "[i].";
    T item{};
    fields(item);
    prefix_ = outer;
  }
  // Ignores the condition's current value and visits the fields anyway, turning the condition into
  // a note on their rows.
  template <class Fields>
  void When(const char *what, bool, Fields fields) {
    conditions_.push_back(std::string("when ") + what);
    fields();
    conditions_.pop_back();
  }
  template <class Change>
  void Rule(const char *what, Change) {
    // Needs at least one row already added, because back() on an empty vector is undefined; a
    // walker must therefore name a field before its first rule.
    rows.back().value += "; then " + std::string(what);
  }

 private:
  void Add(const std::string &name, size_t bytes, const std::string &value) { Add(name, std::to_string(bytes), value); }
  // Conditions are appended outermost first, each in its own parentheses, so a field under two of
  // them reads `name` (when x) (other).
  void Add(const std::string &name, const std::string &bytes, const std::string &value) {
    std::string field = "`" + prefix_ + name + "`";
    for (const std::string &condition : conditions_) field += " (" + condition + ")";
    rows.push_back({field, bytes, value});
  }
  std::string prefix_;
  // Used as a stack: each method that pushes a condition pops it after its callback.
  std::vector<std::string> conditions_;
};

}  // namespace

std::string BoardText(const BoardConfig &board) {
  Printer printer;
  ForEachKind([&]<class Kind>() {
    // The walkers take fields by non-const reference, so each item is held in a local variable.
    // One Printer serves all records, and its text grows in the order ForEachKind visits the
    // kinds.
    for (typename Kind::Item item : Kind::Items(board)) {
      printer.text += std::string(Kind::kName) + "\n";
      Kind::Fields(printer, item);
    }
  });
  return printer.text;
}

std::string FormatTable() {
  // Indexing by tag puts the table in tag order whatever order ForEachKind uses. Each kTag must be
  // below kRecordKinds, as the array access is unchecked.
  std::array<std::string, kRecordKinds> kinds;  // by tag
  ForEachKind([&]<class Kind>() {
    Describer describer;
    // A value-initialised item is enough, because Describer uses the types, sizes and bounds of
    // fields and not their contents.
    typename Kind::Item item{};
    Kind::Fields(describer, item);
    std::string &rows = kinds[Kind::kTag];
    rows = "| " + std::to_string(Kind::kTag) + " | `" + Kind::kName + "`: " + Kind::kSays;
    // A kind without fields still gets a complete row, with its last three cells empty.
    if (describer.rows.empty()) rows += " | | | |\n";
    for (size_t i = 0; i < describer.rows.size(); i++) {
      const Describer::Row &row = describer.rows[i];
      // Only a kind's first row carries the tag and record cells; later rows leave both blank to
      // keep five columns.
      rows += (i == 0 ? " | " : "| | | ") + row.field + " | " + row.bytes + " | " + row.value + " |\n";
    }
  });
  std::string table = "| Tag | Record | Field | Bytes | Value read from the number n in those bytes |\n"
                      "|---:|---|---|---:|---|\n";
  for (const std::string &rows : kinds) table += rows;
  return table;
}

}  // namespace boardsim::fuzz
