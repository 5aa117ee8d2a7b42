// AllocatePool as the DXE core answers it: 8-byte aligned blocks, the pool type kept, the
// types it refuses.
#include "service_machine.h"

namespace boardsim::testing {
namespace {

using PoolServices = ServiceMachine;

TEST_F(PoolServices, BlocksAreEightByteAlignedAndKeepTheirType) {
  // The values sit at the edges of the ranges: 0x6FFFFFFF is the last one refused before the OEM
  // range opens at 0x70000000, and EfiMaxMemoryType is the first past the defined types. Size 0 is
  // a valid request.
  const struct {
    EFI_MEMORY_TYPE type;
    UINTN size;
    EFI_STATUS status;
  } cases[] = {
      {EfiBootServicesData, 1, EFI_SUCCESS},
      {EfiBootServicesData, 16, EFI_SUCCESS},
      {EfiRuntimeServicesData, 24, EFI_SUCCESS},
      {EfiACPIReclaimMemory, 0, EFI_SUCCESS},
      {EFI_MEMORY_TYPE(0x70000000), 8, EFI_SUCCESS},  // OEM range
      {EFI_MEMORY_TYPE(0x80000000), 8, EFI_SUCCESS},  // OS range
      {EfiConventionalMemory, 8, EFI_INVALID_PARAMETER},
      {EfiPersistentMemory, 8, EFI_INVALID_PARAMETER},
      {EfiUnacceptedMemoryType, 8, EFI_INVALID_PARAMETER},
      {EfiMaxMemoryType, 8, EFI_INVALID_PARAMETER},
      {EFI_MEMORY_TYPE(0x6FFFFFFF), 8, EFI_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    void *buffer = nullptr;
    EXPECT_EQ(bs.AllocatePool(c.type, c.size, &buffer), c.status) << c.type;
    if (c.status != EFI_SUCCESS) continue;
    auto address = reinterpret_cast<uintptr_t>(buffer);
    EXPECT_EQ(address % 8, 0u) << c.type;
    // With the check above, this pins the address to 8 modulo 16, so code relying on 16-byte
    // alignment shows up. It also rules out null, which would pass the modulo 8 check.
    EXPECT_NE(address % 16, 0u) << c.type << ": no more than 8-byte alignment";
    // The block is dereferenced on the next line, so a missing record must end the test here.
    ASSERT_NE(machine.pool.Find(buffer), nullptr);
    EXPECT_EQ(machine.pool.Find(buffer)->type, c.type);
    EXPECT_EQ(bs.FreePool(buffer), EFI_SUCCESS);
  }
}

}  // namespace
}  // namespace boardsim::testing
