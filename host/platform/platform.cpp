/*
 * Assembles the emulated board in the constructor: first the devices go on the bus, then the
 * protocols go into the handle database. Board settings come from the services context and decide
 * values, omissions and simulated failures. InstallProtocol settles whether a protocol is
 * installed, dropped or queued, and InstallLateProtocols later empties the queue. Handles and
 * interfaces are handed out by address, so the objects that hold them must stay in place while
 * they are in use.
 */
#include "platform.h"

#include <algorithm>
#include <cstdio>

#include <platform/board_port.h>
#include <uefi/hob.h>

#include "../board/known_protocols.h"
#include "../core/efi_guid.h"
#include "../devices/byte_registers.h"
#include "../devices/memory_block.h"
#include "../devices/pl011_uart.h"
#include "../devices/uart16550.h"
#include "../devices/word_registers.h"

namespace boardsim {

namespace {

// The fields of the platform information block the drivers read, as the board port places
// them: the block the emulator models runs from the first to the end of the last.
constexpr uint64_t kPlatformFields[] = {
    PLATFORM_CHIP_VARIANT,          PLATFORM_SOCKET_HINT,           PLATFORM_CONSOLE_OUTPUT_SWITCH,
    PLATFORM_BOARD_SIGNATURE,       PLATFORM_BOARD_TYPE,            PLATFORM_CONSOLE_BAUD_CODE,
    PLATFORM_CONSOLE_DATA_BITS,     PLATFORM_CONSOLE_PARITY,        PLATFORM_CONSOLE_STOP_BITS,
    PLATFORM_CONSOLE_SETTINGS_MARKER, PLATFORM_ADDRESS_WIDTH_40BIT_MARKER, PLATFORM_SOCKET_COUNT,
    PLATFORM_FOUR_CHANNEL_FLAG};
// Taking the lowest and highest address means the table need not be sorted. If the lowest field
// were at 0x10 and the highest at 0x30, the block would run from 0x10 up to 0x34.
constexpr uint64_t kPlatformBlockBase = *std::min_element(std::begin(kPlatformFields), std::end(kPlatformFields));
// The last field is a 32-bit word.
constexpr uint64_t kPlatformBlockEnd = *std::max_element(std::begin(kPlatformFields), std::end(kPlatformFields)) + 4;

// Power-on values of the GPIO words: the bits the set-up changes start the other way round.
constexpr uint32_t kGpioControlReset = 0x00001000;
constexpr uint32_t kGpioDirectionReset = 0x00000001;

}  // namespace

// Members are initialised in the order of their declaration, and services_ comes after pcd and
// hobList, so those two must use the parameter. The misuse callback keeps a reference to the
// services, which must therefore outlive the platform.
Platform::Platform(ServiceContext &services, MmioBus &bus, BmcLog &bmcLog, ConsoleSink &console)
    : CurrentOf(this),
      pcd([&services](const std::string &detail) { services.AddFault("pcd-misuse", -1, detail); }),
      bmc(bmcLog),
      hobList(services.board.memory_map),
      services_(services),
      bus_(bus) {
  BuildDevices(console);
  InstallProtocols();
}

void Platform::BuildDevices(ConsoleSink &console) {
  const BoardConfig &board = services_.board;
  auto platform = std::make_unique<MemoryBlock>("platform", kPlatformBlockBase, kPlatformBlockEnd - kPlatformBlockBase);
  const PlatformInfo &info = board.platform;
  platform->Store(PLATFORM_CHIP_VARIANT, 4, info.chip_variant);
  platform->Store(PLATFORM_SOCKET_HINT, 1, info.socket_hint);
  platform->Store(PLATFORM_CONSOLE_OUTPUT_SWITCH, 4, info.console_output);
  platform->Store(PLATFORM_BOARD_SIGNATURE, 4, info.board_signature);
  platform->Store(PLATFORM_BOARD_TYPE, 4, info.board_type_word);
  platform->Store(PLATFORM_ADDRESS_WIDTH_40BIT_MARKER, 4, info.address_width_40bit);
  platform->Store(PLATFORM_SOCKET_COUNT, 4, info.socket_count);
  if (board.console) {
    platform->Store(PLATFORM_CONSOLE_SETTINGS_MARKER, 1, 0);
    platform->Store(PLATFORM_CONSOLE_BAUD_CODE, 1, board.console->baud_code);
    platform->Store(PLATFORM_CONSOLE_DATA_BITS, 1, board.console->data_bits);
    platform->Store(PLATFORM_CONSOLE_PARITY, 1, board.console->parity);
    platform->Store(PLATFORM_CONSOLE_STOP_BITS, 1, board.console->stop_bits);
  } else {
    platform->Store(PLATFORM_CONSOLE_SETTINGS_MARKER, 1, CONSOLE_SETTINGS_ABSENT);
  }
  // The pointer is given away here, so the stores have to be done before this move.
  bus_.Add(std::move(platform));

  auto pl011 = std::make_unique<Pl011Uart>(PL011_CONSOLE_BASE, console);
  auto uart16550 = std::make_unique<Uart16550>(UART16550_CONSOLE_BASE, console);
  pl011->SetStuck(board.uart.stuck);
  uart16550->SetStuck(board.uart.stuck);
  bus_.Add(std::move(pl011));
  bus_.Add(std::move(uart16550));
  bus_.Add(std::make_unique<ByteRegisters>("cpld", CPLD_BASE, 0x100));

  auto word = [&](uint64_t address, uint32_t fallback) {
    // Presence in the board's map decides, not the value: an entry of 0 replaces the fallback
    // 0x1000 of the control word.
    auto it = board.memory_words.find(address);
    return it == board.memory_words.end() ? fallback : it->second;
  };
  bus_.Add(std::make_unique<WordRegister>("gpio", GPIO_CONTROL_WORD, word(GPIO_CONTROL_WORD, kGpioControlReset)));
  bus_.Add(std::make_unique<WordRegister>("gpio", GPIO_DIRECTION_WORD, word(GPIO_DIRECTION_WORD, kGpioDirectionReset)));
  // The boot-marker words are ordinary memory: always there, zero unless the board says more.
  for (uint64_t address : {BOOT_MARKER_WORD_PRIMARY, BOOT_MARKER_WORD_SECONDARY}) {
    bus_.Add(std::make_unique<WordRegister>("memory", address, word(address, 0)));
  }
  for (const auto &[address, value] : board.memory_words) {
    // These four are already on the bus with the board's value; adding one again would overlap and
    // be reported as a fault.
    if (address == GPIO_CONTROL_WORD || address == GPIO_DIRECTION_WORD || address == BOOT_MARKER_WORD_PRIMARY ||
        address == BOOT_MARKER_WORD_SECONDARY) {
      continue;
    }
    if (!bus_.Add(std::make_unique<WordRegister>("memory", address, value))) {
      // The longest text is 64 characters, with 16 hex digits for the address, plus the
      // terminator, so 96 bytes suffice.
      char detail[96];
      std::snprintf(detail, sizeof(detail), "memory word 0x%llx overlaps a device; it is left out",
                    static_cast<unsigned long long>(address));
      services_.AddFault("board", -1, detail);
    }
  }
}

void Platform::InstallProtocols() {
  const BoardConfig &board = services_.board;
  services_.configurationTables.Add({EFI_HOB_LIST_GUID, hobList.data()});

  EFI_GUID pcdGuid = PCD_PROTOCOL_GUID;
  FillPcdProtocol(pcdProtocol);
  InstallProtocol(&platformHandle, pcdGuid, &pcdProtocol);
  // The emulated boot and runtime services are what the architectural protocols provide.
  for (const KnownProtocol &protocol : KnownProtocols()) {
    if (protocol.source == ProtocolSource::kArchitectural) {
      // With a null interface only the GUID's presence can be found. These go through
      // InstallProtocol too, so the board can withhold or delay them.
      InstallProtocol(&platformHandle, ToEfiGuid(protocol.guid), nullptr);
    }
  }
  // The names must match the table in PcdDatabase exactly, as a name it lacks gives a null
  // pointer. Writing the value directly skips the width check and the boolean conversion that Set
  // does.
  pcd.FindByName("PcdDhcp6DuidType")->value = board.pcd.dhcp6_duid_type;
  pcd.FindByName("PcdDhcpRetryCount")->value = board.pcd.dhcp_retry_count;
  pcd.FindByName("PcdOemBootFlag")->value = board.pcd.oem_boot_flag;
  pcd.FindByName("PcdFirstLoginWarningEnable")->value = board.pcd.first_login_warning_enable;

  EFI_GUID usbGuid = EFI_USB_IO_PROTOCOL_GUID;
  for (const auto &config : board.usb_devices) {
    // Each device lives in its own heap block, so the handle and protocol addresses given out stay
    // valid when the vector grows.
    auto device = std::make_unique<UsbDevice>(config);
    InstallProtocol(&device->handle, usbGuid, &device->protocol,
                    config.fail == UsbFailure::kOpen ? EFI_UNSUPPORTED : EFI_SUCCESS);
    usbDevices.push_back(std::move(device));
  }

  if (board.bmc.present) {
    EFI_GUID ipmiGuid = IPMI_INTERFACE_PROTOCOL_GUID;
    FillIpmiTransport(ipmiProtocol);
    InstallProtocol(&ipmiHandle, ipmiGuid, &ipmiProtocol);
  }

  EFI_GUID databaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
  EFI_GUID stringGuid = EFI_HII_STRING_PROTOCOL_GUID;
  EFI_GUID routingGuid = EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID;
  InstallProtocol(&hii.handle, databaseGuid, &hii.databaseProtocol);
  InstallProtocol(&hii.handle, stringGuid, &hii.stringProtocol);
  InstallProtocol(&hii.handle, routingGuid, &hii.routingProtocol);

  // One handle per [[disk]] of the board, in board order.
  EFI_GUID diskInfoGuid = EFI_DISK_INFO_PROTOCOL_GUID;
  EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
  for (const DiskConfig &config : board.disks) {
    auto disk = std::make_unique<DiskDevice>(config);
    // The fail setting holds one value, so at most one of the disk's two protocols is marked to
    // fail on opening.
    InstallProtocol(&disk->handle, diskInfoGuid, &disk->protocol,
                    config.fail == DiskFailure::kDiskInfo ? EFI_UNSUPPORTED : EFI_SUCCESS);
    InstallProtocol(&disk->handle, devicePathGuid, disk->devicePath.data(),
                    config.fail == DiskFailure::kDevicePath ? EFI_UNSUPPORTED : EFI_SUCCESS);
    disks.push_back(std::move(disk));
  }

  if (board.setup.main_formset) {
    // The lists are filled before the protocol is offered, so whoever finds it sees them complete.
    BuildMainFormset(mainFormset, services_);
    EFI_GUID guid = MAIN_FORMSET_PROTOCOL_GUID;
    InstallProtocol(&mainFormset.handle, guid, &mainFormset.protocol);
  }
}

void Platform::InstallProtocol(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface, EFI_STATUS openFailure) {
  const BoardConfig &board = services_.board;
  auto listed = [&](const std::vector<Guid> &list) {
    return std::any_of(list.begin(), list.end(), [&](const Guid &entry) { return SameGuid(ToEfiGuid(entry), guid); });
  };
  // Withholding wins if a GUID is on both lists. The handle is left as it was, so it stays null
  // when nothing else is installed on it.
  if (listed(board.protocols.withhold)) return;
  if (listed(board.protocols.after_first_round)) {
    // The pointer to the handle is queued, not its value, because another protocol may fill the
    // handle in before the late install.
    heldBack_.push_back({handle, guid, interface, openFailure});
    return;
  }
  services_.handles.Install(handle, guid, interface);
  if (openFailure != EFI_SUCCESS) services_.handles.FindProtocol(*handle, guid)->openFailure = openFailure;
}

bool Platform::InstallLateProtocols() {
  // Taking the queue first and clearing it makes a second call return false. Install is called
  // directly below, since InstallProtocol would find the GUID still on the after_first_round list
  // and queue it again.
  std::vector<HeldBackProtocol> late = std::move(heldBack_);
  heldBack_.clear();
  for (const HeldBackProtocol &protocol : late) {
    services_.handles.Install(protocol.handle, protocol.guid, protocol.interface);
    if (protocol.openFailure != EFI_SUCCESS) {
      services_.handles.FindProtocol(*protocol.handle, protocol.guid)->openFailure = protocol.openFailure;
    }
  }
  return !late.empty();
}

// Uninstalls with the same interface pointers that were offered at installation. The DiskDevice
// itself stays in disks, so its address remains valid afterwards.
void Platform::RemoveDisk(DiskDevice &disk) {
  EFI_GUID diskInfoGuid = EFI_DISK_INFO_PROTOCOL_GUID;
  EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
  services_.handles.Uninstall(disk.handle, diskInfoGuid, &disk.protocol);
  services_.handles.Uninstall(disk.handle, devicePathGuid, disk.devicePath.data());
}

}  // namespace boardsim
