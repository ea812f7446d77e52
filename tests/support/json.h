// Test support: a small, strict JSON parser for the files the program
// writes for others to read. Strict as the web page's JSON.parse and a
// bot's parser are: one value and white space only, no trailing commas,
// every control byte of a string escaped, UTF-8 checked.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zephr::test {

struct Json {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string, decoded to UTF-8
    std::vector<Json> items;
    std::map<std::string, Json> members;
    std::vector<std::string> order;  // the object's keys as written

    const Json& operator[](const std::string& key) const;  // a missing key: a Null
    const Json& operator[](size_t index) const { return items.at(index); }
};

// The value of the whole text; *error says where and why when it is not JSON.
Json ParseJson(const std::string& text, std::string* error);

// UTF-8 back to the code page 437 bytes it was decoded from; '\x01' to '\x7F' stay.
std::string Utf8ToCp437(const std::string& utf8);

}  // namespace zephr::test
