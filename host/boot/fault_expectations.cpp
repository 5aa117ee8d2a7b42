// The drivers' documented failure handling, one row per failing call. A row with ordinal 0
// covers every call of that service by the driver; otherwise the ordinal tells apart calls
// of one service made for different purposes (the PCD protocol lookup comes before the IPMI
// one in PasswordNoticeDxe).
#include "fault_expectations.h"

#include <cstring>

namespace boardsim {
namespace {

using enum DriverOutcome;

constexpr FaultExpectation kExpectations[] = {
    // BootRecordSeedDxe: an unreadable flag reads as FALSE; a failed write is reported and
    // the driver still succeeds.
    {"BootRecordSeedDxe", "LocateProtocol", 0, "", true, kSuccess},
    {"BootRecordSeedDxe", "GetBool", 0, "", true, kSuccess},
    {"BootRecordSeedDxe", "SetVariable", 0, "SetVariable OemBootData fail!\n", false, kSuccess},

    // ModemProbeDxe: no USB list is the driver's result, silently; a USB I/O that cannot be
    // opened ends the scan with its status; an unreadable descriptor ends it with success.
    {"ModemProbeDxe", "LocateHandleBuffer", 0, "", true, kFailedStatus},
    {"ModemProbeDxe", "HandleProtocol", 0, "Open UsbIo fail %r\n", false, kFailedStatus},
    {"ModemProbeDxe", "UsbGetDeviceDescriptor", 0, "Usb Get Device Descriptor fail %r\n", false, kSuccess},

    // NetBootTuningDxe: a missing OEM configuration means the defaults; the PCD writes are
    // not checked by the driver.
    {"NetBootTuningDxe", "GetVariable", 0, "Get OemConfigData1 Status %r\n", false, kSuccess},
    {"NetBootTuningDxe", "LocateProtocol", 0, "", false, kSuccess},
    {"NetBootTuningDxe", "Set8", 0, "", true, kSuccess},
    {"NetBootTuningDxe", "Set16", 0, "", false, kSuccess},
    {"NetBootTuningDxe", "Get16", 0, "", false, kSuccess},

    // DimmBusReportDxe: no transport or a failed submission is the driver's result.
    {"DimmBusReportDxe", "LocateProtocol", 0, "Locate IPMI protocol for dimm width report failed!%r\n", false,
     kFailedStatus},
    {"DimmBusReportDxe", "SendCommand", 0, "Report DIMM width to BMC failed!%r\n", false, kFailedStatus},

    // AddressWidthCheckDxe: an unarmed check is reported; the driver still succeeds.
    {"AddressWidthCheckDxe", "CreateEventEx", 0, "CreateEventEx CheckNumaInfoCallBack failed! %r\n", false,
     kSuccess},

    // PasswordNoticeDxe: the enable flag unreadable means disabled; an unarmed warning is
    // reported; at ReadyToBoot a password state that cannot be read gives one line and no
    // record, and the event-log library's failures stay inside it.
    {"PasswordNoticeDxe", "LocateProtocol", 1, "", true, kSuccess},
    {"PasswordNoticeDxe", "GetBool", 0, "", true, kSuccess},
    {"PasswordNoticeDxe", "CreateEventEx", 0, "Create ReadyToBoot Event failed(%r).\n", false, kSuccess},
    {"PasswordNoticeDxe", "AllocatePool", 0, "Get <SystemUsedPw>  Status = %r\n", false, kAny},
    {"PasswordNoticeDxe", "GetVariable", 0, "Get <SystemUsedPw>  Status = %r\n", false, kAny},
    {"PasswordNoticeDxe", "GetTime", 0, "", true, kAny},
    {"PasswordNoticeDxe", "LocateProtocol", 2, "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n", false, kAny},
    {"PasswordNoticeDxe", "SendCommand", 0, "", true, kAny},

    // SataPortPageDxe's start-up steps: the HII lookups assert (assertions print nothing in
    // these images) and leave their pointer NULL, so a missing string protocol leaves the port
    // lines as they are and a missing database publishes no page; without the main-formset
    // protocol, or when announcing it fails, setup never triggers the page. None fails the load.
    // (The database's absence is reported only once setup is entered, so no line is required.)
    {"SataPortPageDxe", "LocateProtocol", 1, "", true, kSuccess},
    {"SataPortPageDxe", "LocateProtocol", 2, "", false, kSuccess},
    {"SataPortPageDxe", "LocateProtocol", 3, "", true, kSuccess},
    {"SataPortPageDxe", "LocateProtocol", 4, "", true, kSuccess},
    {"SataPortPageDxe", "LocateProtocol", 5, "", true, kSuccess},
    {"SataPortPageDxe", "LocateProtocol", 6, "", true, kSuccess},
    {"SataPortPageDxe", "InstallProtocolInterface", 0, "", true, kSuccess},
    // At load: without the loaded-image protocol the image cannot register its unload function
    // and stays; a failed event or notification fails the entry point silently (the clean-up
    // list still runs).
    {"SataPortPageDxe", "HandleProtocol", 1, "", false, kSuccess, "unload"},
    {"SataPortPageDxe", "CreateEvent", 0, "", false, kFailedStatus},
    {"SataPortPageDxe", "RegisterProtocolNotify", 0, "", false, kFailedStatus},
    // In the setup callback: no handle block or no package list means no page; no disk list
    // means no disk is examined; a disk whose protocols cannot be opened is skipped; a failed
    // WhichIde or Identify ends that disk's processing silently.
    {"SataPortPageDxe", "AllocatePool", 1, "Allocate mHandle failed!!!\n", false, kAny},
    {"SataPortPageDxe", "NewPackageList", 0, "Add SataInfo HiiPackages failed!!!\n", false, kAny},
    {"SataPortPageDxe", "LocateHandleBuffer", 0, "SataSetupCallback LocateHandleBuffer Status:%r\n", false, kAny},
    {"SataPortPageDxe", "HandleProtocol", 0, "ProtocolGuid failed!!! Status:%r\n", false, kAny},
    {"SataPortPageDxe", "WhichIde", 0, "", true, kAny},
    {"SataPortPageDxe", "Identify", 0, "", true, kAny},
    // The package list's own buffer; the language list and string writes behind a port line,
    // which leave that line as it was.
    {"SataPortPageDxe", "AllocatePool", 2, "Add SataInfo HiiPackages failed!!!\n", false, kAny},
    {"SataPortPageDxe", "GetLanguages", 0, "", true, kAny},
    {"SataPortPageDxe", "SetString", 0, "", true, kAny},
    // At unload: the page's clean-up is silent, and the logout record's failures stay inside
    // the event-log library but for a missing transport.
    {"SataPortPageDxe", "UninstallMultipleProtocolInterfaces", 0, "", true, kAny},
    {"SataPortPageDxe", "LocateProtocol", 7, "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n", false, kAny},
    {"SataPortPageDxe", "GetTime", 0, "", true, kAny},
    {"SataPortPageDxe", "SendCommand", 0, "", true, kAny},
};

}  // namespace

FaultExpectations DriverFaultExpectations() { return kExpectations; }

const FaultExpectation *FindFaultExpectation(FaultExpectations table, const std::string &driver,
                                             const std::string &service, uint32_t ordinal) {
  for (const FaultExpectation &row : table) {
    if (driver == row.driver && service == row.service && (row.ordinal == 0 || row.ordinal == ordinal)) return &row;
  }
  return nullptr;
}

}  // namespace boardsim
