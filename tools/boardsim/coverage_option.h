// --coverage FILE on boot, sweep and matrix: which lines of the shipped images' source their
// boots ran, as an lcov tracefile written when the command's boots are over.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "board_options.h"
#include "coverage/executed_code.h"
#include "cpu/guest_cpu.h"

namespace boardsim {

class CoverageRecording;

struct CoverageOption {
  std::string path;
  CLI::Option *option = nullptr;
  std::string test;  // the tracefile's test name: the command's
  void AddTo(CLI::App &command, const std::string &commandName);
  // When FILE is named: checks it (status 3 when it cannot be written, 2 for standard output),
  // refuses host images (status 2) and companions that are not there (status 3), and records
  // every block the processor runs from now on; nullptr when the option was not given.
  std::unique_ptr<CoverageRecording> Start(const PreparedBoard &prepared) const;
};

// Recording in progress: stops when it ends.
class CoverageRecording {
 public:
  CoverageRecording(cpu::GuestCpu &cpu, OutputFile file, std::string test);
  ~CoverageRecording();
  CoverageRecording(const CoverageRecording &) = delete;
  CoverageRecording &operator=(const CoverageRecording &) = delete;
  coverage::ExecutedCode &executed() { return executed_; }
  // Writes the tracefile of what ran so far; false with the reason printed.
  bool Write();

 private:
  cpu::GuestCpu &cpu_;
  OutputFile file_;
  std::string test_;
  coverage::ExecutedCode executed_;
};

}  // namespace boardsim
