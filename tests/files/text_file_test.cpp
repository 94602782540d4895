#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/text_file.h"

using namespace klv;
using klv::test::ReadBytes;
using klv::test::ScratchDir;
using klv::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(TextDecoding, InvalidUtf8BytesAreReadAsLatin1) {
    struct Case {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"T \xC2\xB0" "C", "T \xC2\xB0" "C"},                       // valid UTF-8 stays
        {"T \xB0" "C", "T \xC2\xB0" "C"},                           // Latin-1 degree sign
        {"\xC9tna \xE9t\xE9", "\xC3\x89tna \xC3\xA9t\xC3\xA9"},      // Latin-1 letters
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                           // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},               // surrogate
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},                           // cut-off sequence
        {"\xE2\x82\xAC\xFF", "\xE2\x82\xAC\xC3\xBF"},               // euro sign, then a stray byte
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},   // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeTextBytes(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(Utf8Length("T \xC2\xB0" "C"), 4u);
    EXPECT_EQ(Utf8Length("a\xFF" "b"), 3u);
}

TEST(TextDecoding, LinesEndAtLfCrLfOrCr) {
    EXPECT_EQ(SplitTextLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines("a\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitTextLines("\n\r\n\r"), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(SplitTextLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitTextLines("").empty());
}

TEST(TextFileReader, ReadsAnyLineEndsAcrossBlocksAndDropsTheByteOrderMark) {
    ScratchDir dir;
    const std::string name = dir.file("t.txt");
    // The CR of the first CR LF is the last byte of the first 64 KiB block.
    const std::string longLine(65535, 'x');
    WriteBytes(name, "\xEF\xBB\xBF" + longLine + "\r\nb\xB0\rc\n\nd\r");
    TTextFileReader reader(name);
    std::vector<std::string> lines;
    std::string line;
    EXPECT_FALSE(reader.Eof());
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{longLine, "b\xC2\xB0", "c", "", "d"}));
    EXPECT_TRUE(reader.Eof());
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_EQ(line, "");
    EXPECT_EQ(reader.LinesRead(), 5);

    WriteBytes(name, "");
    EXPECT_TRUE(ReadTextFileLines(name).empty());
}

namespace {

// The text as UTF-16 bytes (little- or big-endian) from its code points.
std::string Utf16(const std::u32string& text, bool little) {
    std::string out;
    auto unit = [&](unsigned u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    };
    for (char32_t c : text) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& name, TTextLimits limits = {}) {
    return ReadTextFileLines(name, limits);
}

// A spreadsheet's "Unicode text": tab-separated, CR LF, the last column kept,
// with letters beyond Latin-1 and one beyond the 16-bit plane; and its lines
// in UTF-8.
const std::u32string Utf16Sample = U"Name\tSiO2\tP2O5\r\n\u00C9tna \u00B0C\t49.9\t0.3\r\nG-clef \U0001D11E\t1\t2";
const std::vector<std::string> Utf16SampleLines = {"Name\tSiO2\tP2O5", "\xC3\x89tna \xC2\xB0" "C\t49.9\t0.3",
                                                   "G-clef \xF0\x9D\x84\x9E\t1\t2"};

}  // namespace

TEST(TextFileReader, DecodesUtf16WithEitherByteOrderMark) {
    ScratchDir dir;
    const std::string name = dir.file("u.txt");
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "LE" : "BE");
        const std::string bom = little ? "\xFF\xFE" : "\xFE\xFF";
        WriteBytes(name, bom + Utf16(Utf16Sample, little));
        EXPECT_EQ(Lines(name), Utf16SampleLines);

        // A line across the 64 KiB blocks, with a surrogate pair and a unit
        // cut by the block's end (the BOM makes the offset odd).
        const std::u32string longLine = std::u32string(32767, U'x') + U"\U0001D11E" + U"y";
        WriteBytes(name, bom + Utf16(longLine + U"\nz", little));
        const auto lines = Lines(name);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string(32767, 'x') + "\xF0\x9D\x84\x9Ey");
        EXPECT_EQ(lines[1], "z");

        // Surrogates without their partner and a last odd byte become U+FFFD.
        const std::string bad = Utf16(U"a", little) + Utf16({char32_t{0xD800}}, little) + Utf16(U"b", little) +
                                Utf16({char32_t{0xDC00}}, little) + Utf16(U"c", little) + "\x41";
        WriteBytes(name, bom + bad);
        EXPECT_EQ(Lines(name), std::vector<std::string>{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD"});
    }
    // Without a byte-order mark the bytes are UTF-8 (or Latin-1) as before.
    WriteBytes(name, std::string("a\0b", 3));
    EXPECT_EQ(Lines(name), std::vector<std::string>{std::string("a\0b", 3)});
}

TEST(TextFileReader, RecognisesUtf16WithoutAByteOrderMark) {
    ScratchDir dir;
    const std::string name = dir.file("u.txt");
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "LE" : "BE");
        WriteBytes(name, Utf16(Utf16Sample, little));
        EXPECT_EQ(Lines(name), Utf16SampleLines);
        // A first block full of text decides the same way.
        WriteBytes(name, Utf16(std::u32string(40000, U'7') + U"\r\n8", little));
        EXPECT_EQ(Lines(name), (std::vector<std::string>{std::string(40000, '7'), "8"}));
    }
    // Zero bytes that are not every other byte leave the text UTF-8.
    using namespace std::string_literals;
    for (const std::string& bytes : {"Name,Si\0O2,FeO\nS1,50,9\n"s, "ab\0cd\0ef"s,
                                     "Name,SiO2,FeO,MgO\nS1,\0,9,8\nS2,50,\0\n"s}) {
        WriteBytes(name, bytes);
        EXPECT_EQ(Lines(name), SplitTextLines(bytes));
    }
}

TEST(TextFileReader, DecodesUtf32OfEitherOrder) {
    ScratchDir dir;
    const std::string name = dir.file("u.txt");
    const auto utf32 = [](const std::u32string& text, bool little) {
        std::string out;
        for (char32_t c : text)
            for (int k = 0; k < 4; ++k) out += static_cast<char>(c >> (8 * (little ? k : 3 - k)));
        return out;
    };
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "LE" : "BE");
        const std::string bom = little ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
        // With its mark and without: the same lines.
        for (const std::string& mark : {bom, std::string()}) {
            WriteBytes(name, mark + utf32(Utf16Sample, little));
            EXPECT_EQ(Lines(name), Utf16SampleLines);
        }
        // A line across the 64 KiB blocks; a unit that is no code point, and
        // a last unit cut short, become U+FFFD.
        WriteBytes(name, bom + utf32(std::u32string(20000, U'x') + U"\U0001D11E\n" + char32_t{0xD800} + U"a", little) +
                             "\x41");
        EXPECT_EQ(Lines(name), (std::vector<std::string>{std::string(20000, 'x') + "\xF0\x9D\x84\x9E",
                                                          "\xEF\xBF\xBD" "a\xEF\xBF\xBD"}));
    }
    // UTF-16 of the Latin range is not taken for UTF-32.
    WriteBytes(name, Utf16(U"Name\tSiO2\r\nS1\t50\r\n", true));
    EXPECT_EQ(Lines(name), (std::vector<std::string>{"Name\tSiO2", "S1\t50"}));
}

TEST(TextFileReader, RefusesALineOrAFileBeyondTheLimits) {
    ScratchDir dir;
    const std::string name = dir.file("big.txt");
    const TTextLimits small{100, 100000};
    auto reason = [&](TTextLimits limits) {
        try {
            Lines(name, limits);
        } catch (const ETextTooLarge& e) {
            EXPECT_EQ(e.Code, EFBIG);
            EXPECT_EQ(std::string(e.what()), name + ": " + e.Reason);
            return e.Reason;
        }
        return std::string("read");
    };
    WriteBytes(name, std::string(100, 'a') + "\r\n" + std::string(100, 'b'));
    EXPECT_EQ(reason(small), "read");  // lines of exactly the limit
    WriteBytes(name, "a\n" + std::string(101, 'b') + "\nc");
    EXPECT_EQ(reason(small), "line 2 is longer than 100 bytes");
    // A file without line breaks: refused once the limit is passed, not held whole.
    WriteBytes(name, std::string(99999, ','));
    EXPECT_EQ(reason(small), "line 1 is longer than 100 bytes");
    EXPECT_EQ(reason({4'000'000, 99998}), "it is larger than 99998 bytes");
    EXPECT_EQ(reason({100'000, 99999}), "read");

    // The defaults: lines up to 4 MB, files up to 256 MB.
    WriteBytes(name, "x\n" + std::string(4'000'001, 'y'));
    EXPECT_EQ(reason({}), "line 2 is longer than 4 MB");
    std::filesystem::resize_file(name, 256'000'001);  // sparse: refused when opened
    EXPECT_EQ(reason({}), "it is larger than 256 MB");
}

TEST(TextFileReader, RefusesWhatIsNotARegularFile) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {dir.path().string(), dir.file("missing"), fifo}) {
        EXPECT_THROW(TTextFileReader{name}, EInOutError) << name;
    }
    try {
        TTextFileReader reader(dir.path());
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Code, EISDIR);
        EXPECT_NE(std::string(e.what()).find(dir.path().string()), std::string::npos);
    }
}

TEST(TextFileWriter, WritesCrLfAndAppends) {
    ScratchDir dir;
    const std::string name = dir.file("w.txt");
    {
        TTextFileWriter w(name, TWriteMode::Replace);
        w.WriteLine("a\xC2\xB0");
        w.WriteLine("");
        w.Close();
    }
    {
        TTextFileWriter w(name, TWriteMode::Append);
        w.Write("b");
        w.WriteLine("c");
        w.Close();
    }
    EXPECT_EQ(ReadBytes(name), "a\xC2\xB0\r\n\r\nbc\r\n");
    EXPECT_EQ(ReadTextFileLines(name), (std::vector<std::string>{"a\xC2\xB0", "", "bc"}));
}

TEST(TextFileWriter, FullDiskIsAnErrorNotASuccess) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TTextFileWriter w("/dev/full", TWriteMode::Replace);
    w.WriteLine("line");
    try {
        w.Close();
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Code, ENOSPC);
    }
}

TEST(TextFileWriter, SafeReplaceTouchesTheTargetOnlyWhenComplete) {
    ScratchDir dir;
    const std::string name = dir.file("set.txt");
    WriteBytes(name, "old\r\n");
    ::chmod(name.c_str(), 0640);

    // Abandoned: the old file stays, and no temporary file is left.
    {
        TTextFileWriter w(name, TWriteMode::ReplaceViaTemporary);
        w.WriteLine("new");
        w.Flush();
        EXPECT_EQ(ReadBytes(name), "old\r\n");
        EXPECT_EQ(w.WorkingPath().parent_path(), dir.path());
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"set.txt"});

    SaveTextFileLines(name, {"new", "lines"});
    EXPECT_EQ(ReadBytes(name), "new\r\nlines\r\n");
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"set.txt"});

    // Saving through a symbolic link replaces the file it points to.
    const std::string link = dir.file("link.txt");
    fs::create_symlink(name, link);
    SaveTextFileLines(link, {"via link"});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(name), "via link\r\n");
}

TEST(TextFileWriter, FailedSafeReplaceLeavesNoTrace) {
    ScratchDir dir;
    // The target is a folder that is not empty: the rename fails.
    const fs::path target = dir.path() / "target";
    fs::create_directory(target);
    WriteBytes((target / "inside").string(), "keep");
    EXPECT_THROW(SaveTextFileLines(target, {"x"}), EInOutError);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadBytes((target / "inside").string()), "keep");
    // A folder that does not exist.
    EXPECT_THROW(SaveTextFileLines(dir.path() / "no" / "file.txt", {"x"}), EInOutError);
    EXPECT_THROW(TTextFileWriter(dir.path() / "no" / "file.txt", TWriteMode::Replace), EInOutError);
}
