// What the kit handed to SerialPortWrite, one entry per call.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> &ConsoleWrites();
