// Firmware volumes are small: every image has a size budget. Prints the size table of all
// images, one row per driver, one column per architecture.
#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "built_images.h"

namespace {

constexpr uintmax_t kKiB = 1024;

uintmax_t BudgetOf(const std::string &name) {
  // The setup-page driver carries its forms and strings in two languages.
  return name == "SataPortPageDxe" ? 20 * kKiB : 12 * kKiB;
}

TEST(ImageSize, EveryImageIsWithinItsBudget) {
  std::set<std::string> architectures;
  std::map<std::string, std::map<std::string, uintmax_t>> sizes;  // name -> architecture -> bytes
  for (const BuiltImage &image : BuiltImages()) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(image.path, error);
    ASSERT_FALSE(error) << image.path << ": " << error.message();
    EXPECT_LE(size, BudgetOf(image.name)) << image.path;
    architectures.insert(image.architecture);
    sizes[image.name][image.architecture] = size;
  }

  std::ostringstream table;
  table << std::left << std::setw(24) << "image";
  for (const std::string &architecture : architectures) table << std::right << std::setw(10) << architecture;
  table << std::right << std::setw(10) << "budget" << "\n";
  for (const auto &[name, byArchitecture] : sizes) {
    table << std::left << std::setw(24) << name;
    for (const std::string &architecture : architectures) table << std::right << std::setw(10) << byArchitecture.at(architecture);
    table << std::right << std::setw(10) << BudgetOf(name) << "\n";
  }
  std::cout << table.str();
}

}  // namespace
