// A UART that never sends: every wait of the console gives up after its bound, every byte is
// still written, and the boot completes.
#include "scenario.h"

namespace boardsim::testing {
namespace {

struct StuckCase {
  const char *uart;
  uint32_t boardType;
  uint64_t dataRegister;    // where the console writes each byte
  uint64_t statusRegister;  // what it polls
  uint64_t readsPerByte;    // the most status reads one byte may cost
};

// Status reads of one register, with the reads the trace folded counted in.
uint64_t ReadsOf(const BootReport &report, uint64_t address) {
  uint64_t reads = 0;
  for (const TraceEvent &event : MmioIn(report, address, address + 1)) {
    if (event.kind == TraceKind::MmioRead) reads += 1 + event.number;
  }
  return reads;
}

uint64_t WritesOf(const BootReport &report, uint64_t address) {
  uint64_t writes = 0;
  for (const TraceEvent &event : MmioIn(report, address, address + 1)) writes += event.kind == TraceKind::MmioWrite;
  return writes;
}

TEST(StuckUart, BootCompletesAtBoundedCostPerByte) {
  const StuckCase cases[] = {
      // Two waits of at most 500000 reads around every byte.
      {"16550", 0x13, 0x3F00002F8ull, 0x3F00002FDull, 1000000},
      // One wait of at most 500000 reads before every byte once the FIFO is full; the first
      // 32 bytes fill it without a wait.
      {"pl011", 5, 0x94080000ull, 0x94080018ull, 500000},
  };
  for (const StuckCase &c : cases) {
    SCOPED_TRACE(c.uart);
    // NetBootTuningDxe prints three lines without an OEM configuration: well over a FIFO.
    BootReport report = Boot("[platform]\nboard_type = " + std::to_string(c.boardType) +
                             "\n[uart]\nstuck = true\n[boot]\norder = [\"NetBootTuningDxe\", \"BootRecordSeedDxe\"]\n"
                             "unload = []\n");
    EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
    EXPECT_EQ(Driver(report, "NetBootTuningDxe").status, EFI_SUCCESS);
    EXPECT_EQ(Driver(report, "BootRecordSeedDxe").status, EFI_SUCCESS);
    EXPECT_EQ(report.consoleText, "");  // nothing ever left the UART
    uint64_t bytes = WritesOf(report, c.dataRegister);  // with the 16550's divisor byte
    EXPECT_GT(bytes, 64u);
    uint64_t reads = ReadsOf(report, c.statusRegister);
    EXPECT_LE(reads, c.readsPerByte * (bytes + 1));
    EXPECT_GE(reads, c.readsPerByte * (bytes - 32));  // it did wait, each time, to the bound
  }
}

// The same boot without the stuck UART polls each status register only a few times per byte.
TEST(StuckUart, AWorkingUartIsPolledBriefly) {
  BootReport report =
      Boot("[platform]\nboard_type = 0x13\n[boot]\norder = [\"NetBootTuningDxe\"]\nunload = []\n");
  uint64_t bytes = report.consoleText.size();
  EXPECT_GT(bytes, 64u);
  EXPECT_LE(ReadsOf(report, 0x3F00002FDull), 2 * bytes);
}

}  // namespace
}  // namespace boardsim::testing
