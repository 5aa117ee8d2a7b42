/*
 * Runs one emulated boot. The constructor makes the machine current, fills the service tables,
 * puts the devices on the bus and installs the platform's protocols; LoadAndStart and Unload then
 * run driver images against them. Hardware accesses come back through the hooks to the bus, and
 * entry points, notifications and unload functions run inside RunFirmware, which catches a halt.
 * An image is known by its index in images, and its entry stays after the image is taken out, so
 * that late calls and leaked blocks can still be traced to it.
 */
#include "machine.h"

#include <algorithm>
#include <cstdio>

#include <platform/board_port.h>
#include <uefi/hob.h>

#include "../devices/byte_registers.h"
#include "../devices/memory_block.h"
#include "../devices/pl011_uart.h"
#include "../devices/uart16550.h"
#include "../devices/usb_device.h"
#include "../devices/word_registers.h"
#include "../board/known_protocols.h"
#include "../platform/ipmi_transport.h"
#include "efi_guid.h"
#include "left_behind.h"

namespace boardsim {

namespace {
// The newest live machine of this thread. Each constructor saves the one before and each
// destructor puts it back, so machines on a thread must be destroyed in the reverse order of their
// making.
thread_local Machine *gCurrent = nullptr;

// The platform information block as far as the drivers read it.
constexpr uint64_t kPlatformBlockBase = 0x700A0F802ECULL;
// Exclusive end: the last word starts at the flag and is four bytes wide, so the block's size is
// simply end minus base.
constexpr uint64_t kPlatformBlockEnd = PLATFORM_FOUR_CHANNEL_FLAG + 4;

// Power-on values of the GPIO words: the bits the set-up changes start the other way round.
constexpr uint32_t kGpioControlReset = 0x00001000;
constexpr uint32_t kGpioDirectionReset = 0x00000001;

// Hooks the host images call for hardware access.
Machine &Of(void *context) { return *static_cast<Machine *>(context); }
// The context is the machine pointer stored first in hooks_. The bus takes the access width in
// bytes, and reads are narrowed to the width asked for.
UINT8 HookRead8(void *c, UINT64 a) { return UINT8(Of(c).bus.Read(a, 1)); }
UINT16 HookRead16(void *c, UINT64 a) { return UINT16(Of(c).bus.Read(a, 2)); }
UINT32 HookRead32(void *c, UINT64 a) { return UINT32(Of(c).bus.Read(a, 4)); }
UINT64 HookRead64(void *c, UINT64 a) { return Of(c).bus.Read(a, 8); }
void HookWrite8(void *c, UINT64 a, UINT8 v) { Of(c).bus.Write(a, 1, v); }
void HookWrite16(void *c, UINT64 a, UINT16 v) { Of(c).bus.Write(a, 2, v); }
void HookWrite32(void *c, UINT64 a, UINT32 v) { Of(c).bus.Write(a, 4, v); }
void HookWrite64(void *c, UINT64 a, UINT64 v) { Of(c).bus.Write(a, 8, v); }
// Throwing means control never returns to the firmware that halted; RunFirmware catches it, and
// throws it on while outer firmware calls are still open.
[[noreturn]] void HookHalt(void *) { throw MachineHalted{}; }

// An image that leaves memory takes its handle with it: the loaded-image protocol goes, and
// with it the handle unless the image's own code put more on it.
void RemoveImageHandle(HandleDatabase &handles, LoadedImage &image) {
  EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  handles.Uninstall(image.handle, loadedImageGuid, &image.protocol);
}
// Reproducible boots: the "random" guard value depends only on how many images ran before.
UINT64 HookEntropy(void *c) { return 0x5EED0000ull + Of(c).images.size(); }
}  // namespace

// Needs a live machine on the calling thread; with none, the pointer is null.
Machine &Machine::Current() { return *gCurrent; }

// Members are built in the order the class declares them, not the order of this list: trace and
// faults come before bus, which uses both. The board, cache, variables and console are held by
// reference or belong to the caller, so they must outlive the machine.
Machine::Machine(const BoardConfig &board_, ImageCache &cache, VariableStore &variables_, std::string &console_,
                 size_t traceEvents)
    : board(board_),
      plan(board_.fail),
      bus(trace,
          [this](bool write, unsigned width, uint64_t address) {
            char detail[96];
            std::snprintf(detail, sizeof(detail), "%u-byte %s at 0x%llx that no device answers", width,
                          write ? "write" : "read", static_cast<unsigned long long>(address));
            // Index -1 names no image, so the fault is recorded with an empty image name.
            AddFault("unanswered-mmio", -1, detail);
          }),
      events([this](EventRecord &event) { InvokeNotify(event); }),
      handles([this](EFI_EVENT event) { events.Signal(event); }),
      variables(variables_),
      pcd([this](const std::string &detail) { AddFault("pcd-misuse", -1, detail); }),
      console(console_),
      hobList(board_.memory_map),
      cache_(cache) {
  previous_ = gCurrent;
  gCurrent = this;
  trace.Reserve(traceEvents);
  // Filled by position, so the order here must match the fields of HOST_IMAGE_HOOKS.
  hooks_ = {this, HookRead8, HookRead16, HookRead32, HookRead64, HookWrite8, HookWrite16, HookWrite32, HookWrite64,
            HookHalt, HookEntropy};
  FillBootServices(bootServices);
  FillRuntimeServices(runtimeServices);
  systemTable.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  // The major version sits in the upper 16 bits and the minor, times ten, in the lower: 2.10 gives
  // 0x00020064.
  systemTable.Hdr.Revision = (2 << 16) | 100;
  systemTable.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  systemTable.BootServices = &bootServices;
  systemTable.RuntimeServices = &runtimeServices;
  BuildDevices();
  InstallPlatformProtocols();
}

// This body runs before the members are destroyed, so Current already gives the previous machine
// while they go.
Machine::~Machine() { gCurrent = previous_; }

// Turns the index into a name at once and, unlike AddFinding, keeps repeats: the same fault twice
// makes two entries.
void Machine::AddFault(std::string kind, int16_t image, std::string detail) {
  faults.push_back({std::move(kind), ImageName(image), std::move(detail)});
}

void Machine::AddFinding(std::string kind, int16_t image, std::string detail) {
  Fault finding{std::move(kind), ImageName(image), std::move(detail)};
  for (const Fault &known : findings) {
    if (known.kind == finding.kind && known.image == finding.image && known.detail == finding.detail) return;
  }
  findings.push_back(std::move(finding));
}

void Machine::BuildDevices() {
  auto platform = std::make_unique<MemoryBlock>("platform", kPlatformBlockBase, kPlatformBlockEnd - kPlatformBlockBase);
  const PlatformInfo &info = board.platform;
  platform->Store(PLATFORM_CHIP_VARIANT, 4, info.chip_variant);
  platform->Store(PLATFORM_SOCKET_HINT, 1, info.socket_hint);
  platform->Store(PLATFORM_CONSOLE_OUTPUT_SWITCH, 4, info.console_output);
  platform->Store(PLATFORM_BOARD_SIGNATURE, 4, info.board_signature);
  platform->Store(PLATFORM_BOARD_TYPE, 4, info.board_type_word);
  platform->Store(PLATFORM_ADDRESS_WIDTH_40BIT_MARKER, 4, info.address_width_40bit);
  platform->Store(PLATFORM_SOCKET_COUNT, 4, info.socket_count);
  // The marker tells the two cases apart: 0 goes with the four settings, and
  // CONSOLE_SETTINGS_ABSENT goes in alone.
  if (board.console) {
    platform->Store(PLATFORM_CONSOLE_SETTINGS_MARKER, 1, 0);
    platform->Store(PLATFORM_CONSOLE_BAUD_CODE, 1, board.console->baud_code);
    platform->Store(PLATFORM_CONSOLE_DATA_BITS, 1, board.console->data_bits);
    platform->Store(PLATFORM_CONSOLE_PARITY, 1, board.console->parity);
    platform->Store(PLATFORM_CONSOLE_STOP_BITS, 1, board.console->stop_bits);
  } else {
    platform->Store(PLATFORM_CONSOLE_SETTINGS_MARKER, 1, CONSOLE_SETTINGS_ABSENT);
  }
  bus.Add(std::move(platform));

  auto pl011 = std::make_unique<Pl011Uart>(PL011_CONSOLE_BASE, console);
  auto uart16550 = std::make_unique<Uart16550>(UART16550_CONSOLE_BASE, console);
  // Has to come before the moves below, which leave these pointers empty.
  pl011->SetStuck(board.uart.stuck);
  uart16550->SetStuck(board.uart.stuck);
  bus.Add(std::move(pl011));
  bus.Add(std::move(uart16550));
  bus.Add(std::make_unique<ByteRegisters>("cpld", CPLD_BASE, 0x100));

  // A value from the board wins over the power-on value, even when it is zero: a GPIO control word
  // listed as 0 starts at 0, not at 0x1000.
  auto word = [&](uint64_t address, uint32_t fallback) {
    auto it = board.memory_words.find(address);
    return it == board.memory_words.end() ? fallback : it->second;
  };
  bus.Add(std::make_unique<WordRegister>("gpio", GPIO_CONTROL_WORD, word(GPIO_CONTROL_WORD, kGpioControlReset)));
  bus.Add(std::make_unique<WordRegister>("gpio", GPIO_DIRECTION_WORD, word(GPIO_DIRECTION_WORD, kGpioDirectionReset)));
  // The boot-marker words are ordinary memory: always there, zero unless the board says more.
  for (uint64_t address : {BOOT_MARKER_WORD_PRIMARY, BOOT_MARKER_WORD_SECONDARY}) {
    bus.Add(std::make_unique<WordRegister>("memory", address, word(address, 0)));
  }
  for (const auto &[address, value] : board.memory_words) {
    // These four already have a register that took its value through word(), so a second one would
    // only collide with it and be reported as an overlap.
    if (address == GPIO_CONTROL_WORD || address == GPIO_DIRECTION_WORD || address == BOOT_MARKER_WORD_PRIMARY ||
        address == BOOT_MARKER_WORD_SECONDARY) {
      continue;
    }
    // A word the bus refuses becomes a fault, and the set-up goes on with the remaining words.
    if (!bus.Add(std::make_unique<WordRegister>("memory", address, value))) {
      char detail[96];
      std::snprintf(detail, sizeof(detail), "memory word 0x%llx overlaps a device; it is left out",
                    static_cast<unsigned long long>(address));
      AddFault("board", -1, detail);
    }
  }
}

void Machine::InstallPlatformProtocols() {
  configurationTables.push_back({EFI_HOB_LIST_GUID, hobList.data()});
  // The system table points into the vector's own storage, so anything that adds an entry later
  // must set both the count and the pointer again.
  systemTable.NumberOfTableEntries = configurationTables.size();
  systemTable.ConfigurationTable = configurationTables.data();

  EFI_GUID pcdGuid = PCD_PROTOCOL_GUID;
  FillPcdProtocol(pcdProtocol);
  InstallPlatformProtocol(&platformHandle, pcdGuid, &pcdProtocol);
  // The emulated boot and runtime services are what the architectural protocols provide.
  for (const KnownProtocol &protocol : KnownProtocols()) {
    if (protocol.source == ProtocolSource::kArchitectural) {
      // Only the presence of these protocols matters, hence the null interface. Going through
      // InstallPlatformProtocol lets the board withhold or delay them like the others.
      InstallPlatformProtocol(&platformHandle, ToEfiGuid(protocol.guid), nullptr);
    }
  }
  // The four names must exist in the PCD database, because the entry found is written through
  // directly.
  pcd.FindByName("PcdDhcp6DuidType")->value = board.pcd.dhcp6_duid_type;
  pcd.FindByName("PcdDhcpRetryCount")->value = board.pcd.dhcp_retry_count;
  pcd.FindByName("PcdOemBootFlag")->value = board.pcd.oem_boot_flag;
  pcd.FindByName("PcdFirstLoginWarningEnable")->value = board.pcd.first_login_warning_enable;
  EFI_GUID usbGuid = EFI_USB_IO_PROTOCOL_GUID;
  for (const auto &config : board.usb_devices) {
    auto device = std::make_unique<UsbDevice>(config);
    InstallPlatformProtocol(&device->handle, usbGuid, &device->protocol,
                            config.fail == UsbFailure::kOpen ? EFI_UNSUPPORTED : EFI_SUCCESS);
    // Moving the unique_ptr leaves the device where it is, so the handle and interface addresses
    // given out above stay valid.
    usbDevices.push_back(std::move(device));
  }
  if (board.bmc.present) InstallIpmiTransport(*this);
  InstallHiiServices(*this);
  InstallDisks(*this);
  if (board.setup.main_formset) InstallMainFormset(*this);
}

void Machine::InstallPlatformProtocol(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface,
                                      EFI_STATUS openFailure) {
  auto listed = [&](const std::vector<Guid> &list) {
    return std::any_of(list.begin(), list.end(), [&](const Guid &entry) { return SameGuid(ToEfiGuid(entry), guid); });
  };
  // Tested before the held-back list, so a GUID on both lists is not installed at all.
  if (listed(board.protocols.withhold)) return;
  if (listed(board.protocols.after_first_round)) {
    // Keeps the address of the handle, not its value, so the handle variable must live until
    // InstallLateProtocols uses it.
    heldBack_.push_back({handle, guid, interface, openFailure});
    return;
  }
  handles.Install(handle, guid, interface);
  if (openFailure != EFI_SUCCESS) handles.FindProtocol(*handle, guid)->openFailure = openFailure;
}

bool Machine::InstallLateProtocols() {
  // The list is emptied before anything is installed, so each entry is installed once and a second
  // call, with nothing newly held back, returns false.
  std::vector<HeldBackProtocol> late = std::move(heldBack_);
  heldBack_.clear();
  for (const HeldBackProtocol &protocol : late) {
    handles.Install(protocol.handle, protocol.guid, protocol.interface);
    if (protocol.openFailure != EFI_SUCCESS) {
      handles.FindProtocol(*protocol.handle, protocol.guid)->openFailure = protocol.openFailure;
    }
  }
  return !late.empty();
}

// Searches images that were taken out as well, which is how InvokeNotify recognises a notification
// whose code has gone.
int16_t Machine::ImageAt(const void *address) const {
  for (size_t i = 0; i < images.size(); i++) {
    if (images[i].code->Contains(address)) return int16_t(i);
  }
  return -1;
}

std::string Machine::ImageName(int16_t index) const {
  return index >= 0 && size_t(index) < images.size() ? images[size_t(index)].code->name : std::string();
}

void Machine::InvokeNotify(EventRecord &event) {
  int16_t owner = ImageAt(reinterpret_cast<const void *>(event.notify));
  // A notify function outside every image has owner -1 and is still called; only one inside an
  // image no longer loaded is refused.
  if (owner >= 0 && !images[size_t(owner)].loaded) {
    AddFault("call-into-unloaded-image", owner,
             "an event notification of " + ImageName(owner) + " was due after the image was unloaded; not called");
    return;
  }
  RunFirmware(owner, [&] { event.notify(&event, event.context); });
}

int Machine::LoadAndStart(const std::string &name, std::string &error) {
  // An unknown name returns before images is touched, so a failed lookup uses up no index.
  const ImageCode *code = cache_.Get(name, error);
  if (code == nullptr) return -1;
  code->Restore();
  // Must come before the entry point runs, since the hooks are the image's way to this machine's
  // bus, halt and entropy.
  code->attach(&hooks_);
  // Added before the entry point runs, so ImageAt already finds the image and HookEntropy counts
  // it: during the first image's entry the guard value is 0x5EED0000 + 1 = 0x5EED0001.
  images.push_back({});
  int index = int(images.size() - 1);
  LoadedImage &image = images.back();
  image.code = code;
  image.protocol.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  image.protocol.SystemTable = &systemTable;
  image.protocol.ImageBase = reinterpret_cast<void *>(code->begin);
  image.protocol.ImageSize = code->end - code->begin;
  image.protocol.ImageCodeType = EfiBootServicesCode;
  image.protocol.ImageDataType = EfiBootServicesData;
  EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  handles.Install(&image.handle, loadedImageGuid, &image.protocol);
  // Set ahead of the entry point, because InvokeNotify would otherwise refuse the image's own
  // notifications while it starts.
  image.loaded = true;
  image.started = true;
  // Stays EFI_ABORTED when the entry point never returns, or is never called because the machine
  // has already halted.
  EFI_STATUS status = EFI_ABORTED;
  RunFirmware(int16_t(index), [&] { status = code->entry(images[size_t(index)].handle, &systemTable); });
  LoadedImage &started = images[size_t(index)];
  started.status = halted_ ? EFI_ABORTED : status;
  // A driver whose entry point fails is taken out again, without its unload function.
  if (EFI_ERROR(started.status)) {
    // The unloaded flag stays false here, as it marks only images removed through Unload.
    started.loaded = false;
    RemoveImageHandle(handles, started);
    CheckLeftBehind(*this);
  }
  return index;
}

EFI_STATUS Machine::Unload(int index) {
  LoadedImage &image = images[size_t(index)];
  if (!image.loaded) return EFI_INVALID_PARAMETER;
  // The protocol starts zeroed, so this is null until the driver sets its unload function; without
  // one the image stays loaded.
  if (image.protocol.Unload == nullptr) return EFI_UNSUPPORTED;
  EFI_STATUS status = EFI_ABORTED;
  EFI_IMAGE_UNLOAD unload = image.protocol.Unload;
  EFI_HANDLE handle = image.handle;
  RunFirmware(int16_t(index), [&] { status = unload(handle); });
  // A driver may refuse by returning an error and then stays loaded with its handle. A halt inside
  // the unload function counts as a refusal too, since status is still EFI_ABORTED.
  if (!EFI_ERROR(status)) {
    images[size_t(index)].loaded = false;
    images[size_t(index)].unloaded = true;
    RemoveImageHandle(handles, images[size_t(index)]);
  }
  CheckLeftBehind(*this);
  return status;
}

void Machine::SignalReadyToBoot() {
  EFI_GUID readyToBoot = EFI_EVENT_GROUP_READY_TO_BOOT;
  events.SignalGroup(readyToBoot);
}

// A loaded image counts as resident while something can still lead into it: an open event whose
// notify function lies in its code range, or an interface on a live handle that points there.
bool Machine::IsResident(int index) const {
  const LoadedImage &image = images[size_t(index)];
  if (!image.loaded) return false;
  for (const auto &event : events.all()) {
    if (!event->closed && event->notify != nullptr && image.code->Contains(reinterpret_cast<const void *>(event->notify))) {
      return true;
    }
  }
  for (const auto &handle : handles.handles()) {
    if (!handle->live) continue;
    for (const auto &protocol : handle->protocols) {
      // The image's own loaded-image protocol is left out, because LoadAndStart installs one for
      // every image and it says nothing about what the driver left.
      if (protocol.interface != &image.protocol && image.code->Contains(protocol.interface)) return true;
    }
  }
  return false;
}

void Machine::Finish() {
  // A block still held by an image that is no longer in memory can never be freed.
  for (const PoolBlock *block : pool.Blocks()) {
    // Blocks without an owning image are passed over, and so are those of loaded images, which may
    // still free them. An image whose entry point failed is not loaded, so its live blocks do
    // count.
    if (!block->live || block->owner < 0 || images[size_t(block->owner)].loaded) continue;
    char detail[128];
    std::snprintf(detail, sizeof(detail), "pool block #%llu of %zu bytes was never freed",
                  static_cast<unsigned long long>(block->id), block->size);
    AddFault("leak", block->owner, detail);
  }
  ReportHiiLeaks(*this);
  CheckLeftBehind(*this);
}

}  // namespace boardsim
