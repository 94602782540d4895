// The two set-up commands of the source folder: "make run" builds the program
// alone, and what a run started there writes is never taken for a change of
// the sources.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The source folder: the test data live in its tests/data.
fs::path SourceFolder() {
    const char* data = std::getenv("KELVATUN_TEST_DATA");
    if (data == nullptr) return {};
    return fs::path(data).parent_path().parent_path();
}

// The output of a shell command and its exit status.
struct TCommandResult {
    std::string Output;
    int Status = -1;
};

TCommandResult RunCommand(const std::string& Command) {
    TCommandResult r;
    FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.Output.append(buffer.data(), n);
    r.Status = ::pclose(pipe);
    return r;
}

std::string Quoted(const fs::path& Path) { return std::string(1, '\'').append(Path.string()).append(1, '\''); }

TEST(MakeRun, BuildsTheProgramTargetOnly) {
    const fs::path root = SourceFolder();
    ASSERT_FALSE(root.empty()) << "KELVATUN_TEST_DATA is not set";
    if (RunCommand("command -v make").Status != 0) GTEST_SKIP() << "no make on this machine";
    const TCommandResult plan = RunCommand("make -n -C " + Quoted(root) + " run");
    ASSERT_EQ(plan.Status, 0) << plan.Output;
    // Every build command of the plan names the program's target.
    std::size_t builds = 0;
    for (std::size_t at = plan.Output.find("cmake --build"); at != std::string::npos;
         at = plan.Output.find("cmake --build", at + 1)) {
        ++builds;
        const std::string line = plan.Output.substr(at, plan.Output.find('\n', at) - at);
        EXPECT_NE(line.find("--target kelvatun"), std::string::npos) << line;
        EXPECT_EQ(line.find("--target kelvatun_"), std::string::npos) << line;
    }
    EXPECT_EQ(builds, 1u) << plan.Output;
    EXPECT_NE(plan.Output.find("build/release/kelvatun"), std::string::npos) << plan.Output;
}

TEST(GitIgnore, TheFilesOfARunInTheSourceFolder) {
    const fs::path root = SourceFolder();
    ASSERT_FALSE(root.empty()) << "KELVATUN_TEST_DATA is not set";
    if (RunCommand("git -C " + Quoted(root) + " rev-parse --git-dir").Status != 0)
        GTEST_SKIP() << "not a git working tree";
    for (const char* file : {"Klv_Otpt_FRAC__.csv", "Klv_Otpt_FRAC___calc_param.csv", "Klv_Otpt_FRAC_OLV.csv",
                             "Klv_Otpt_FRAC.xlsx", "LAST_RES.DAT", "input.xml", "Default.KlvParam", "Paramtemp.xml",
                             "CalcParams.xml"}) {
        const TCommandResult r = RunCommand("git -C " + Quoted(root) + " check-ignore -q --no-index " + file);
        EXPECT_EQ(r.Status, 0) << file << " would show as a change: " << r.Output;
    }
    // Sources and test data of the same kinds stay visible.
    for (const char* file : {"src/ui/main_window.cpp", "tests/data/files/analyses_comma_lf.csv",
                             "tests/data/params/v425.KlvParam"}) {
        const TCommandResult r = RunCommand("git -C " + Quoted(root) + " check-ignore -q --no-index " + file);
        EXPECT_NE(r.Status, 0) << file << " is ignored";
    }
}

}  // namespace

// The README's set-up section holds the two set-up commands and no third, and
// says beside them how to build with fewer cores (JOBS=3), which the Makefile
// honours.
TEST(Readme, NamesTheTwoSetUpCommandsAndHowToBuildWithFewerCores) {
    const fs::path root = SourceFolder();
    ASSERT_FALSE(root.empty()) << "KELVATUN_TEST_DATA is not set";
    std::FILE* file = std::fopen((root / "README.md").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string text;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) text.append(buffer.data(), n);
    std::fclose(file);
    const std::size_t start = text.find("## Set-up");
    ASSERT_NE(start, std::string::npos);
    const std::string setup = text.substr(start, text.find("\n## ", start + 1) - start);
    int commands = 0;
    for (std::size_t at = 0; (at = setup.find("\n    make ", at)) != std::string::npos; ++at) ++commands;
    EXPECT_EQ(commands, 2);
    EXPECT_NE(setup.find("\n    make test "), std::string::npos);
    EXPECT_NE(setup.find("\n    make run "), std::string::npos);
    EXPECT_NE(setup.find("JOBS=3"), std::string::npos);
    std::FILE* makefile = std::fopen((root / "Makefile").c_str(), "r");
    ASSERT_NE(makefile, nullptr);
    text.clear();
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), makefile)) > 0;) text.append(buffer.data(), n);
    std::fclose(makefile);
    EXPECT_NE(text.find("JOBS     ?="), std::string::npos);
}
