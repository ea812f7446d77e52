// The user file with a name: the record number found is the last record
// whose 31-byte name area holds the name, whatever the bytes (13, 26 and 0
// are data), a short last piece counting as a record.
// The input: the name on its first line, then the user file.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "notice/delivery.h"
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zephr::fuzz::EnterScratchDirectory("user_file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zephr;
    using namespace zephr::fuzz;
    std::vector<std::string> parts =
        Split(std::string(reinterpret_cast<const char*>(data), size), "\n", 2);
    std::string name = Cut255(parts[0]);
    WriteFile("BBS/MWORK/USERS.DAT", parts[1]);
    const UserRecords records =
        FindUserNumber("BBS", ShortText::FromBytes(reinterpret_cast<const uint8_t*>(name.data()),
                                                   static_cast<int>(name.size())));
    const bool found = records.matches > 0;
    int32_t expected = FindUserModel(parts[1], name);
    FUZZ_CHECK(found == (expected > 0), "whether a record matched");
    FUZZ_CHECK(Str(records.number) == (found ? std::to_string(expected) : ""), "the record number");
    return 0;
}
