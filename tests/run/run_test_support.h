#pragma once
// Shared by the run tests: a scratch folder per test, file reading, the
// fixture folder, and the program state a test sets up and puts back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_state.h"
#include "run/result_file.h"
#include "support/scratch_dir.h"

namespace klv::test {

// The lines of a file written with CR LF (each line must end so).
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(pos) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

inline std::vector<std::string> Fields(const std::string& line, char delimiter) {
    std::vector<std::string> f;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = line.find(delimiter, pos);
        f.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return f;
}

inline std::string FixturePath(std::string_view name) {
    const char* root = std::getenv("KELVATUN_TEST_DATA");
    std::filesystem::path base = root ? root : "tests/data";
    return (base / "run" / name).string();
}

// Puts the program-wide records and the calling thread's run settings back
// to their empty state around a test, with a fixed time of day.
class RunStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        InstallRunSettings(TRunSettings{});
        ErrorMessage.clear();
        SetResultTimeSource([] { return std::string("12:34:56"); });
    }
    void TearDown() override {
        SetResultTimeSource({});
        InstallRunSettings(TRunSettings{});
        ResetProgramState();
    }
};

}  // namespace klv::test
