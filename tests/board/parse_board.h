// A board file's text read as a test's board: a refusal fails the test and shows why.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "board_reader.h"

namespace boardsim {

inline BoardConfig ParseBoard(std::string_view text) {
  BoardConfig board;
  BoardError error;
  EXPECT_TRUE(ParseBoardText(text, "test.toml", board, error)) << error.text();
  return board;
}

}  // namespace boardsim
