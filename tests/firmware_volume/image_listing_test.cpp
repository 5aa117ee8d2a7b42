// The listing of an image: top volumes, and the DXE volume inside the compressed section.
#include <firmware_volume/image_listing.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <firmware_volume/add_files.h>
#include <firmware_volume/volume_reader.h>

#include "synthetic_image.h"

namespace {

using synthetic::Bytes;

// The driver goes into the volume inside the LZMA data, so its line appears only if the listing
// decodes the section AddFiles rebuilt.
TEST(ImageListing, ShowsTheVolumesAndTheFilesOfTheCompressedDxeVolume) {
  Bytes driver = synthetic::DriverFile(1);
  std::string error, listing;
  std::vector<firmware_volume::NamedBytes> files = {{"a.ffs", driver}};
  auto image = firmware_volume::AddFiles({"image.fd", synthetic::Image()}, files, error);
  ASSERT_TRUE(image) << error;
  ASSERT_TRUE(firmware_volume::ListImage(*image, listing, error)) << error;
  EXPECT_NE(listing.find("volume at 0x40: 0x2000 bytes"), std::string::npos) << listing;
  // Guid(0x0F) makes the bytes 0F 16 1D 24 and on. The first three fields of the text are
  // little-endian, so they read 241D160F-322B-4039; the last eight bytes keep their order.
  EXPECT_NE(listing.find("  241D160F-322B-4039-474E-555C636A7178  type 0x0B"), std::string::npos) << listing;
  EXPECT_NE(listing.find("DXE volume in the compressed section of file 241D160F-322B-4039-474E-555C636A7178"),
            std::string::npos)
      << listing;
  // The volume header takes 0x48 bytes, so the first file lies there. Its size is 0x18 for the
  // file header, 4 for the section header and 0x100 of body, 0x11C in all.
  EXPECT_NE(listing.find("  E5DED7D0-F3EC-01FA-080F-161D242B3239  type 0x05  size 0x11C  at 0x48\n"), std::string::npos)
      << listing;
  // The core file ends at 0x48 + 0x11C = 0x164 and files start on multiples of 8, hence 0x168.
  // substr(2) drops the 0x of HexText, as the expected text already has one.
  EXPECT_NE(listing.find("  160F0801-241D-322B-3940-474E555C636A  type 0x07  size 0x" +
                         std::string(firmware_volume::HexText(driver.size()).substr(2)) + "  at 0x168  Drv\n"),
            std::string::npos)
      << listing;
}

TEST(ImageListing, ListsWhatItReadBeforeTheDamage) {
  std::string error, listing;
  synthetic::ImageShape shape;
  // Twenty bytes keep the 13-byte LZMA header whole and leave 7 bytes of the stream, so the
  // decoder fails on the data and not on a short header.
  shape.damageCompressed = [](Bytes &c) { c.resize(20); };
  EXPECT_FALSE(firmware_volume::ListImage(synthetic::Image(shape), listing, error));
  EXPECT_NE(listing.find("volume at 0x40"), std::string::npos) << listing;
  EXPECT_NE(error.find("compressed section: LZMA data does not decode"), std::string::npos) << error;
}

// Each file is followed by its type's name and its sections, nested as they are; volumes found
// inside sections are listed after the image's own.
TEST(ImageListing, NamesTypesAndShowsSectionsAndEveryVolume) {
  synthetic::ImageShape shape;
  // With a PEI file given, a 0x100-byte volume precedes the DXE volume in the compressed data, so
  // there are three volumes to list.
  shape.peiFiles = {synthetic::PeiFile()};
  std::string error, listing;
  ASSERT_TRUE(firmware_volume::ListImage(synthetic::Image(shape), listing, error)) << error;
  EXPECT_NE(listing.find("  241D160F-322B-4039-474E-555C636A7178  type 0x0B  size 0x"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n      FIRMWARE_VOLUME_IMAGE: GUID_DEFINED(LZMA) 0x"), std::string::npos) << listing;
  // The sizes count each section's 4-byte header: 4 + 8 for the raw filler, 4 + 0x100 for the PEI
  // volume, 4 + 0x400 for the DXE volume.
  EXPECT_NE(listing.find(" [RAW 0xC, FIRMWARE_VOLUME_IMAGE 0x104 (its volume is listed below), FIRMWARE_VOLUME_IMAGE "
                         "0x404 (its volume is listed below)]\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("volume in a section of file 241D160F-322B-4039-474E-555C636A7178 (in its compressed "
                         "section): 0x100 bytes"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  B3ACA59E-C1BA-CFC8-D6DD-E4EBF2F90007  type 0x06  size 0x3C  at 0x48\n      PEIM: RAW 0x24\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("type 0x05  size 0x11C  at 0x48\n      DXE_CORE: RAW 0x104\n"), std::string::npos) << listing;
  EXPECT_LT(listing.find("volume in a section of file"), listing.find("DXE volume in the compressed section"));
}

// A compressed section nested in the one around the DXE volume, before it: the listing once lost
// track of being inside the outer one there, missed the DXE volume and refused the image.
TEST(ImageListing, FindsTheDxeVolumeAfterANestedCompressedSection) {
  synthetic::ImageShape shape;
  shape.lzmaBeforeDxe = true;
  std::string error, listing;
  ASSERT_TRUE(firmware_volume::ListImage(synthetic::Image(shape), listing, error)) << error;
  // The first and last match differ only if at least two LZMA sections are listed, the outer and
  // the nested one. With none, both are npos and the check fails.
  EXPECT_NE(listing.find("GUID_DEFINED(LZMA) 0x"), listing.rfind("GUID_DEFINED(LZMA) 0x")) << listing;
  EXPECT_NE(listing.find("DXE volume in the compressed section of file 241D160F-322B-4039-474E-555C636A7178"),
            std::string::npos)
      << listing;
  Bytes driver = synthetic::DriverFile(1);
  std::vector<firmware_volume::NamedBytes> files = {{"a.ffs", driver}};
  EXPECT_TRUE(firmware_volume::AddFiles({"image.fd", synthetic::Image(shape)}, files, error)) << error;
}

TEST(ImageListing, WritesTheSameTreeAsJson) {
  std::string error, json;
  ASSERT_TRUE(firmware_volume::ListImageJson(synthetic::Image(), json, error)) << error;
  auto document = nlohmann::json::parse(json);
  ASSERT_EQ(document["volumes"].size(), 2u);
  const auto &outer = document["volumes"][0];
  EXPECT_EQ(outer["offset"], 0x40);
  EXPECT_EQ(outer["length"], 0x2000);
  EXPECT_EQ(outer["fileSystem"], "FFS2");
  const auto &file = outer["files"][0];
  EXPECT_EQ(file["guid"], "241D160F-322B-4039-474E-555C636A7178");
  EXPECT_EQ(file["typeName"], "FIRMWARE_VOLUME_IMAGE");
  const auto &lzma = file["sections"][0];
  EXPECT_EQ(lzma["typeName"], "GUID_DEFINED");
  EXPECT_EQ(lzma["compression"], "LZMA");
  // Section 0 is the raw filler. Section 1 holds the DXE volume and refers to it by its index in
  // the top-level volumes array.
  EXPECT_EQ(lzma["sections"][1]["volume"], 1);
  const auto &dxe = document["volumes"][1];
  // Searching back from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(dxe["where"].get<std::string>().rfind("DXE volume in the compressed section", 0), 0u);
  EXPECT_EQ(dxe["files"][0]["typeName"], "DXE_CORE");
  EXPECT_FALSE(document.contains("damage"));
}

TEST(ImageListing, MarksTheDamageWhereItWasMet) {
  std::string error, listing, json;
  synthetic::ImageShape shape;
  shape.damageCompressed = [](Bytes &c) { c.resize(20); };
  Bytes image = synthetic::Image(shape);
  EXPECT_FALSE(firmware_volume::ListImage(image, listing, error));
  EXPECT_NE(listing.find("\n      damaged: compressed section: LZMA data does not decode"),
            std::string::npos)
      << listing;
  // A failed listing still has to write JSON that parses, with the error at the top level and the
  // damage also at the file whose section did not decode.
  EXPECT_FALSE(firmware_volume::ListImageJson(image, json, error));
  auto document = nlohmann::json::parse(json);
  EXPECT_EQ(document["damage"], error);
  EXPECT_NE(document["volumes"][0]["files"][0]["damage"].get<std::string>().find("LZMA data does not decode"),
            std::string::npos);
}

}  // namespace
