// A driver's DXE dependency expression, declared in its module file and turned into the bytes of
// its firmware file's DXE_DEPEX section at compile time:
//
//   DXE_DEPENDENCY(
//       DepexProtocol(PCD_PROTOCOL_GUID)                     // the entry point reads a PCD
//       && DepexProtocol(EFI_VARIABLE_ARCH_PROTOCOL_GUID));  // the entry point reads a variable
//
// Terms are DepexProtocol (the protocol is installed), DepexTrue and DepexFalse; they combine
// with &&, || and ! with C's precedence. The bytes are the postfix program the DXE dispatcher
// evaluates: PUSH <guid> for a protocol, the operator after its operands, END last.
//
// The module file also names its firmware file with DXE_FILE_GUID.
#pragma once

#include <uefi/base.h>
#include <uefi/dependency_expression.h>
#include <uefi_kit/host_image.h>

#if defined(BOARD_PORT_QEMU_AARCH64) || defined(BOARD_PORT_QEMU_X64)
#include <platform/ports/qemu_platform_ready.h>
#endif

// SIZE bytes of a dependency expression: a part of one while it is being built, a whole one
// (ending with END) once DepexSection has closed it.
template <UINTN Size>
struct DXE_DEPEX {
  UINT8 Bytes[Size];
};

// The operands' programs one after the other, then OPCODE.
template <UINTN LeftSize, UINTN RightSize>
constexpr DXE_DEPEX<LeftSize + RightSize + 1> DepexJoin(const DXE_DEPEX<LeftSize> &Left,
                                                        const DXE_DEPEX<RightSize> &Right, UINT8 Opcode) {
  DXE_DEPEX<LeftSize + RightSize + 1> Result{};
  for (UINTN Index = 0; Index < LeftSize; Index++) {
    Result.Bytes[Index] = Left.Bytes[Index];
  }
  for (UINTN Index = 0; Index < RightSize; Index++) {
    Result.Bytes[LeftSize + Index] = Right.Bytes[Index];
  }
  Result.Bytes[LeftSize + RightSize] = Opcode;
  return Result;
}

template <UINTN Size>
constexpr DXE_DEPEX<Size + 1> DepexAppend(const DXE_DEPEX<Size> &Operand, UINT8 Opcode) {
  DXE_DEPEX<Size + 1> Result{};
  for (UINTN Index = 0; Index < Size; Index++) {
    Result.Bytes[Index] = Operand.Bytes[Index];
  }
  Result.Bytes[Size] = Opcode;
  return Result;
}

// True once a protocol with GUID is installed: PUSH and the GUID in its memory order.
constexpr DXE_DEPEX<1 + EFI_DEP_GUID_SIZE> DepexProtocol(const EFI_GUID &Guid) {
  DXE_DEPEX<1 + EFI_DEP_GUID_SIZE> Result{};
  Result.Bytes[0] = EFI_DEP_PUSH;
  for (UINTN Index = 0; Index < 4; Index++) {
    Result.Bytes[1 + Index] = (UINT8)(Guid.Data1 >> (8 * Index));
  }
  for (UINTN Index = 0; Index < 2; Index++) {
    Result.Bytes[5 + Index] = (UINT8)(Guid.Data2 >> (8 * Index));
    Result.Bytes[7 + Index] = (UINT8)(Guid.Data3 >> (8 * Index));
  }
  for (UINTN Index = 0; Index < 8; Index++) {
    Result.Bytes[9 + Index] = Guid.Data4[Index];
  }
  return Result;
}

constexpr DXE_DEPEX<1> DepexTrue() { return {{EFI_DEP_TRUE}}; }
constexpr DXE_DEPEX<1> DepexFalse() { return {{EFI_DEP_FALSE}}; }

template <UINTN LeftSize, UINTN RightSize>
constexpr DXE_DEPEX<LeftSize + RightSize + 1> operator&&(const DXE_DEPEX<LeftSize> &Left,
                                                         const DXE_DEPEX<RightSize> &Right) {
  return DepexJoin(Left, Right, EFI_DEP_AND);
}

template <UINTN LeftSize, UINTN RightSize>
constexpr DXE_DEPEX<LeftSize + RightSize + 1> operator||(const DXE_DEPEX<LeftSize> &Left,
                                                         const DXE_DEPEX<RightSize> &Right) {
  return DepexJoin(Left, Right, EFI_DEP_OR);
}

template <UINTN Size>
constexpr DXE_DEPEX<Size + 1> operator!(const DXE_DEPEX<Size> &Operand) {
  return DepexAppend(Operand, EFI_DEP_NOT);
}

// The whole expression, as the DXE_DEPEX section holds it.
template <UINTN Size>
constexpr DXE_DEPEX<Size + 1> DepexSection(const DXE_DEPEX<Size> &Expression) {
  return DepexAppend(Expression, EFI_DEP_END);
}

// EXPRESSION with what every driver of this board port waits for besides its own terms. The
// QEMU ports' drivers wait for the QEMU platform driver, which fills the platform information
// block that earlier firmware fills on the real board; the real board adds nothing.
template <UINTN Size>
constexpr auto DepexWithBoardPort(const DXE_DEPEX<Size> &Expression) {
#if defined(BOARD_PORT_QEMU_AARCH64) || defined(BOARD_PORT_QEMU_X64)
  return Expression && DepexProtocol(QEMU_PLATFORM_READY_PROTOCOL_GUID);
#else
  return Expression;
#endif
}

// Where the module file's dependency bytes and file GUID go. A host image exports them for the
// emulator, which reads the dependency by these names. In a real image each sits in a section
// of its own (.depex, .depexsz, .ffsguid) of the module's object, where the firmware-file step
// of the build reads the bytes and the GUID; as a COMDAT that no code refers to, each is left
// out of the linked image, which therefore does not change for them.
#ifdef UEFI_HOST_IMAGE
#define DXE_DEPENDENCY_STORAGE(Section) HOST_IMAGE_EXPORT
#else
#define DXE_DEPENDENCY_STORAGE(Section) extern "C" __attribute__((selectany, section(Section)))
#endif

// Defines the image's dependency section, gDxeDependency (its bytes) and gDxeDependencySize,
// exactly as given: for a driver that the board port's own term must not hold back.
#define DXE_DEPENDENCY_SECTION(...)                                                                  \
  DXE_DEPENDENCY_STORAGE(".depex") constexpr auto gDxeDependency = DepexSection(__VA_ARGS__);        \
  DXE_DEPENDENCY_STORAGE(".depexsz") constexpr UINTN gDxeDependencySize = sizeof(gDxeDependency.Bytes)

// Defines a platform driver's dependency section: the given expression AND the board port's term.
#define DXE_DEPENDENCY(...) DXE_DEPENDENCY_SECTION(DepexWithBoardPort(__VA_ARGS__))

// Names the image's firmware file: gEfiCallerIdGuid, as a firmware build's glue calls it.
#define DXE_FILE_GUID(...) DXE_DEPENDENCY_STORAGE(".ffsguid") const EFI_GUID gEfiCallerIdGuid = __VA_ARGS__
