#include "service_call_code.h"

#include <uefi/system_table.h>

#include <cstddef>
#include <stdexcept>

namespace boardsim::testing {
namespace {

// Below the scratch area: the stack arguments of a call (on X64 after its 32-byte home space).
constexpr uint32_t kOutgoingBytes = 0x80;
constexpr uint32_t kFrameBytes = kOutgoingBytes + kScratchBytes;
constexpr size_t kMostArguments = 16;

uint32_t TableOffset(GuestFunction::Table table) {
  return table == GuestFunction::Table::kBoot ? offsetof(EFI_SYSTEM_TABLE, BootServices)
                                              : offsetof(EFI_SYSTEM_TABLE, RuntimeServices);
}

// Code with places to fill once the code's length, and so where the data lies, is known.
class Code {
 public:
  virtual ~Code() = default;
  std::vector<uint8_t> Finish(const std::vector<uint8_t> &data) {
    while (bytes_.size() % 8 != 0) bytes_.push_back(0);
    size_t dataAt = bytes_.size();
    for (const Fixup &fixup : fixups_) Relocate(fixup.at, fixup.toData ? dataAt + fixup.offset : 0);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return bytes_;
  }

  virtual void Prologue() = 0;
  virtual void Epilogue() = 0;
  // Puts VALUE into argument register INDEX, or into the outgoing stack slot of argument INDEX.
  virtual void Argument(size_t index, const GuestValue &value) = 0;
  virtual void Store(uint64_t offset, const GuestValue &value) = 0;
  virtual void CallMember(const GuestFunction &function) = 0;
  virtual void Touch(const GuestTouch &touch) = 0;

 protected:
  struct Fixup {
    size_t at;
    bool toData;
    uint64_t offset;
  };
  // Points the instruction at AT (a PC-relative address) to byte TARGET of the code.
  virtual void Relocate(size_t at, size_t target) = 0;
  void Refer(const GuestValue &value) {
    fixups_.push_back({bytes_.size(), value.kind == GuestValue::Kind::kData, value.value});
  }
  void Emit8(uint8_t byte) { bytes_.push_back(byte); }
  void Emit32(uint32_t word) {
    for (int i = 0; i < 4; i++) bytes_.push_back(uint8_t(word >> (8 * i)));
  }
  void Emit64(uint64_t word) {
    for (int i = 0; i < 8; i++) bytes_.push_back(uint8_t(word >> (8 * i)));
  }
  void Put32(size_t at, uint32_t word) {
    for (int i = 0; i < 4; i++) bytes_[at + size_t(i)] = uint8_t(word >> (8 * i));
  }
  uint32_t Get32(size_t at) const {
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) word |= uint32_t(bytes_[at + size_t(i)]) << (8 * i);
    return word;
  }
  size_t Here() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<Fixup> fixups_;
};

// AAPCS64: arguments in x0-x7, then on the stack from sp; x19 keeps the image handle, x20 the
// system table, x9 and x16 are scratch registers.
class Aarch64Code : public Code {
  static constexpr uint32_t kSp = 31, kImage = 19, kSystem = 20, kTemporary = 9, kTarget = 16;

  void Load(uint32_t rt, uint32_t rn, uint32_t offset) { Emit32(0xF9400000 | (offset / 8) << 10 | rn << 5 | rt); }
  void StoreTo(uint32_t rt, uint32_t rn, uint32_t offset) { Emit32(0xF9000000 | (offset / 8) << 10 | rn << 5 | rt); }
  void Move(uint32_t rd, uint32_t rm) { Emit32(0xAA0003E0 | rm << 16 | rd); }
  void AddSp(uint32_t rd, uint32_t offset) { Emit32(0x91000000 | offset << 10 | kSp << 5 | rd); }

  void Materialize(uint32_t reg, const GuestValue &value) {
    switch (value.kind) {
      case GuestValue::Kind::kConstant:
        Emit32(0xD2800000 | uint32_t(value.value & 0xFFFF) << 5 | reg);  // movz
        for (uint32_t part = 1; part < 4; part++) {
          Emit32(0xF2800000 | part << 21 | uint32_t((value.value >> (16 * part)) & 0xFFFF) << 5 | reg);  // movk
        }
        return;
      case GuestValue::Kind::kImageHandle: return Move(reg, kImage);
      case GuestValue::Kind::kSystemTable: return Move(reg, kSystem);
      case GuestValue::Kind::kScratch: return AddSp(reg, kOutgoingBytes + uint32_t(value.value));
      case GuestValue::Kind::kLoaded: return Load(reg, kSp, kOutgoingBytes + uint32_t(value.value));
      case GuestValue::Kind::kData:
      case GuestValue::Kind::kEntryPoint:
        Refer(value);
        Emit32(0x10000000 | reg);  // adr, its offset filled in by Relocate
        return;
    }
  }

  void Relocate(size_t at, size_t target) override {
    int64_t delta = int64_t(target) - int64_t(at);
    uint32_t immediate = uint32_t(delta) & 0x1FFFFF;
    Put32(at, Get32(at) | (immediate & 3) << 29 | (immediate >> 2) << 5);
  }

 public:
  void Prologue() override {
    Emit32(0xA9BF7BFD);                        // stp x29, x30, [sp, #-16]!
    Emit32(0xA9BF53F3);                        // stp x19, x20, [sp, #-16]!
    Emit32(0xD10003FF | kFrameBytes << 10);    // sub sp, sp, #frame
    Move(kImage, 0);
    Move(kSystem, 1);
  }
  void Epilogue() override {
    Emit32(0x910003FF | kFrameBytes << 10);    // add sp, sp, #frame
    Emit32(0xA8C153F3);                        // ldp x19, x20, [sp], #16
    Emit32(0xA8C17BFD);                        // ldp x29, x30, [sp], #16
    Emit32(0xD65F03C0);                        // ret
  }
  void Argument(size_t index, const GuestValue &value) override {
    if (index < 8) return Materialize(uint32_t(index), value);
    Materialize(kTemporary, value);
    StoreTo(kTemporary, kSp, uint32_t(8 * (index - 8)));
  }
  void Store(uint64_t offset, const GuestValue &value) override {
    Materialize(kTemporary, value);
    StoreTo(kTemporary, kSp, kOutgoingBytes + uint32_t(offset));
  }
  void CallMember(const GuestFunction &function) override {
    if (function.table == GuestFunction::Table::kInterface) {
      Load(kTarget, kSp, kOutgoingBytes + uint32_t(function.interface));
    } else {
      Load(kTarget, kSystem, TableOffset(function.table));
    }
    Load(kTarget, kTarget, uint32_t(function.member));
    Emit32(0xD63F0000 | kTarget << 5);  // blr x16
  }
  void Touch(const GuestTouch &touch) override {
    constexpr uint32_t kValue = 10;
    Materialize(kTemporary, touch.address);
    uint32_t offset = uint32_t(touch.offset) & 0x1FF;
    if (touch.write) {
      Emit32(0xD28B4B40 | kValue);                                      // movz x10, #0x5a5a
      Emit32(0xF8000000 | offset << 12 | kTemporary << 5 | kValue);     // stur x10, [x9, #offset]
    } else {
      Emit32(0xF8400000 | offset << 12 | kTemporary << 5 | kValue);     // ldur x10, [x9, #offset]
    }
  }
};

// Microsoft x64: arguments in rcx, rdx, r8, r9, then on the stack above 32 bytes of home space;
// rbx keeps the image handle, rsi the system table, r10 and rax are scratch registers.
class X64Code : public Code {
  static constexpr uint8_t kRax = 0, kRcx = 1, kRdx = 2, kRbx = 3, kRsi = 6, kR10 = 10;
  static constexpr uint8_t kArgumentRegisters[] = {1, 2, 8, 9};  // rcx, rdx, r8, r9
  static constexpr uint32_t kHomeBytes = 0x20;

  // An instruction with a 64-bit operand whose ModRM names REG and a memory operand [rsp+disp32].
  void RspOperand(uint8_t opcode, uint8_t reg, uint32_t displacement) {
    Emit8(uint8_t(0x48 | (reg >> 3) << 2));
    Emit8(opcode);
    Emit8(uint8_t(0x84 | (reg & 7) << 3));
    Emit8(0x24);
    Emit32(displacement);
  }
  void MoveRegister(uint8_t to, uint8_t from) {  // mov to, from
    Emit8(uint8_t(0x48 | (from >> 3) << 2 | (to >> 3)));
    Emit8(0x89);
    Emit8(uint8_t(0xC0 | (from & 7) << 3 | (to & 7)));
  }
  void LoadFrom(uint8_t to, uint8_t base, uint32_t displacement) {  // mov to, [base+disp32] (base not rsp)
    Emit8(uint8_t(0x48 | (to >> 3) << 2 | (base >> 3)));
    Emit8(0x8B);
    Emit8(uint8_t(0x80 | (to & 7) << 3 | (base & 7)));
    Emit32(displacement);
  }

  void Materialize(uint8_t reg, const GuestValue &value) {
    switch (value.kind) {
      case GuestValue::Kind::kConstant:
        Emit8(uint8_t(0x48 | (reg >> 3)));
        Emit8(uint8_t(0xB8 | (reg & 7)));  // mov reg, imm64
        Emit64(value.value);
        return;
      case GuestValue::Kind::kImageHandle: return MoveRegister(reg, kRbx);
      case GuestValue::Kind::kSystemTable: return MoveRegister(reg, kRsi);
      case GuestValue::Kind::kScratch: return RspOperand(0x8D, reg, kOutgoingBytes + uint32_t(value.value));  // lea
      case GuestValue::Kind::kLoaded: return RspOperand(0x8B, reg, kOutgoingBytes + uint32_t(value.value));   // mov
      case GuestValue::Kind::kData:
      case GuestValue::Kind::kEntryPoint:
        Emit8(uint8_t(0x48 | (reg >> 3) << 2));
        Emit8(0x8D);
        Emit8(uint8_t(0x05 | (reg & 7) << 3));  // lea reg, [rip+disp32]
        Refer(value);
        Emit32(0);
        return;
    }
  }

  void Relocate(size_t at, size_t target) override { Put32(at, uint32_t(int64_t(target) - int64_t(at + 4))); }

 public:
  void Prologue() override {
    Emit8(0x53);  // push rbx
    Emit8(0x56);  // push rsi
    Emit8(0x57);  // push rdi: with the return address, the stack is 16-byte aligned again
    Emit8(0x48);
    Emit8(0x81);
    Emit8(0xEC);
    Emit32(kFrameBytes);  // sub rsp, frame
    MoveRegister(kRbx, kRcx);
    MoveRegister(kRsi, kRdx);
  }
  void Epilogue() override {
    Emit8(0x48);
    Emit8(0x81);
    Emit8(0xC4);
    Emit32(kFrameBytes);  // add rsp, frame
    Emit8(0x5F);          // pop rdi
    Emit8(0x5E);          // pop rsi
    Emit8(0x5B);          // pop rbx
    Emit8(0xC3);          // ret
  }
  void Argument(size_t index, const GuestValue &value) override {
    if (index < 4) return Materialize(kArgumentRegisters[index], value);
    Materialize(kR10, value);
    RspOperand(0x89, kR10, kHomeBytes + uint32_t(8 * (index - 4)));  // mov [rsp+disp32], r10
  }
  void Store(uint64_t offset, const GuestValue &value) override {
    Materialize(kR10, value);
    RspOperand(0x89, kR10, kOutgoingBytes + uint32_t(offset));
  }
  void CallMember(const GuestFunction &function) override {
    if (function.table == GuestFunction::Table::kInterface) {
      RspOperand(0x8B, kRax, kOutgoingBytes + uint32_t(function.interface));
    } else {
      LoadFrom(kRax, kRsi, TableOffset(function.table));
    }
    LoadFrom(kRax, kRax, uint32_t(function.member));
    Emit8(0xFF);
    Emit8(0xD0);  // call rax
  }
  void Touch(const GuestTouch &touch) override {
    Materialize(kRax, touch.address);
    if (touch.write) {
      Emit8(0x41);
      Emit8(0xBA);
      Emit32(0x5A5A);  // mov r10d, 0x5a5a
    }
    Emit8(0x4C);
    Emit8(touch.write ? 0x89 : 0x8B);
    Emit8(0x90);
    Emit32(uint32_t(touch.offset));  // mov [rax+disp32], r10 / mov r10, [rax+disp32]
  }
};

}  // namespace

std::vector<uint8_t> ServiceCallCode(ImageKind kind, const std::vector<GuestStep> &steps,
                                     const std::vector<uint8_t> &data) {
  Aarch64Code aarch64;
  X64Code x64;
  Code &code = kind == ImageKind::kAarch64 ? static_cast<Code &>(aarch64) : x64;
  if (kind == ImageKind::kHost) throw std::invalid_argument("guest code is for a shipped image's architecture");
  code.Prologue();
  for (const GuestStep &step : steps) {
    if (const auto *touch = std::get_if<GuestTouch>(&step)) {
      if (touch->offset < -256 || touch->offset > 255) throw std::invalid_argument("touch offset");
      code.Touch(*touch);
      continue;
    }
    if (const auto *store = std::get_if<GuestStore>(&step)) {
      if (store->offset % 8 != 0 || store->offset + 8 > kScratchBytes) throw std::invalid_argument("scratch store");
      code.Store(store->offset, store->value);
      continue;
    }
    const auto &call = std::get<GuestCall>(step);
    if (call.arguments.size() > kMostArguments) throw std::invalid_argument("too many arguments");
    // Stack arguments first: they go through a register an argument may not be in yet.
    for (size_t i = call.arguments.size(); i-- > 0;) code.Argument(i, call.arguments[i]);
    code.CallMember(call.function);
  }
  code.Epilogue();
  return code.Finish(data);
}

}  // namespace boardsim::testing
