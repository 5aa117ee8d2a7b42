// One reader per top-level table of a board file. Each takes the table's value as found in the
// document, refuses (throws Refusal) on anything wrong and returns or fills the config part.
#pragma once

#include <toml++/toml.h>

#include "board_config.h"

namespace boardsim::board_file {

// read_platform.cpp: what the firmware finds in physical memory.
void ReadPlatform(const toml::node &node, PlatformInfo &out);
ConsoleSettings ReadConsole(const toml::node &node);
std::map<uint64_t, uint32_t> ReadMemoryWords(const toml::node &node);
void ReadUart(const toml::node &node, UartConfig &out);

// read_service_state.cpp: what the emulated services hold at start.
void ReadClock(const toml::node &node, ClockConfig &out);
void ReadBmc(const toml::node &node, BmcConfig &out);
void ReadPcd(const toml::node &node, PcdValues &out);
std::vector<VariableConfig> ReadVariables(const toml::node &node);

// read_devices.cpp
std::vector<DiskConfig> ReadDisks(const toml::node &node);
std::vector<UsbDeviceConfig> ReadUsbDevices(const toml::node &node);

// read_memory_map.cpp
MemoryMapConfig ReadMemoryMap(const toml::node &node);

// read_boot_plan.cpp: what happens during the run.
void ReadSetup(const toml::node &node, SetupConfig &out);
void ReadBoot(const toml::node &node, BootConfig &out);
void ReadProtocols(const toml::node &node, ProtocolPlan &out);
FailPlan ReadFail(const toml::node &node);

}  // namespace boardsim::board_file
