// Loading images into a machine: each image's loaded-image protocol stays where the firmware
// was told it is, and every boot starts an image from fresh globals.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

TEST(Loader, LoadedImageProtocolsStayPutAsMoreImagesLoad) {
  BoardConfig board = Board("[platform]\nboard_type = 0x13\n");
  ImageCache cache(BOARDSIM_TEST_IMAGE_DIR);
  PersistentState state;
  Machine machine(board, cache, state);
  std::string error;
  for (const char *name : {"BootRecordSeedDxe", "PinDirectionDxe", "ModemProbeDxe", "NetBootTuningDxe"}) {
    ASSERT_GE(machine.LoadAndStart(name, error), 0) << error;
  }
  EFI_GUID loadedImage = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  for (auto &image : machine.images) {
    void *interface = nullptr;
    EXPECT_EQ(image.protocol->ImageBase, reinterpret_cast<void *>(image.code->begin));
    if (!image.loaded) {
      // A failed entry point took the image out, its handle with it (ModemProbeDxe: no USB).
      EXPECT_EQ(machine.handles.HandleProtocol(image.handle, loadedImage, &interface), EFI_INVALID_PARAMETER);
      continue;
    }
    ASSERT_EQ(machine.handles.HandleProtocol(image.handle, loadedImage, &interface), EFI_SUCCESS);
    EXPECT_EQ(interface, image.protocol);
  }
  EXPECT_FALSE(machine.images[2].loaded);
}

// The board-type cache lives in each image's globals: a second boot of another board type
// must not see the first boot's cached type.
TEST(Loader, EveryBootStartsAnImageFromFreshGlobals) {
  const char *order = "\n[boot]\norder = [\"PinDirectionDxe\"]\nunload = []\n";
  EXPECT_EQ(Driver(Boot(std::string("[platform]\nboard_type = 0x13") + order), "PinDirectionDxe").status, EFI_SUCCESS);
  EXPECT_EQ(Driver(Boot(std::string("[platform]\nboard_type = 0x14") + order), "PinDirectionDxe").status,
            EFI_UNSUPPORTED);
  EXPECT_EQ(Driver(Boot(std::string("[platform]\nboard_type = 0x13") + order), "PinDirectionDxe").status, EFI_SUCCESS);
}

}  // namespace
}  // namespace boardsim::testing
