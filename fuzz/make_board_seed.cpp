// Writes the whole-boot target's input for each board file given: make_board_seed OUT_DIR
// BOARD.toml...; each seed is named after its board file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "board_bytes.h"
#include "board_reader.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: make_board_seed OUT_DIR BOARD.toml...\n";
    return 2;
  }
  std::filesystem::path out(argv[1]);
  for (int i = 2; i < argc; i++) {
    std::ifstream file(argv[i], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    boardsim::BoardConfig board;
    boardsim::BoardError error;
    if (!file || !boardsim::ParseBoardText(text.str(), argv[i], board, error)) {
      std::cerr << argv[i] << ": " << (file ? error.text() : "cannot read") << "\n";
      return 1;
    }
    std::vector<uint8_t> bytes = boardsim::fuzz::EncodeBoard(board);
    // The seed must say what the board says: decoding it and encoding again gives it back.
    boardsim::BoardConfig decoded = boardsim::fuzz::DecodeBoard(bytes.data(), bytes.size());
    if (boardsim::fuzz::EncodeBoard(decoded) != bytes) {
      std::cerr << argv[i] << ": the board does not survive decoding\n";
      return 1;
    }
    std::ofstream seed(out / std::filesystem::path(argv[i]).stem(), std::ios::binary);
    seed.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!seed) {
      std::cerr << (out / std::filesystem::path(argv[i]).stem()).string() << ": cannot write\n";
      return 1;
    }
  }
  return 0;
}
