// Reading the ANSI sequences a run sends to a terminal.
#pragma once

#include <string>
#include <vector>

namespace zephr::test {

// The numbers of a sequence's parameters ("1;31" is 1 and 31); an empty
// parameter counts as 0.
inline std::vector<int> SequenceNumbers(const std::string& parameters) {
    std::vector<int> numbers{0};
    for (char c : parameters) {
        if (c == ';')
            numbers.push_back(0);
        else
            numbers.back() = numbers.back() * 10 + (c - '0');
    }
    return numbers;
}

}  // namespace zephr::test
