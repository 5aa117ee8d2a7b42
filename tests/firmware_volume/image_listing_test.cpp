// The listing of an image: top volumes, and the DXE volume inside the compressed section.
#include "image_listing.h"

#include <gtest/gtest.h>

#include "add_files.h"
#include "synthetic_image.h"
#include "volume_reader.h"

namespace {

using synthetic::Bytes;

TEST(ImageListing, ShowsTheVolumesAndTheFilesOfTheCompressedDxeVolume) {
  Bytes driver = synthetic::DriverFile(1);
  std::string error, listing;
  std::vector<firmware_volume::NamedBytes> files = {{"a.ffs", driver}};
  auto image = firmware_volume::AddFiles({"image.fd", synthetic::Image()}, files, error);
  ASSERT_TRUE(image) << error;
  ASSERT_TRUE(firmware_volume::ListImage(*image, listing, error)) << error;
  EXPECT_NE(listing.find("volume at 0x40: 0x2000 bytes"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  241D160F-322B-4039-474E-555C636A7178  type 0x0B"), std::string::npos) << listing;
  EXPECT_NE(listing.find("DXE volume in the compressed section of file 241D160F-322B-4039-474E-555C636A7178"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  E5DED7D0-F3EC-01FA-080F-161D242B3239  type 0x05  size 0x11C  at 0x48\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  160F0801-241D-322B-3940-474E555C636A  type 0x07  size 0x" +
                         std::string(firmware_volume::HexText(driver.size()).substr(2)) + "  at 0x168  Drv\n"),
            std::string::npos)
      << listing;
}

TEST(ImageListing, ListsWhatItReadBeforeTheDamage) {
  std::string error, listing;
  synthetic::ImageShape shape;
  shape.damageCompressed = [](Bytes &c) { c.resize(20); };
  EXPECT_FALSE(firmware_volume::ListImage(synthetic::Image(shape), listing, error));
  EXPECT_NE(listing.find("volume at 0x40"), std::string::npos) << listing;
  EXPECT_NE(error.find("compressed section: LZMA data does not decode"), std::string::npos) << error;
}

}  // namespace
