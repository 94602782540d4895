#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The lines of a text of one byte a character, as it is written.
std::vector<std::string> AsWritten(const std::string& bytes) {
    std::vector<std::string> lines = SplitTextLines(bytes);
    for (std::string& line : lines) line = DecodeTextBytes(line);
    return lines;
}

// The UTF-8 form of a code point.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The lines of a file, or "refused: " and the reason when it is refused.
std::vector<std::string> LinesOrReason(const std::string& name) {
    try {
        return ReadTextFileLines(name);
    } catch (const ETextRefused& e) {
        return {"refused: " + e.Reason};
    }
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

namespace {

std::string Utf32(const std::u32string& text, bool little) {
    std::string out;
    for (char32_t c : text)
        for (int k = 0; k < 4; ++k) out += static_cast<char>(c >> (8 * (little ? k : 3 - k)));
    return out;
}

}  // namespace

// Files without a byte-order mark: what each reads as. A few zero bytes in
// text of one byte a character, beside its line ends or not, leave it text of
// one byte a character; UTF-16 and UTF-32 of either order, of the Latin range
// or mostly of CJK, read as such.
TEST(TextFileReader, TellsTheEncodingOfAFileWithoutAMark) {
    using namespace std::string_literals;
    const std::string nul("\0", 1);
    // Latin-1 lines, CR LF; the header puts the last line end at an even
    // offset, so that the zero byte after it would make a unit with it.
    const std::string latinHeader = "Name,SiO2,FeO,MgO,CaO,H2O,K2O\r\n";
    const std::string latinLine = "Basalte \xE9t\xE9,50,9,8,11,1.5\r\n";
    const std::string latinRead = "Basalte \xC3\xA9t\xC3\xA9,50,9,8,11,1.5";
    // UTF-8 lines of five columns, LF, every line end at an even offset and
    // followed by a zero byte.
    std::string utf8Nul = "Name,SiO2,CaO,FeO,MgO\n" + nul;
    std::vector<std::string> utf8NulRead = {"Name,SiO2,CaO,FeO,MgO"};
    for (int i = 10; i < 50; ++i) {
        // Built by appending: GCC 12 warns of an overlap in "S" + text.
        std::string line(1, 'S');
        line += std::to_string(i);
        line += ",50,1,9,8.5";
        utf8Nul += line + "\n" + nul;
        utf8NulRead.push_back(nul + line);
    }
    utf8NulRead.push_back(nul);
    // Mostly CJK: names and notes of characters beyond the Latin range, some
    // with a zero low byte, one with a line-end byte as its low byte.
    const std::u32string cjk =
        U"\u540D\t\u4E00\tSiO2\r\n\u4E00\u53F7\t\u3000\u0100\u4E0A\u7C73\u4E0D\u4E09\u4E2C\u4E20\t50\r\n";
    const std::string cjkRead1 = "\xE5\x90\x8D\t\xE4\xB8\x80\tSiO2";
    const std::string cjkRead2 =
        "\xE4\xB8\x80\xE5\x8F\xB7\t\xE3\x80\x80\xC4\x80\xE4\xB8\x8A\xE7\xB1\xB3\xE4\xB8\x8D\xE4\xB8\x89\xE4\xB8\xAC"
        "\xE4\xB8\xA0\t50";
    // Lines of 3000 CJK characters spread over every low byte: far more of them
    // hold a line-end or delimiter byte than the lines have line ends and
    // delimiters.
    std::u32string notes;
    for (int i = 0; i < 3000; ++i) notes += static_cast<char32_t>(0x4E00 + (i * 37) % 0x5000);
    const std::u32string notesText = U"Name\tSiO2\tNotes\r\nS1\t50\t" + notes + U"\r\nS2\t49\t" + notes + U"\r\n";
    // Names of Gurmukhi and Malayalam letters, whose units hold a line-end
    // byte (U+0A00-U+0A7F, U+0D00-U+0D7F) and some a line-end or delimiter
    // byte as their low byte too (U+0A0A, U+0A2C, U+0D0A).
    const std::u32string indic = U"Name,SiO2,FeO,MgO,CaO,H2O\r\n\u0A2A\u0A70\u0A1C\u0A3E\u0A2C 1,50,9,8,11,3.00001\r\n"
                                 U"\u0A0A\u0A28\u0A3E 2,49,8,7,12,2.5\r\n\u0D15\u0D47\u0D30\u0D33\u0D02 3,48,9,8,11,1\r\n"
                                 U"\u0D0A\u0D30\u0D15\u0D02 4,47,9,8,11,2\r\n";
    const std::vector<std::string> indicRead = {
        "Name,SiO2,FeO,MgO,CaO,H2O",
        "\xE0\xA8\xAA\xE0\xA9\xB0\xE0\xA8\x9C\xE0\xA8\xBE\xE0\xA8\xAC 1,50,9,8,11,3.00001",
        "\xE0\xA8\x8A\xE0\xA8\xA8\xE0\xA8\xBE 2,49,8,7,12,2.5",
        "\xE0\xB4\x95\xE0\xB5\x87\xE0\xB4\xB0\xE0\xB4\xB3\xE0\xB4\x82 3,48,9,8,11,1",
        "\xE0\xB4\x8A\xE0\xB4\xB0\xE0\xB4\x95\xE0\xB4\x82 4,47,9,8,11,2"};
    // One such letter among CJK names and notes, as a spreadsheet in Chinese
    // saves them (U+0D0A: its bytes are those of CR LF).
    const auto cjkIndic = [](char32_t letter) {
        std::u32string note;
        for (int i = 0; i < 3; ++i) note += U"\u7384\u6B66\u5CA9\u6837\u54C1\u91C7\u81EA\u706B\u5C71\u53E3\u9644\u8FD1\u7684\u7194\u5CA9\u6D41";
        return U"\u540D\u79F0\tSiO2\tCaO\t\u5907\u6CE8\r\n\u7384\u6B66\u5CA9" + std::u32string(1, letter) + U"1\t50\t11\t" + note +
               U"\r\n\u7194\u5CA92\t49\t12\t" + note + U"\r\n";
    };
    const auto cjkIndicRead = [](std::string letter) {
        std::string note;
        for (int i = 0; i < 3; ++i)
            note += "\xE7\x8E\x84\xE6\xAD\xA6\xE5\xB2\xA9\xE6\xA0\xB7\xE5\x93\x81\xE9\x87\x87\xE8\x87\xAA\xE7\x81\xAB"
                    "\xE5\xB1\xB1\xE5\x8F\xA3\xE9\x99\x84\xE8\xBF\x91\xE7\x9A\x84\xE7\x86\x94\xE5\xB2\xA9\xE6\xB5\x81";
        std::string first = "\xE7\x8E\x84\xE6\xAD\xA6\xE5\xB2\xA9";
        first += letter;
        first += "1\t50\t11\t";
        first += note;
        std::string second = "\xE7\x86\x94\xE5\xB2\xA9" "2\t49\t12\t";
        second += note;
        return std::vector<std::string>{"\xE5\x90\x8D\xE7\xA7\xB0\tSiO2\tCaO\t\xE5\xA4\x87\xE6\xB3\xA8", first, second};
    };
    // Gurmukhi names and notes of 3000 CJK characters in UTF-32: many more
    // delimiter bytes stand in letters than the lines have delimiters.
    const std::u32string indicNotes = U"Name\tSiO2\tNotes\r\n\u0A2A\u0A70\u0A1C\u0A3E\u0A2C 1\t50\t" + notes + U"\r\nS2\t49\t" +
                                      notes + U"\r\n";
    std::vector<std::string> indicNotesRead = SplitTextLines("Name\tSiO2\tNotes\r\n");
    for (const std::string& name : {std::string("\xE0\xA8\xAA\xE0\xA9\xB0\xE0\xA8\x9C\xE0\xA8\xBE\xE0\xA8\xAC 1\t50\t"),
                                    std::string("S2\t49\t")}) {
        std::string line = name;
        for (char32_t c : notes) line += Utf8(c);
        indicNotesRead.push_back(line);
    }
    // Texts of one byte a character whose stray zero bytes stand beside some
    // of their line ends and delimiters, the other line ends in units' top
    // halves as UTF-16 little-endian would hold a Gurmukhi letter: each
    // shows one condition on which such a line end is taken for a letter.
    // A zero byte after every delimiter, none beside a line end (every LF at
    // an odd offset).
    const std::string delimitersOnly = "Name,"s + nul + "SiO2," + nul + "FeO\nS1," + nul + "50," + nul + "9\nS2," + nul +
                                       "49," + nul + "8\n";
    // A zero byte after every line end and after each name, none beside a
    // delimiter (every LF at an even offset, every CR at an odd one).
    const std::string endsAndNames = "Name,SiO2,FeO,MgO,CaO,H2O\r\n"s + nul + "Basalte \xE9t\xE9" + nul + ",50,9,8,11,1.25\r\n" +
                                     nul + "Picrite" + nul + ",49,8,7,12,2.25\r\n";
    // A zero byte after every delimiter and every line end, on either side
    // of the units.
    std::string everySeparator;
    for (const char* line : {"Name,SiO2,FeO,MgO,CaO,H2O", "Basalte \xE9t\xE9 1,50,9,8,11,1.5", "S2,49.5,9,8,11,0.5",
                             "S3,51,9.5,8,11,2", "Tholeiite 4,48,9,7.5,12,1"}) {
        for (const char* c = line; *c != 0; ++c) {
            everySeparator += *c;
            if (*c == ',') everySeparator += nul;
        }
        everySeparator += "\r\n" + nul;
    }
    // UTF-8 with stray zero bytes, each shape turned down as UTF-16 by one
    // other condition: zero bytes on both sides of the line ends; beside the
    // line ends and few other characters; beside few of many delimiters.
    const std::string bothSides = "Name,SiO2,FeO,MgO,CaO"s + nul + "\n" + nul + "S1" + nul + ",9,9,11,1.25" + nul + "\n" + nul +
                                  "S22" + nul + ",9,50,1.25,11" + nul + "\n" + nul;
    const std::string fewBesideEnds = "Name,SiO2,FeO,MgO,CaO,H2O,K2O,Na2O"s + nul + "\nS1,0.5" + nul + ",1.25,9,11,1.25,50,11" +
                                      nul + "\nS22,9" + nul + ",1.25,9,11,9,9,11" + nul + "\n";
    const std::string fewDelimiters = "Name,SiO2,FeO,MgO,CaO,H2O,K2O,Na2O"s + nul + "\nS22,0.5" + nul + ",11,1.25,9,8.5,1.25,11" +
                                      nul + "\nTholeiite," + nul + "9" + nul + ",50,1.25,11,1.25,0.5,9" + nul + "\n";
    struct Case {
        std::string label;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"Latin-1, a zero byte after the last line end", latinHeader + latinLine + latinLine + nul,
         {"Name,SiO2,FeO,MgO,CaO,H2O,K2O", latinRead, latinRead, nul}},
        {"Latin-1, a zero byte after every line end",
         latinHeader + nul + latinLine + nul + latinLine + nul,
         {"Name,SiO2,FeO,MgO,CaO,H2O,K2O", nul + latinRead, nul + latinRead, nul}},
        {"Latin-1, LF, a zero byte for an empty field, every line end at an even offset",
         "Name,SiO2,FeO,MgO,CaO,Na2O\n\xE9t,50,9,8,11,15\n\xE9\xE9t,"s + nul + ",9,8,1.5\n",
         {"Name,SiO2,FeO,MgO,CaO,Na2O", "\xC3\xA9t,50,9,8,11,15", "\xC3\xA9\xC3\xA9t," + nul + ",9,8,1.5"}},
        {"UTF-8, five columns, a zero byte after every line end", utf8Nul, utf8NulRead},
        {"UTF-16 little-endian, mostly CJK", Utf16(cjk, true), {cjkRead1, cjkRead2}},
        {"UTF-16 big-endian, mostly CJK", Utf16(cjk, false), {cjkRead1, cjkRead2}},
        {"UTF-32 little-endian, a surrogate", Utf32(U"Name,SiO2\r\nS" + std::u32string(1, 0xD800) + U"1,50\r\n", true),
         {"Name,SiO2", "S\xEF\xBF\xBD" "1,50"}},
        {"UTF-32 big-endian, a code point beyond U+10FFFF",
         Utf32(U"Name,SiO2\r\nS" + std::u32string(1, 0x110000) + U"1,50\r\n", false), {"Name,SiO2", "S\xEF\xBF\xBD" "1,50"}},
        {"UTF-32 little-endian, Gurmukhi and Malayalam names", Utf32(indic, true), indicRead},
        {"UTF-32 big-endian, Gurmukhi and Malayalam names", Utf32(indic, false), indicRead},
        {"UTF-16 little-endian, a Gurmukhi letter among CJK", Utf16(cjkIndic(0x0A2A), true),
         cjkIndicRead("\xE0\xA8\xAA")},
        {"UTF-16 big-endian, a Gurmukhi letter among CJK", Utf16(cjkIndic(0x0A2A), false), cjkIndicRead("\xE0\xA8\xAA")},
        {"UTF-16 little-endian, a Malayalam letter among CJK", Utf16(cjkIndic(0x0D0A), true),
         cjkIndicRead("\xE0\xB4\x8A")},
        {"UTF-16 big-endian, a Malayalam letter among CJK", Utf16(cjkIndic(0x0D0A), false), cjkIndicRead("\xE0\xB4\x8A")},
        {"UTF-32 little-endian, a Gurmukhi name and long CJK notes", Utf32(indicNotes, true), indicNotesRead},
        {"UTF-32 big-endian, a Gurmukhi name and long CJK notes", Utf32(indicNotes, false), indicNotesRead},
        {"UTF-8, a zero byte after every delimiter, no line end beside one", delimitersOnly, AsWritten(delimitersOnly)},
        {"Latin-1, a zero byte after every line end and name, no delimiter beside one", endsAndNames,
         AsWritten(endsAndNames)},
        {"Latin-1, a zero byte after every delimiter and line end", everySeparator, AsWritten(everySeparator)},
        {"UTF-8, a zero byte on both sides of every line end and after each name", bothSides, AsWritten(bothSides)},
        {"UTF-8, a zero byte before every line end and one delimiter a line", fewBesideEnds, AsWritten(fewBesideEnds)},
        {"UTF-8, a zero byte before every line end and beside a few of many delimiters", fewDelimiters,
         AsWritten(fewDelimiters)},
    };
    ScratchDir dir;
    const std::string name = dir.file("t.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(name, c.bytes);
        EXPECT_EQ(LinesOrReason(name), c.lines);
    }
    // A delimiter outside Tab, blank, comma, semicolon and vertical bar counts
    // as any other character: mostly-CJK UTF-16 cut at colons, where CJK
    // units hold comma bytes.
    WriteBytes(name, Utf16(U"Name:SiO2:Notes\r\nS1:50:\u4E2C\u4E00\r\nS2:49:\u4E2C\u4E00\r\n", true));
    EXPECT_EQ(Lines(name), (std::vector<std::string>{"Name:SiO2:Notes", "S1:50:\xE4\xB8\xAC\xE4\xB8\x80",
                                                     "S2:49:\xE4\xB8\xAC\xE4\xB8\x80"}));
    // A UTF-8 byte-order mark decides as the others do, whatever zero bytes follow.
    WriteBytes(name, "\xEF\xBB\xBFName,SiO2\n" + nul + "S1,50\n" + nul);
    EXPECT_EQ(Lines(name), (std::vector<std::string>{"Name,SiO2", nul + "S1,50", nul}));
    // The long CJK notes, in either order: the lines keep their fields.
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "CJK notes, LE" : "CJK notes, BE");
        WriteBytes(name, Utf16(notesText, little));
        const auto lines = Lines(name);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Name\tSiO2\tNotes");
        EXPECT_TRUE(lines[1].starts_with("S1\t50\t\xE4\xB8\x80")) << lines[1].substr(0, 12);
        EXPECT_TRUE(lines[2].starts_with("S2\t49\t\xE4\xB8\x80")) << lines[2].substr(0, 12);
        EXPECT_EQ(Utf8Length(lines[1]), 6u + 3000u);
    }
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

namespace {

// A file that cannot be replaced is named with what it is: a pipe, a device,
// or, through a link, the file the link leads to; and when the folder of a
// linked file refuses a new file, the text names that folder.
TEST(TextFileWriter, AFileThatCannotBeReplacedIsNamedWithWhatItIs) {
    ScratchDir dir;
    const std::string pipe = dir.file("pipe"), link = dir.file("link.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::pair<std::string, std::string> cases[] = {
        {pipe, pipe + ": it is a pipe, not a regular file"},
        {"/dev/null", link + ": it is a link to /dev/null, a device, not a regular file"},
        {pipe, link + ": it is a link to " + pipe + ", a pipe, not a regular file"},
    };
    for (const auto& [target, says] : cases) {
        SCOPED_TRACE(says);
        std::string name = target;
        if (says.starts_with(link)) {
            fs::remove(link);
            fs::create_symlink(target, link);
            name = link;
        }
        try {
            SaveTextFileLines(name, {"x"});
            ADD_FAILURE() << "replaced";
        } catch (const ENotRegularFile& e) {
            EXPECT_EQ(std::string(e.what()), says);
        }
    }
    EXPECT_TRUE(fs::is_fifo(pipe));

    // A folder where a user may not make files (root may: the child takes another user).
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    WriteBytes((locked / "t.csv").string(), "old\r\n");
    fs::remove(link);
    fs::create_symlink(locked / "t.csv", link);
    ::chmod(locked.c_str(), 0555);
    const std::string expected = link + ": it is a link to " + (locked / "t.csv").string() +
                                 ", and no file could be made in that file's folder " + locked.string() +
                                 ": Permission denied";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        try {
            SaveTextFileLines(link, {"x"});
        } catch (const EFileNotReplaceable& e) {
            ::_exit(std::string(e.what()) == expected ? 0 : 3);
        } catch (...) {
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(locked.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << expected;
    EXPECT_EQ(ReadBytes((locked / "t.csv").string()), "old\r\n");
}

}  // namespace
