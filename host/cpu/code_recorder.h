// What watches the guest code a processor runs (coverage): told of every translated block
// before it runs, and of where a run stopped part-way through one.
#pragma once

#include <cstdint>
#include <string>

namespace boardsim::cpu {

class CodeRecorder {
 public:
  virtual ~CodeRecorder() = default;
  // The processor is about to run the SIZE bytes of guest code at ADDRESS, straight through
  // unless the run stops inside them.
  virtual void Ran(uint64_t address, uint32_t size) = 0;
  // The run stopped at the instruction at PC (a fault, a halt, a hang) without returning: the
  // block it stopped in ran only up to that instruction.
  virtual void StoppedAt(uint64_t pc) = 0;
  // The shipped image NAME from PATH lies at [BEGIN, END) of guest memory from now on.
  virtual void Placed(const std::string &name, const std::string &path, uint64_t begin, uint64_t end) = 0;
};

}  // namespace boardsim::cpu
