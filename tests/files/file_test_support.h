#pragma once
// Shared by the file tests: a scratch folder per test and the fixture folder.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/scratch_dir.h"

namespace klv::test {

// The folder of the test fixtures (KELVATUN_TEST_DATA), with "files/" + name.
inline std::string FixturePath(std::string_view name) {
    const char* root = std::getenv("KELVATUN_TEST_DATA");
    std::filesystem::path base = root ? root : "tests/data";
    return (base / "files" / name).string();
}

}  // namespace klv::test
