/*
 * Builds one register table per architecture on first use and hands out views of it. Position in a
 * table is the register number in `p` and `P` packets and fixes the byte offset in `g` and `G`, so
 * inserting, moving or resizing an entry shifts what the debugger reads. The tables live until the
 * program ends, as do the names they point to.
 */
#include "register_layout.h"

#include <deque>
#include <string>
#include <vector>

namespace boardsim::debugger {
namespace {

constexpr const char *kArmCore = "org.gnu.gdb.aarch64.core";
constexpr const char *kArmFpu = "org.gnu.gdb.aarch64.fpu";
constexpr const char *kX86Core = "org.gnu.gdb.i386.core";
constexpr const char *kX86Sse = "org.gnu.gdb.i386.sse";

// The loops below compute an emulator number as the first one plus an index, which holds only
// while these runs are contiguous.
static_assert(UC_ARM64_REG_X28 == UC_ARM64_REG_X0 + 28 && UC_ARM64_REG_V31 == UC_ARM64_REG_V0 + 31);
static_assert(UC_X86_REG_FP7 == UC_X86_REG_FP0 + 7 && UC_X86_REG_XMM15 == UC_X86_REG_XMM0 + 15);

// Names of numbered registers, made once: the layout points at them.
const char *Numbered(const char *prefix, int n) {
  // A deque does not move its elements when it grows at the end; a vector would, and short strings
  // keep their text inside the object, so earlier pointers would dangle.
  static std::deque<std::string> names;  // stable: the layout keeps pointers into it
  names.push_back(prefix + std::to_string(n));
  return names.back().c_str();
}

std::vector<DebugRegister> Aarch64() {
  std::vector<DebugRegister> registers;
  for (int i = 0; i <= 28; i++) registers.push_back({Numbered("x", i), 64, UC_ARM64_REG_X0 + i, "int", kArmCore});
  // Named one by one because the run checked above ends at X28.
  registers.push_back({"x29", 64, UC_ARM64_REG_X29, "int", kArmCore});
  registers.push_back({"x30", 64, UC_ARM64_REG_X30, "int", kArmCore});
  registers.push_back({"sp", 64, UC_ARM64_REG_SP, "data_ptr", kArmCore});
  // Index 32, after x0 to x30 and sp; LayoutOf repeats this number.
  registers.push_back({"pc", 64, UC_ARM64_REG_PC, "code_ptr", kArmCore});
  registers.push_back({"cpsr", 32, UC_ARM64_REG_PSTATE, "int", kArmCore});
  // Vectors take indexes 34 to 65, 16 bytes each in the `g` packet.
  for (int i = 0; i < 32; i++) registers.push_back({Numbered("v", i), 128, UC_ARM64_REG_V0 + i, "uint128", kArmFpu});
  registers.push_back({"fpsr", 32, UC_ARM64_REG_FPSR, "int", kArmFpu});
  registers.push_back({"fpcr", 32, UC_ARM64_REG_FPCR, "int", kArmFpu});
  return registers;
}

std::vector<DebugRegister> X64() {
  std::vector<DebugRegister> registers;
  // The order is gdb's, with rbx second, not that of the processor's register encoding.
  const std::pair<const char *, int> general[] = {
      {"rax", UC_X86_REG_RAX}, {"rbx", UC_X86_REG_RBX}, {"rcx", UC_X86_REG_RCX}, {"rdx", UC_X86_REG_RDX},
      {"rsi", UC_X86_REG_RSI}, {"rdi", UC_X86_REG_RDI}, {"rbp", UC_X86_REG_RBP}, {"rsp", UC_X86_REG_RSP},
      {"r8", UC_X86_REG_R8},   {"r9", UC_X86_REG_R9},   {"r10", UC_X86_REG_R10}, {"r11", UC_X86_REG_R11},
      {"r12", UC_X86_REG_R12}, {"r13", UC_X86_REG_R13}, {"r14", UC_X86_REG_R14}, {"r15", UC_X86_REG_R15}};
  for (const auto &[name, id] : general) {
    registers.push_back({name, 64, id, id == UC_X86_REG_RBP || id == UC_X86_REG_RSP ? "data_ptr" : "int64", kX86Core});
  }
  // Index 16, right after the general registers, as LayoutOf states.
  registers.push_back({"rip", 64, UC_X86_REG_RIP, "code_ptr", kX86Core});
  registers.push_back({"eflags", 32, UC_X86_REG_EFLAGS, "int32", kX86Core});
  const std::pair<const char *, int> segments[] = {{"cs", UC_X86_REG_CS}, {"ss", UC_X86_REG_SS}, {"ds", UC_X86_REG_DS},
                                                   {"es", UC_X86_REG_ES}, {"fs", UC_X86_REG_FS}, {"gs", UC_X86_REG_GS}};
  for (const auto &[name, id] : segments) registers.push_back({name, 32, id, "int32", kX86Core});
  // 80 bits are 10 bytes in the packet, without padding.
  for (int i = 0; i < 8; i++) registers.push_back({Numbered("st", i), 80, UC_X86_REG_FP0 + i, "i387_ext", kX86Core});
  const std::pair<const char *, int> control[] = {{"fctrl", UC_X86_REG_FPCW}, {"fstat", UC_X86_REG_FPSW},
                                                  {"ftag", UC_X86_REG_FPTAG}, {"fiseg", UC_X86_REG_FCS},
                                                  {"fioff", UC_X86_REG_FIP},  {"foseg", UC_X86_REG_FDS},
                                                  {"fooff", UC_X86_REG_FDP},  {"fop", UC_X86_REG_FOP}};
  // Sent as 32 bits each, as gdb lays them out, though the control, status and tag words are 16
  // bits wide in the processor.
  for (const auto &[name, id] : control) registers.push_back({name, 32, id, "int", kX86Core});
  for (int i = 0; i < 16; i++) registers.push_back({Numbered("xmm", i), 128, UC_X86_REG_XMM0 + i, "uint128", kX86Sse});
  registers.push_back({"mxcsr", 32, UC_X86_REG_MXCSR, "int", kX86Sse});
  return registers;
}

}  // namespace

const RegisterLayout &LayoutOf(cpu::Arch arch) {
  static const std::vector<DebugRegister> aarch64 = Aarch64();
  static const std::vector<DebugRegister> x64 = X64();
  // The layouts hold spans into the two vectors, so those must be built first and not change
  // afterwards. The third value must match the position of pc or rip in its table.
  static const RegisterLayout layouts[] = {{"aarch64", aarch64, 32}, {"i386:x86-64", x64, 16}};
  // Any architecture other than aarch64 gets the x86-64 table.
  return layouts[arch == cpu::Arch::kAarch64 ? 0 : 1];
}

}  // namespace boardsim::debugger
