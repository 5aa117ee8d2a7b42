// What the tools and the loader read and where the tools write: only regular files of bounded
// size in, and an output path that is never a link, a device, a FIFO, an input or (without
// --force) an existing file.
#include <file_io/file_io.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace file_io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class FileIo : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("file_io_test." + std::to_string(getpid()) + "." +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string &name) const { return (folder_ / name).string(); }
  void Write(const std::string &name, const std::string &text) const { std::ofstream(Path(name)) << text; }
  std::string Read(const std::string &name) const {
    std::ifstream in(Path(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every name in the folder: what a run left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

const Bytes kBytes = {'n', 'e', 'w'};

TEST_F(FileIo, ReadsOnlyRegularFiles) {
  Write("image.fd", "bytes");
  std::string error;
  auto bytes = ReadWholeFile(Path("image.fd"), error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "bytes");

  const struct {
    std::string path;
    const char *message;
  } cases[] = {
      {Path("missing.fd"), ": cannot open: No such file or directory"},
      {folder_.string(), ": is a folder, not a file"},
      {"/dev/zero", ": is not a regular file"},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(ReadWholeFile(c.path, error)) << c.path;
    EXPECT_EQ(error.rfind(c.path + c.message, 0), 0u) << error;
  }
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(ReadWholeFile(Path("fifo"), error));  // would block forever if opened for reading as a file
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
}

// A caller's bound (the loader's, far below the tools' 1 GiB) holds to the byte.
TEST_F(FileIo, ReadsNoMoreThanTheCallerAllows) {
  Write("image.fd", "bytes");
  std::string error;
  EXPECT_TRUE(ReadWholeFile(Path("image.fd"), error, 5)) << error;
  EXPECT_FALSE(ReadWholeFile(Path("image.fd"), error, 4));
  EXPECT_EQ(error, Path("image.fd") + ": holds 0x5 bytes, more than the 0x4 read at most");
}

TEST_F(FileIo, WritesANewFileWholeAndLeavesNothingElse) {
  std::string error;
  ASSERT_TRUE(WriteWholeFile(Path("out.fd"), kBytes, {"tool", false, {}}, error)) << error;
  EXPECT_EQ(Read("out.fd"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.fd"});
  mode_t mask = umask(0);
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat(Path("out.fd").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(FileIo, ReplacesAnExistingFileOnlyWhenAllowedAndKeepsItsMode) {
  Write("out.fd", "old");
  ASSERT_EQ(chmod(Path("out.fd").c_str(), 0640), 0);
  std::string error;
  EXPECT_FALSE(WriteWholeFile(Path("out.fd"), kBytes, {"tool", false, {}}, error));
  EXPECT_EQ(error, Path("out.fd") + ": exists: give --force to replace it");
  EXPECT_EQ(Read("out.fd"), "old");
  ASSERT_TRUE(WriteWholeFile(Path("out.fd"), kBytes, {"tool", true, {}}, error)) << error;
  EXPECT_EQ(Read("out.fd"), "new");
  struct stat status;
  ASSERT_EQ(stat(Path("out.fd").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.fd"});
}

// Whatever is at the output path and is not a regular file of ours stays as it is, even with
// --force: a rename would have put a new regular file in its place.
TEST_F(FileIo, NeverReplacesWhatIsNotARegularFileOfOurs) {
  Write("target", "kept");
  Write("readonly.fd", "kept");
  ASSERT_EQ(chmod(Path("readonly.fd").c_str(), 0444), 0);
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link.fd").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo.fd").c_str(), 0600), 0);
  fs::create_directory(folder_ / "folder.fd");
  const struct {
    std::string path;
    const char *message;
  } cases[] = {
      {Path("link.fd"), "is a symbolic link, which tool does not replace or write through"},
      {Path("fifo.fd"), "is not a regular file (a device, FIFO or socket), which tool never replaces"},
      {"/dev/null", "is not a regular file (a device, FIFO or socket), which tool never replaces"},
      {Path("folder.fd"), "is a folder"},
      {Path("readonly.fd"), "belongs to another user or is read-only"},
  };
  const std::vector<std::string> before = Names();
  for (const auto &c : cases) {
    std::string error;
    EXPECT_FALSE(WriteWholeFile(c.path, kBytes, {"tool", true, {}}, error)) << c.path;
    EXPECT_EQ(error.rfind(c.path + ": " + c.message, 0), 0u) << error;
  }
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(Read("target"), "kept");
  EXPECT_EQ(Read("readonly.fd"), "kept");
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.fd"));
  EXPECT_TRUE(fs::is_fifo(folder_ / "fifo.fd"));
}

// A forgotten OUTPUT makes the first firmware file the output: refused, as is the input image.
TEST_F(FileIo, NeverWritesOverAnInput) {
  Write("image.fd", "image");
  Write("a.ffs", "file a");
  std::string error;
  OutputRules rules{"fwimage", true, {Path("image.fd"), Path("a.ffs")}};
  EXPECT_FALSE(WriteWholeFile(Path("a.ffs"), kBytes, rules, error));
  EXPECT_EQ(error, Path("a.ffs") + ": is also an input (" + Path("a.ffs") +
                       "), which fwimage leaves untouched: give the output its own path");
  EXPECT_FALSE(WriteWholeFile(folder_.string() + "/./image.fd", kBytes, rules, error));
  EXPECT_EQ(error, folder_.string() + "/./image.fd: is the input, which fwimage leaves untouched");
  EXPECT_EQ(Read("a.ffs"), "file a");
  EXPECT_EQ(Read("image.fd"), "image");
}

TEST_F(FileIo, LeavesNothingWhenTheFolderIsMissing) {
  std::string error;
  EXPECT_FALSE(WriteWholeFile(Path("missing/out.fd"), kBytes, {"tool", false, {}}, error));
  EXPECT_EQ(error.rfind(Path("missing/out.fd") + ": cannot create a file beside it: ", 0), 0u) << error;
  EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace file_io
