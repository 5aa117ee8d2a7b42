// The OEM framing as another sub-function uses it: what reaches the transport is exactly the
// caller's bytes behind the OEM header, with the caller's response capacity and status word.
#include <gtest/gtest.h>

#include <bmc_event/oem_ipmi_request.h>

#include "fake_platform.h"

namespace {

// Nine bytes go out: OemIpmiWriteFraming fills the first four, ending in the sub-function, and the
// test sets the next four. Byte 8 keeps the zero of the initialiser and is the last 0x00 expected
// below.
TEST(OemIpmiRequest, DimmWidthRequestGoesOutAsLaidOut) {
  FakePlatform &fake = ResetFakePlatform();
  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  ASSERT_EQ(LocateIpmiInterface(&Ipmi), EFI_SUCCESS);
  ASSERT_NE(Ipmi, nullptr);

  UINT8 Request[9] = {0};
  OemIpmiWriteFraming(Request, OEM_IPMI_SUBFUNCTION_DIMM_WIDTH);
  Request[4] = 1;     // one record
  Request[5] = 0x48;  // width
  Request[6] = 0x14;  // socket 1, channel 4
  Request[7] = 0x01;  // slot 1
  UINT8 Response[255];
  // On entry this is the room in Response. The fake records it as given, hence the 255 checked
  // below.
  UINT8 ResponseSize = sizeof(Response);
  EXPECT_EQ(OemIpmiSubmit(Ipmi, Request, sizeof(Request), Response, &ResponseSize, NULL), EFI_SUCCESS);

  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].header.NetFnLun, 0xC0);
  EXPECT_EQ(fake.sent[0].header.Command, 0x92);
  EXPECT_EQ(fake.sent[0].data, (std::vector<uint8_t>{0x30, 0x1A, 0x5E, 0x44, 1, 0x48, 0x14, 0x01, 0x00}));
  EXPECT_EQ(fake.sent[0].responseCapacity, 255);
  EXPECT_FALSE(fake.sent[0].statusWordGiven);
}

// The submit call must return the transport's error unchanged, so the caller can act on it.
TEST(OemIpmiRequest, TransportStatusIsHandedBack) {
  FakePlatform &fake = ResetFakePlatform();
  fake.sendStatus = EFI_DEVICE_ERROR;
  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  ASSERT_EQ(LocateIpmiInterface(&Ipmi), EFI_SUCCESS);
  UINT8 Request[5] = {0};
  OemIpmiWriteFraming(Request, OEM_IPMI_SUBFUNCTION_DIMM_WIDTH);
  UINT8 Response[4];
  UINT8 ResponseSize = sizeof(Response);
  EXPECT_EQ(OemIpmiSubmit(Ipmi, Request, sizeof(Request), Response, &ResponseSize, NULL), EFI_DEVICE_ERROR);
}

TEST(OemIpmiRequest, MissingTransportLeavesNoInterface) {
  FakePlatform &fake = ResetFakePlatform();
  fake.ipmiPresent = false;
  // Starting from a pointer that is not NULL shows that LocateIpmiInterface clears it: the fake
  // writes nothing when it fails, and locateArgumentsClean stays true only if the pointer was NULL
  // before the call.
  IPMI_INTERFACE_PROTOCOL *Ipmi = reinterpret_cast<IPMI_INTERFACE_PROTOCOL *>(0x1);
  EXPECT_EQ(LocateIpmiInterface(&Ipmi), EFI_NOT_FOUND);
  EXPECT_EQ(Ipmi, nullptr);
  EXPECT_TRUE(fake.locateArgumentsClean);
}

}  // namespace
