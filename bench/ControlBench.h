// The control channel's rows of `make bench` (ControlBench.cpp): each row is its cells, as
// DolkBench prints them (row, DOLK, floor, ratio, goal).
#pragma once

#include <string>
#include <vector>

void ControlRows(std::vector<std::vector<std::string>>& rows, bool& bFailed);
