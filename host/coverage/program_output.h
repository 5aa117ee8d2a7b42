// Runs another program as a child process, without a shell, and takes what it prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace boardsim::coverage {

// Runs ARGV[0], found on PATH, with the arguments ARGV; its standard input is /dev/null and its
// standard error the caller's. Its standard output, up to LARGEST bytes; nullopt with ERROR when
// it cannot start, prints more, or does not exit with status 0.
std::optional<std::string> ProgramOutput(const std::vector<std::string> &argv, std::string &error,
                                         size_t largest = size_t(1) << 30);

}  // namespace boardsim::coverage
