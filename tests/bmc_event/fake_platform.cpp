/*
 * Stands in for the firmware tables, the IPMI transport and the serial port, all backed by the one
 * object gFake. ResetFakePlatform has to run before the code under test, because it fills the
 * tables and points gBS and gRT at them. Settings in gFake steer what the fake services return,
 * and calls to locate, send and write are recorded there for the tests to compare.
 */
#include "fake_platform.h"

#include <cstring>

#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>

// Pieces an image's glue would provide.
const CHAR8 *const gEfiCallerBaseName = "BmcEventTests";
extern "C" {
// C linkage keeps the plain name that the compiler's stack protector refers to.
UINTN __stack_chk_guard = (UINTN)0x5A17C0DE2BADF00DULL;
}

namespace {

FakePlatform gFake;
EFI_BOOT_SERVICES gFakeBootServices;
EFI_RUNTIME_SERVICES gFakeRuntimeServices;
IPMI_INTERFACE_PROTOCOL gFakeIpmi;
const EFI_GUID kIpmiGuid = IPMI_INTERFACE_PROTOCOL_GUID;

bool SameGuid(const EFI_GUID *a, const EFI_GUID *b) { return std::memcmp(a, b, sizeof(EFI_GUID)) == 0; }

EFI_STATUS EFIAPI FakeLocateProtocol(EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  gFake.locateCalls++;
  if (Registration != NULL || *Interface != NULL) gFake.locateArgumentsClean = false;
  if (!SameGuid(Protocol, &kIpmiGuid) || !gFake.ipmiPresent) return EFI_NOT_FOUND;
  *Interface = gFake.locateGivesNullInterface ? NULL : &gFakeIpmi;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeSendCommand(IPMI_INTERFACE_PROTOCOL *This, IPMI_CMD_HEADER Request, UINT8 *SendData,
                                  UINT8 SendLength, UINT8 *RecvData, UINT8 *RecvLength, UINT16 *StatusCodes) {
  // The bytes are copied, since the caller's buffer may be gone when the test looks. 0xFFFF stands
  // for a call without a status word.
  gFake.sent.push_back({Request, std::vector<uint8_t>(SendData, SendData + SendLength), *RecvLength,
                        StatusCodes != NULL, StatusCodes != NULL ? *StatusCodes : uint16_t(0xFFFF)});
  return gFake.sendStatus;
}

EFI_STATUS EFIAPI FakeGetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  if (!gFake.clockReadable) return EFI_DEVICE_ERROR;
  *Time = gFake.time;
  return EFI_SUCCESS;
}

}  // namespace

UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  gFake.console.emplace_back(reinterpret_cast<const char *>(Buffer), NumberOfBytes);
  return NumberOfBytes;
}

std::string FakePlatform::ConsoleText() const {
  std::string text;
  for (const auto &write : console) text += write;
  return text;
}

std::string FakePlatform::SentText(size_t index) const {
  const auto &data = sent.at(index).data;
  // Skips the five bytes in front of the text; at() throws when no such request was sent.
  return data.size() < 5 ? std::string() : std::string(data.begin() + 5, data.end());
}

FakePlatform &ResetFakePlatform() {
  // Assigned in place, so references handed out earlier stay valid.
  gFake = FakePlatform{};
  gFakeBootServices = EFI_BOOT_SERVICES{};
  gFakeBootServices.LocateProtocol = FakeLocateProtocol;
  gFakeRuntimeServices = EFI_RUNTIME_SERVICES{};
  gFakeRuntimeServices.GetTime = FakeGetTime;
  gFakeIpmi.SendCommand = FakeSendCommand;
  gBS = &gFakeBootServices;
  gRT = &gFakeRuntimeServices;
  return gFake;
}
