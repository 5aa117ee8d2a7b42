// What the boot and runtime services work on during one boot: the records they keep (trace,
// faults, handle database, events, pool, variables, the system table) and the few questions
// only whoever runs the images can answer. The machine is that runner; the services never see
// more of it than this.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <uefi/system_table.h>

#include "../board/board_config.h"
#include "../core/current.h"
#include "../core/guest_object.h"
#include "../core/fault.h"
#include "../core/fault_plan.h"
#include "../core/trace.h"
#include "configuration_tables.h"
#include "events.h"
#include "handle_database.h"
#include "pool.h"
#include "variables.h"

namespace boardsim {

// Thrown through firmware frames when the processor stops for good (a halt, a reset, a fault
// that ends the boot). `reported`: the fault that stopped it is in the report already.
struct MachineHalted {
  bool reported = false;
};

class ServiceContext : public CurrentOf<ServiceContext> {
  // First: guest memory stays claimed until everything below that lives in it is gone.
  GuestMemory::Boot guestMemory_;

 public:
  // `traceEvents` is what the trace reserves up front; `traceKinds` what it records.
  ServiceContext(const BoardConfig &board, VariableStore &variables, size_t traceEvents,
                 TraceKinds traceKinds = TraceKinds::All());
  virtual ~ServiceContext() = default;

  // Which loaded image a code or data address belongs to; -1 for none.
  virtual int16_t ImageAt(const void *address) const = 0;
  // The image's name; "" for -1 (the platform itself).
  virtual std::string ImageName(int16_t index) const = 0;
  // The UnloadImage service: EFI_INVALID_PARAMETER for a handle that is no image.
  virtual EFI_STATUS UnloadImage(EFI_HANDLE imageHandle) = 0;
  // How many bytes from ADDRESS on the driver that called may read (or write): memory a
  // shipped image on the CPU emulator reaches with that right, up to the end of the area,
  // pool block or image section it lies in; 0 for none. Host images run in this process and
  // may reach anything.
  virtual size_t GuestReach(const void *address, bool write) const { return SIZE_MAX; }
  bool GuestMay(const void *address, size_t size, bool write) const { return GuestReach(address, write) >= size; }
  // ADDRESS as IMAGE+0xOFFSET when it lies in an image, else as a bare address.
  virtual std::string PlaceOf(const void *address) const = 0;

  // A copy of GUID in guest memory, one per GUID for the whole boot: what the DXE core's
  // ProtocolsPerHandle points into.
  const EFI_GUID *GuestGuid(const EFI_GUID &guid);

  void AddFault(std::string kind, int16_t image, std::string detail);
  // A finding does not fail a boot (a call above its TPL); each distinct one is kept once.
  void AddFinding(std::string kind, int16_t image, std::string detail);

  const BoardConfig &board;
  Trace trace;
  FaultPlan plan;
  std::vector<Fault> faults;
  std::vector<Fault> findings;
  EventService events;
  HandleDatabase handles;
  Pool pool;
  Pool pages{Pool::Granule::kPages};  // what AllocatePages hands out
  VariableStore &variables;

 private:
  // What a driver reaches through the system table, in guest memory.
  struct Tables {
    EFI_SYSTEM_TABLE system;
    EFI_BOOT_SERVICES boot;
    EFI_RUNTIME_SERVICES runtime;
    EFI_CONFIGURATION_TABLE configuration[ConfigurationTables::kMost];
  };
  GuestObject<Tables> tables_;

 public:
  EFI_SYSTEM_TABLE &systemTable = tables_->system;
  EFI_BOOT_SERVICES &bootServices = tables_->boot;
  EFI_RUNTIME_SERVICES &runtimeServices = tables_->runtime;
  ConfigurationTables configurationTables{tables_->configuration, tables_->system};

 private:
  std::map<std::array<uint8_t, 16>, const EFI_GUID *> guestGuids_;

 public:
  uint64_t monotonicCount = 0;
  // While a guest image's call of a service runs: the guest's return address (SERVICE_CALLER).
  const void *guestCaller = nullptr;

 protected:
  // Runs an event's notify function in the image it belongs to.
  virtual void InvokeNotify(EventRecord &event) = 0;
};

// Service tables, filled in by their own files.
void FillBootServices(EFI_BOOT_SERVICES &table);
void FillRuntimeServices(EFI_RUNTIME_SERVICES &table);

}  // namespace boardsim
