// Decoding and encoding the whole-boot input: the two walkers of board_records.h that read fields
// from bytes and write them.
#include "board_bytes.h"

#include <array>

#include "board/guid_text.h"
#include "board_records.h"
#include "field_numbers.h"

namespace boardsim::fuzz {

// Turns a run of records into a board and a board back into bytes, by walking the same field lists
// with two walkers that share method names. DecodeBoard takes a tag, lets the matching kind fill a
// fresh item through Reader, then has the kind lay that item over the board. EncodeBoard asks each
// kind for its items and passes copies through Writer. Lookups in the two tables built here are
// stored as positions, so reordering a table changes what existing inputs mean. A method changed
// in one walker needs the matching change in the other.
std::span<const VariableId> KnownVariables() {
  static const std::vector<VariableId> known = [] {
    std::vector<VariableId> variables;
    for (auto [name, guid] : {std::pair{"SystemUsedPw", "dd164ffe-347a-4550-9075-2ce96f374f11"},
                              std::pair{"OemConfig1", "65363759-86f3-48d2-a0b3-8a70292313b0"},
                              std::pair{"OemBootData", "1ead5642-2a7c-4dc4-ba83-7bbdcb504fb2"},
                              std::pair{"PasswordFlag", "d423dce8-9a4f-4867-8483-8204c81aee8f"}}) {
      variables.push_back({name, {}});
      ParseGuid(guid, variables.back().guid);
    }
    return variables;
  }();
  return known;
}

std::span<const Guid> PlatformProtocols() {
  // Built on the first call and kept for the program's life, so the returned span stays valid. The
  // order follows KnownProtocols(), and Choice stores a position in it.
  static const std::vector<Guid> guids = [] {
    std::vector<Guid> platform;
    for (const KnownProtocol &protocol : KnownProtocols()) {
      if (protocol.source == ProtocolSource::kPlatform) platform.push_back(protocol.guid);
    }
    return platform;
  }();
  return guids;
}

namespace {

// Distinct tags that are all below kRecordKinds use every number from 0 up exactly once, so any
// tag byte, taken modulo the count, selects one kind and no more.
constexpr bool TagsAreTheKindsInOrder() {
  std::array<bool, kRecordKinds> seen{};
  bool distinct = true;
  ForEachKind([&]<class Kind>() {
    // The range test comes before the lookup: indexing `seen` past its end would not be a constant
    // expression.
    distinct = distinct && Kind::kTag < kRecordKinds && !seen[Kind::kTag];
    if (Kind::kTag < kRecordKinds) seen[Kind::kTag] = true;
  });
  return distinct;
}
static_assert(TagsAreTheKindsInOrder(), "every record kind needs a tag of its own, below kRecordKinds");

// An escape byte of KnownOr: "not a known one; its fields follow".
constexpr uint8_t kOther = 0xFF;

// What reading and writing do alike: conditional fields where the condition holds, and every rule.
struct Walker {
  // The caller works out `condition` before the call, so the fields it tests must come earlier in
  // the kind's list.
  template <class Fields>
  void When(const char *, bool condition, Fields fields) {
    if (condition) fields();
  }
  // When writing, a rule runs after the bytes of the fields before it are out, so it cannot change
  // those. A stop_bits of 2 is written as 2 and becomes 1 when the rule runs again on reading.
  template <class Change>
  void Rule(const char *, Change change) {
    change();
  }
};

// Consumes the input front to back. Running out is no error: fields then read as zeros, and the
// ranges and rules turn those into legal values.
class Reader : public Walker {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }

  // `bytes` bytes little-endian; zeros past the end.
  uint64_t Number(size_t bytes) {
    uint64_t n = 0;
    // `at_` stops at `size_`, so done() holds from then on. The bytes 0x34 0x12 give 0x1234;
    // `bytes` may be at most 8, or the shift would exceed the width of `n`.
    for (size_t i = 0; i < bytes; i++) n |= uint64_t(at_ < size_ ? data_[at_++] : 0) << (8 * i);
    return n;
  }

  template <class T>
  void Word(const char *, T &value) {
    value = T(Number(sizeof(T)));
  }
  void Flag(const char *, bool &value) { value = (Number(1) & 1) != 0; }
  // type_identity_t keeps the bounds out of template deduction, so T comes from the field alone
  // and plain literals convert to it.
  template <class T>
  void Range(const char *, T &value, std::type_identity_t<T> lo, std::type_identity_t<T> hi, uint64_t step = 1) {
    RangeShape shape{AsInteger(lo), AsInteger(hi), step};
    // For 1900..9999 there are 8100 values in two bytes: 0xFFFF is 65535, modulo 8100 that leaves
    // 735, and the year is 2635.
    value = FromInteger<T>(shape.Value(Number(shape.bytes())));
  }
  template <class T>
  void MaybeRange(const char *, std::optional<T> &value, int64_t lo, int64_t hi) {
    MaybeRangeShape shape{{lo, hi}};
    // The top bit takes part in the modulo as well: 0x8000 for -1440..1440 is 32768, modulo 2881
    // that leaves 1077, giving -363.
    std::optional<int64_t> read = shape.Value(Number(shape.bytes()));
    value = read ? std::optional<T>(FromInteger<T>(*read)) : std::nullopt;
  }
  template <class T, class Entry>
  void Choice(const char *, T &value, std::span<const Entry> table, size_t bytes, const char *) {
    // The number is consumed even when the table is empty, so the fields after it keep their
    // places; the value then stays as it was.
    uint64_t n = Number(bytes);
    if (!table.empty()) value = T(table[n % table.size()]);
  }
  template <class T, class Other>
  void KnownOr(const char *, T &value, std::span<const T> known, Other other) {
    uint64_t n = Number(1);
    // Any byte from the table's size up leads to the fields of `other`, not just kOther. With four
    // known variables that is 4 to 255.
    if (n < known.size()) {
      value = known[n];
    } else {
      other();
    }
  }
  void Text(const char *name, std::string &text, size_t lo, size_t hi, char first, char last) {
    size_t length = 0;
    Range(name, length, lo, hi);
    text.assign(length, first);
    for (char &c : text) Range(name, c, first, last);
  }
  void ByteString(const char *name, std::vector<uint8_t> &bytes, size_t lo, size_t hi) {
    size_t length = 0;
    Range(name, length, lo, hi);
    bytes.assign(length, 0);
    Bytes(name, bytes);
  }
  void Bytes(const char *, std::span<uint8_t> bytes) {
    for (uint8_t &byte : bytes) byte = uint8_t(Number(1));
  }
  void Guid(const char *name, boardsim::Guid &guid) { Bytes(name, guid.bytes); }
  template <class T, class Fields>
  void Optional(const char *name, std::optional<T> &value, Fields fields) {
    bool present = false;
    Flag(name, present);
    // Clears a value the item already held, so that an unset flag really means none.
    value.reset();
    if (present) fields(value.emplace());
  }
  void Bits(const char *, std::span<bool> flags) {
    uint64_t bits = Number(1);
    for (size_t i = 0; i < flags.size(); i++) flags[i] = ((bits >> i) & 1) != 0;
  }
  void Masked(const char *, std::span<std::optional<uint8_t>> values) {
    uint64_t given = Number(1);
    for (size_t i = 0; i < values.size(); i++) {
      // A byte is consumed for an absent value too, so the mask never shifts the fields that
      // follow.
      uint8_t byte = uint8_t(Number(1));
      values[i] = ((given >> i) & 1) != 0 ? std::optional<uint8_t>(byte) : std::nullopt;
    }
  }
  template <class T, class Fields>
  void List(const char *name, std::vector<T> &items, size_t lo, size_t hi, Fields fields) {
    size_t count = 0;
    Range(name, count, lo, hi);
    items.assign(count, T{});
    for (T &item : items) fields(item);
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

// Mirrors Reader field for field. Several methods also change the value they are given into the
// one decoding yields, so callers must pass something they can spare.
class Writer : public Walker {
 public:
  std::vector<uint8_t> bytes;

  void Number(uint64_t n, size_t count) {
    for (size_t i = 0; i < count; i++) bytes.push_back(uint8_t(n >> (8 * i)));
  }

  template <class T>
  void Word(const char *, T &value) {
    Number(uint64_t(value), sizeof(T));
  }
  void Flag(const char *, bool &value) { Number(value ? 1 : 0, 1); }
  template <class T>
  void Range(const char *, T &value, std::type_identity_t<T> lo, std::type_identity_t<T> hi, uint64_t step = 1) {
    RangeShape shape{AsInteger(lo), AsInteger(hi), step};
    uint64_t n = shape.Number(AsInteger(value));
    Number(n, shape.bytes());
    // Later conditions and lengths in the same record depend on this value, so they must see what
    // the reader will see.
    value = FromInteger<T>(shape.Value(n));  // what the reader will make of it
  }
  template <class T>
  void MaybeRange(const char *, std::optional<T> &value, int64_t lo, int64_t hi) {
    MaybeRangeShape shape{{lo, hi}};
    Number(shape.Number(value ? std::optional<int64_t>(AsInteger(*value)) : std::nullopt), shape.bytes());
  }
  template <class T, class Entry>
  void Choice(const char *, T &value, std::span<const Entry> table, size_t bytes, const char *) {
    // A value outside the table is written as 0 and decodes as the first entry. The protocol and
    // fail kinds drop such items beforehand in Items.
    auto at = std::find(table.begin(), table.end(), value);
    Number(at == table.end() ? 0 : uint64_t(at - table.begin()), bytes);
  }
  template <class T, class Other>
  void KnownOr(const char *, T &value, std::span<const T> known, Other other) {
    auto at = std::find(known.begin(), known.end(), value);
    if (at != known.end()) {
      Number(uint64_t(at - known.begin()), 1);
    } else {
      Number(kOther, 1);
      other();
    }
  }
  void Text(const char *name, std::string &text, size_t lo, size_t hi, char first, char last) {
    size_t length = text.size();
    Range(name, length, lo, hi);
    // Range may have changed `length`; the text has to match the count just written, or the reader
    // would take the following bytes for characters.
    text.resize(length, first);
    for (char &c : text) Range(name, c, first, last);
  }
  void ByteString(const char *name, std::vector<uint8_t> &value, size_t lo, size_t hi) {
    size_t length = value.size();
    Range(name, length, lo, hi);
    value.resize(length);
    Bytes(name, value);
  }
  void Bytes(const char *, std::span<uint8_t> value) { bytes.insert(bytes.end(), value.begin(), value.end()); }
  void Guid(const char *name, boardsim::Guid &guid) { Bytes(name, guid.bytes); }
  template <class T, class Fields>
  void Optional(const char *name, std::optional<T> &value, Fields fields) {
    bool present = value.has_value();
    Flag(name, present);
    if (present) fields(*value);
  }
  void Bits(const char *, std::span<bool> flags) {
    uint64_t bits = 0;
    for (size_t i = 0; i < flags.size(); i++) bits |= uint64_t(flags[i] ? 1 : 0) << i;
    Number(bits, 1);
  }
  void Masked(const char *, std::span<std::optional<uint8_t>> values) {
    uint64_t given = 0;
    for (size_t i = 0; i < values.size(); i++) given |= uint64_t(values[i] ? 1 : 0) << i;
    Number(given, 1);
    // Absent values still take a byte, as Reader::Masked expects.
    for (const std::optional<uint8_t> &value : values) Number(value.value_or(0), 1);
  }
  template <class T, class Fields>
  void List(const char *name, std::vector<T> &items, size_t lo, size_t hi, Fields fields) {
    size_t count = items.size();
    Range(name, count, lo, hi);
    items.resize(count);
    for (T &item : items) fields(item);
  }
};

}  // namespace

BoardConfig DecodeBoard(const uint8_t *data, size_t size) {
  Reader in(data, size);
  BoardConfig board;
  board.name = "fuzz";
  while (!in.done()) {
    // A tag byte of 21 modulo 18 kinds is 3, the clock. Each pass consumes at least this byte, so
    // the loop ends.
    uint64_t tag = in.Number(1) % kRecordKinds;
    ForEachKind([&]<class Kind>() {
      if (Kind::kTag != tag) return;
      // The item starts from its own defaults, not from the board so far; merging or replacing is
      // left to Apply.
      typename Kind::Item item{};
      Kind::Fields(in, item);
      Kind::Apply(std::move(item), board);
    });
  }
  return board;
}

std::vector<uint8_t> EncodeBoard(const BoardConfig &board) {
  Writer out;
  ForEachKind([&]<class Kind>() {
    // Taken by value because Writer and the rules modify it, while the board is const.
    for (typename Kind::Item item : Kind::Items(board)) {
      out.Number(Kind::kTag, 1);
      Kind::Fields(out, item);
    }
  });
  return out.bytes;
}

}  // namespace boardsim::fuzz
