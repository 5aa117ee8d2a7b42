/*
 * Holds one constant table per architecture and hands out the matching one by reference, so code
 * that sets up or checks a guest call can work from register numbers without naming an
 * architecture. The spans in each table point at the static arrays here, so they stay valid for
 * the whole run.
 */
#include "registers.h"

namespace boardsim::cpu {
namespace {

constexpr int kAarch64Arguments[] = {UC_ARM64_REG_X0, UC_ARM64_REG_X1, UC_ARM64_REG_X2, UC_ARM64_REG_X3,
                                     UC_ARM64_REG_X4, UC_ARM64_REG_X5, UC_ARM64_REG_X6, UC_ARM64_REG_X7};
// AAPCS64 has a callee keep only the low 64 bits of v8 to v15, hence the d registers at 8 bytes.
constexpr Register kAarch64CalleeSaved[] = {
    {UC_ARM64_REG_X19, "x19", 8}, {UC_ARM64_REG_X20, "x20", 8}, {UC_ARM64_REG_X21, "x21", 8},
    {UC_ARM64_REG_X22, "x22", 8}, {UC_ARM64_REG_X23, "x23", 8}, {UC_ARM64_REG_X24, "x24", 8},
    {UC_ARM64_REG_X25, "x25", 8}, {UC_ARM64_REG_X26, "x26", 8}, {UC_ARM64_REG_X27, "x27", 8},
    {UC_ARM64_REG_X28, "x28", 8}, {UC_ARM64_REG_X29, "x29", 8}, {UC_ARM64_REG_D8, "d8", 8},
    {UC_ARM64_REG_D9, "d9", 8},   {UC_ARM64_REG_D10, "d10", 8}, {UC_ARM64_REG_D11, "d11", 8},
    {UC_ARM64_REG_D12, "d12", 8}, {UC_ARM64_REG_D13, "d13", 8}, {UC_ARM64_REG_D14, "d14", 8},
    {UC_ARM64_REG_D15, "d15", 8},
};

// Position is the argument's number; this convention passes a fifth and later ones on the stack.
constexpr int kX64Arguments[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
// Unlike the System V convention, this one also preserves rsi, rdi and xmm6 to xmm15.
constexpr Register kX64CalleeSaved[] = {
    {UC_X86_REG_RBX, "rbx", 8},     {UC_X86_REG_RBP, "rbp", 8},     {UC_X86_REG_RSI, "rsi", 8},
    {UC_X86_REG_RDI, "rdi", 8},     {UC_X86_REG_R12, "r12", 8},     {UC_X86_REG_R13, "r13", 8},
    {UC_X86_REG_R14, "r14", 8},     {UC_X86_REG_R15, "r15", 8},     {UC_X86_REG_XMM6, "xmm6", 16},
    {UC_X86_REG_XMM7, "xmm7", 16},  {UC_X86_REG_XMM8, "xmm8", 16},  {UC_X86_REG_XMM9, "xmm9", 16},
    {UC_X86_REG_XMM10, "xmm10", 16}, {UC_X86_REG_XMM11, "xmm11", 16}, {UC_X86_REG_XMM12, "xmm12", 16},
    {UC_X86_REG_XMM13, "xmm13", 16}, {UC_X86_REG_XMM14, "xmm14", 16}, {UC_X86_REG_XMM15, "xmm15", 16},
};

// Values follow the field order of ArchRegisters; several neighbours are plain ints, so a swap
// would still compile.
constexpr ArchRegisters kAarch64{Arch::kAarch64,   "AArch64",         UC_ARM64_REG_PC,   UC_ARM64_REG_SP,
                                 UC_ARM64_REG_X0,  UC_ARM64_REG_LR,   kAarch64Arguments, kAarch64CalleeSaved};
constexpr ArchRegisters kX64{Arch::kX64,     "X64", UC_X86_REG_RIP, UC_X86_REG_RSP,
                             UC_X86_REG_RAX, -1,    kX64Arguments,  kX64CalleeSaved};

}  // namespace

const ArchRegisters &RegistersOf(Arch arch) { return arch == Arch::kAarch64 ? kAarch64 : kX64; }

}  // namespace boardsim::cpu
