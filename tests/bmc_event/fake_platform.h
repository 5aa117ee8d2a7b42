// The platform as the event-log library sees it: boot services (LocateProtocol), runtime
// services (GetTime), the IPMI transport and the console, each recording what it was asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <platform/ipmi_interface.h>
#include <uefi/uefi.h>

struct SentRequest {
  IPMI_CMD_HEADER header;
  std::vector<uint8_t> data;
  uint8_t responseCapacity;
  bool statusWordGiven;
  uint16_t statusWordAtCall;
};

struct FakePlatform {
  // What the platform does.
  bool ipmiPresent = true;
  bool locateGivesNullInterface = false;  // LocateProtocol succeeds but hands back NULL
  EFI_STATUS sendStatus = EFI_SUCCESS;
  bool clockReadable = true;
  EFI_TIME time = {2024, 3, 5, 7, 8, 9, 0, 0, 0, 0, 0};

  // What it was asked.
  std::vector<SentRequest> sent;
  std::vector<std::string> console;  // one entry per SerialPortWrite
  int locateCalls = 0;
  bool locateArgumentsClean = true;  // no registration key, out pointer NULL on entry

  std::string ConsoleText() const;
  std::string SentText(size_t index = 0) const;  // the record text of a sent request
};

// Resets the fake and points gBS and gRT at it.
FakePlatform &ResetFakePlatform();
