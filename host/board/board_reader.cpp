/*
 * Turns the text of a board file into a BoardConfig, or into one BoardError that says where it
 * went wrong. ReadBoardFile loads the bytes and hands them to ParseBoardText, which runs cheap
 * checks on the raw text, parses it as TOML and lets ReadBoard pass each top-level value to its
 * section reader. Section readers and the parser report faults by throwing; ParseBoardText turns
 * both kinds of exception into a BoardError, so callers see a bool.
 */
#include "board_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <toml++/toml.h>

#include "board_limits.h"
#include "board_sections.h"
#include "key_depth.h"
#include "syntax_error_key.h"
#include "toml_fields.h"

namespace boardsim {
namespace {

using namespace board_file;

BoardConfig ReadBoard(const toml::table &document) {
  // These names are the same sixteen keys looked up below; a new top-level key belongs in both
  // places.
  TableFields root(document, "",
                   {"name", "platform", "console", "uart", "memory_words", "clock", "bmc", "pcd",
                    "variable", "disk", "usb", "memory_map", "setup", "boot", "protocols", "fail"});
  // A key missing from the document leaves its member as BoardConfig constructs it. Readers that
  // take a member fill it in place, while those that return a value replace the member whole.
  BoardConfig board;
  if (const toml::node *value = root.Find("name")) {
    board.name = ReadString(*value, "name");
    // The size is in bytes, not characters: 200 two-byte characters make 400 bytes and are
    // refused, while exactly 256 bytes pass.
    if (board.name.size() > limits::kNameLength)
      Refuse(*value, "name", "at most " + std::to_string(limits::kNameLength) + " bytes allowed");
  }
  if (const toml::node *value = root.Find("platform")) ReadPlatform(*value, board.platform);
  if (const toml::node *value = root.Find("console")) board.console = ReadConsole(*value);
  if (const toml::node *value = root.Find("uart")) ReadUart(*value, board.uart);
  if (const toml::node *value = root.Find("memory_words")) board.memory_words = ReadMemoryWords(*value);
  if (const toml::node *value = root.Find("clock")) ReadClock(*value, board.clock);
  if (const toml::node *value = root.Find("bmc")) ReadBmc(*value, board.bmc);
  if (const toml::node *value = root.Find("pcd")) ReadPcd(*value, board.pcd);
  if (const toml::node *value = root.Find("variable")) board.variables = ReadVariables(*value);
  if (const toml::node *value = root.Find("disk")) board.disks = ReadDisks(*value);
  if (const toml::node *value = root.Find("usb")) board.usb_devices = ReadUsbDevices(*value);
  if (const toml::node *value = root.Find("memory_map")) board.memory_map = ReadMemoryMap(*value);
  if (const toml::node *value = root.Find("setup")) ReadSetup(*value, board.setup);
  if (const toml::node *value = root.Find("boot")) ReadBoot(*value, board.boot);
  if (const toml::node *value = root.Find("protocols")) ReadProtocols(*value, board.protocols);
  if (const toml::node *value = root.Find("fail")) board.fail = ReadFail(*value);
  return board;
}

// A board file saved as UTF-16, as some editors save text: its byte-order mark, or without one
// the zero byte beside the first ASCII character. "" for any other text.
std::string Utf16Form(std::string_view text) {
  if (text.starts_with("\xFF\xFE")) return "UTF-16 (little-endian, with a byte-order mark)";
  if (text.starts_with("\xFE\xFF")) return "UTF-16 (big-endian, with a byte-order mark)";
  // TOML text starts with an ASCII character in practice, so "n" followed by a zero byte means the
  // low byte comes first. The size test keeps text[1] in range for empty and one-byte files.
  if (text.size() >= 2 && text[0] != '\0' && text[1] == '\0') return "UTF-16 (little-endian)";
  if (text.size() >= 2 && text[0] == '\0' && text[1] != '\0') return "UTF-16 (big-endian)";
  return "";
}

constexpr const char kSaveAsUtf8[] = "board files are UTF-8: save it as UTF-8";

}  // namespace

std::string BoardError::text() const {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  if (!key.empty()) text += key + ": ";
  return text + message;
}

bool ParseBoardText(std::string_view text, const std::string &file_name, BoardConfig &out,
                    BoardError &error) {
  // Comes first so that the scans and the parser below work on at most 1 MiB of text.
  if (text.size() > limits::kFileBytes) {
    error = {file_name, 0, "", "a board file may hold at most " + std::to_string(limits::kFileBytes) +
                                   " bytes; this one holds " + std::to_string(text.size())};
    return false;
  }
  if (std::string form = Utf16Form(text); !form.empty()) {
    error = {file_name, 0, "", "the file is " + form + "; " + kSaveAsUtf8};
    return false;
  }
  if (int line = LineOfDeepKey(text, limits::kKeyParts)) {
    std::string key = KeyAtLine(text, line);
    // The offending key may be nearly as long as the file, so the message shows its first 64
    // bytes.
    if (key.size() > 64) key = key.substr(0, 64) + "...";
    error = {file_name, line, key, "a key or table header may have at most " + std::to_string(limits::kKeyParts) +
                                       " dot-separated parts"};
    return false;
  }
  try {
    toml::table document = toml::parse(text, file_name);
    // Assigned after ReadBoard has returned a complete board; a throw from either call skips this
    // line and leaves `out` as it was.
    out = ReadBoard(document);
    return true;
  } catch (const toml::parse_error &syntax) {
    int line = static_cast<int>(syntax.source().begin.line);
    error = {file_name, line, KeyAtLine(text, line), std::string(syntax.description())};
    if (error.message.find("utf-8") != std::string::npos) error.message += std::string("; ") + kSaveAsUtf8;
  } catch (const Refusal &refusal) {
    error = {file_name, refusal.line, refusal.key, refusal.message};
  }
  return false;
}

bool ReadBoardFile(const std::string &path, BoardConfig &out, BoardError &error) {
  // stdio rather than a stream: it reports why a read failed (missing file, a directory, ...).
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  std::string text;
  if (file) {
    char buffer[16384];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, count);
  }
  // Both tests are needed: on Linux a directory opens for reading and fails at the first fread.
  // The null test comes first because ferror needs an open stream.
  if (!file || std::ferror(file.get())) {
    error = {path, 0, "", std::string("cannot read the board file: ") + std::strerror(errno), true};
    return false;
  }
  return ParseBoardText(text, path, out, error);
}

}  // namespace boardsim
