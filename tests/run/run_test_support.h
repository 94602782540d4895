#pragma once
// Shared by the run tests: a scratch folder per test, file reading, the
// fixture folder, and the program state a test sets up and puts back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

// The records of a CSV text as a standard reader takes them (RFC 4180): a
// field in double quotes may hold the delimiter, line breaks and "" for a
// quote; records end with CR LF (or LF) outside quotes.
inline std::vector<std::vector<std::string>> CsvRecords(const std::string& text, char delimiter) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == delimiter) {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    if (any) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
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

// The bytes of every regular file in a folder (links read through), by name.
inline std::map<std::string, std::string> FolderFileBytes(const std::filesystem::path& Folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

}  // namespace klv::test
