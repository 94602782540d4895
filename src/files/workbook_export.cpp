/*
 * Gathers the CSV result files that share a path prefix into one .xlsx workbook, one sheet per
 * file. The export lists and sorts the matching files, fixes all sheet names before writing, then
 * reads each file record by record, splits it into cells and stores each non-empty cell as a
 * number or as text. Everything goes to a temporary file that takes the target's place only after
 * the workbook has closed without error. File order and name order are tied by index, so the two
 * lists must stay mirror images of each other.
 */
#include "files/workbook_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include <unistd.h>

#include "core/exceptions.h"
#include "core/number_utils.h"
#include "files/text_file.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MaxSheetNameLength = 31;  // characters

// The first Count characters (code points) of a UTF-8 text.
std::string Utf8Prefix(const std::string& Text, std::size_t Count) {
    // The lead byte tells how many bytes a character takes, so a cut never falls inside a
    // well-formed one. A byte that cannot lead a sequence counts as one character, and the min
    // keeps i within a text that ends in mid-sequence.
    std::size_t chars = 0, i = 0;
    while (i < Text.size() && chars < Count) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += std::min(n, Text.size() - i);
        ++chars;
    }
    return Text.substr(0, i);
}

// Returns Base itself when it is free, otherwise the first free numbered form from " (2)" on.
// Taken is finite, so the search ends.
std::string UniqueSheetName(const std::string& Base, const std::vector<std::string>& Taken) {
    auto taken = [&](const std::string& name) {
        // Sheet names are compared without regard to letter case (ASCII).
        return std::any_of(Taken.begin(), Taken.end(), [&](const std::string& t) {
            return t.size() == name.size() &&
                   std::equal(t.begin(), t.end(), name.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                   });
        });
    };
    if (!taken(Base)) return Base;
    for (int n = 2;; ++n) {
        const std::string tail = " (" + std::to_string(n) + ")";
        // The base is shortened to make room for the tail: a 31-character base keeps 27 characters
        // before the four of " (2)", which makes 31 again. The tail is ASCII, so its size in bytes
        // is also its length in characters.
        const std::string name = Utf8Prefix(Base, MaxSheetNameLength - tail.size()) + tail;
        if (!taken(name)) return name;
    }
}

[[noreturn]] void WorkbookFailure(const std::string& File, lxw_error Error) {
    throw EInOutError(File + ": " + lxw_strerror(Error));
}

// Owns the workbook being written; closing frees it whatever happens.
struct TWorkbook {
    // Null once Close has run, which tells the destructor that nothing is left to free.
    lxw_workbook* book = nullptr;
    // Writes to File; a failure names ReportAs.
    TWorkbook(const std::string& File, const std::string& ReportAs) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        book = workbook_new_opt(File.c_str(), &options);
        if (book == nullptr) throw EInOutError(ReportAs);
    }
    // workbook_close both writes the file and frees the book, even when it reports an error, so
    // the pointer is dropped at once; a second close would use freed memory.
    lxw_error Close() {
        lxw_error e = workbook_close(book);
        book = nullptr;
        return e;
    }
    // Runs with an open book only when an exception leaves the export early. The error code is
    // dropped here, so a normal finish has to go through Close to learn of a failed write.
    ~TWorkbook() {
        if (book != nullptr) workbook_close(book);
    }
};

}  // namespace

bool IsResultFileOfPrefix(std::string_view FileName, std::string_view PrefixName) {
    // The length test keeps the prefix and the extension from sharing characters: with the prefix
    // "run.csv", the file "run.csv" has 7 characters, fewer than the 11 needed, and does not
    // match.
    return FileName.size() >= PrefixName.size() + 4 && FileName.starts_with(PrefixName) && FileName.ends_with(".csv");
}

std::vector<fs::path> ResultFilesOfPrefix(const std::string& Prefix) {
    const fs::path p(Prefix);
    const std::string stem = p.filename().string();
    fs::path folder = p.parent_path();
    // A prefix without a folder part, such as "run", means the current directory; an empty path
    // could not be opened.
    if (folder.empty()) folder = ".";
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened gives an empty list rather than an exception, so the export
    // then reports no workbook.
    if (ec) return files;
    for (const fs::directory_entry& e : it) {
        const std::string name = e.path().filename().string();
        if (!IsResultFileOfPrefix(name, stem)) continue;
        std::error_code sec;
        if (!e.is_regular_file(sec)) continue;
        files.push_back(e.path());
    }
    // Directory iteration has no defined order, so the sort is what makes the sheet order
    // repeatable.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::string SheetNameOfFile(const fs::path& File) {
    std::string name = File.stem().string();
    for (char& c : name)
        if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\') c = '_';
    // The cut comes before the apostrophe checks because it can leave an apostrophe as the new
    // last character.
    name = Utf8Prefix(name, MaxSheetNameLength);
    // A sheet name neither begins nor ends with an apostrophe.
    if (!name.empty() && name.front() == '\'') name.front() = '_';
    if (!name.empty() && name.back() == '\'') name.back() = '_';
    if (name.empty()) name = "Sheet";
    return name;
}

// With ';' as the delimiter, "a;b"x;;c gives three cells: a;bx, an empty one and c. An empty line
// gives one empty cell, and a delimiter at the end of the line adds an empty last cell. An
// unclosed quote runs to the end of the text.
std::vector<std::string> SplitResultLine(std::string_view Line, char CsvDelimiter) {
    std::vector<std::string> cells;
    std::string cell;
    std::size_t i = 0;
    for (;;) {
        cell.clear();
        if (i < Line.size() && Line[i] == '"') {
            // A quoted cell: up to the lone quote that closes it; "" is a quote.
            ++i;
            while (i < Line.size()) {
                if (Line[i] == '"') {
                    if (i + 1 < Line.size() && Line[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += Line[i++];
            }
        }
        // Unquoted text, or whatever follows a closing quote, up to the delimiter.
        const std::size_t end = Line.find(CsvDelimiter, i);
        // i never exceeds the line's size here, even after a trailing delimiter, so substr yields
        // an empty piece instead of throwing.
        cell += Line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        cells.push_back(cell);
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return cells;
}

bool ResultRecordComplete(std::string_view Text) {
    // Opening and closing quotes come in pairs and a doubled quote adds two, so an odd count means
    // a cell is still open: a;"b""c has three quotes and is incomplete.
    return std::count(Text.begin(), Text.end(), '"') % 2 == 0;
}

TWorkbookExport ExportResultFilesToWorkbook(const std::string& Prefix, char DecimalSeparator, char CsvDelimiter) {
    TWorkbookExport result;
    const std::vector<fs::path> files = ResultFilesOfPrefix(Prefix);
    if (files.empty()) return result;

    // Sheets in the reverse of the listing order: each copy goes in front.
    std::vector<std::string> names;
    // Each name is checked against those already given, so of two clashing files the one later in
    // the listing keeps the plain name. For files a, b, c the names come out as c, b, a.
    for (auto it = files.rbegin(); it != files.rend(); ++it) names.push_back(UniqueSheetName(SheetNameOfFile(*it), names));

    const std::string target = Prefix + ".xlsx";
    // Written under a temporary name of its own beside the workbook it
    // replaces (a link followed, so that the link stays a link), and put in
    // its place whole: a failed export leaves the workbook before as it was.
    const fs::path replaced = ReplacedFile(target);
    int fd = -1;
    const fs::path temporary = CreateReplacementTemporary(replaced, fd);
    // The book lives inside the try block, so during unwinding its destructor closes it, which may
    // still write to the temporary file, before the handler removes that file.
    try {
        TWorkbook book(temporary.string(), target);
        std::string line;
        for (std::size_t k = 0; k < files.size(); ++k) {
            // Mirrors the order of names: with three files, k = 0 takes files[2], the file
            // names[0] was made from.
            const fs::path& file = files[files.size() - 1 - k];
            lxw_worksheet* sheet = workbook_add_worksheet(book.book, names[k].c_str());
            if (sheet == nullptr) throw EInOutError(target + ": sheet " + names[k]);
            TTextFileReader reader(file);
            lxw_row_t row = 0;
            while (reader.ReadLine(line)) {
                // A quoted cell may hold line breaks: its row goes on in the next lines.
                std::string more;
                while (!ResultRecordComplete(line) && reader.ReadLine(more)) line += "\n" + more;
                // Rows count from 0, so row is also the number of rows already written. Too many
                // rows stop the export, while cells beyond the column limit are left out.
                if (row >= LXW_ROW_MAX) throw EInOutError(file.string() + ": too many rows for a sheet");
                const std::vector<std::string> cells = SplitResultLine(line, CsvDelimiter);
                for (std::size_t c = 0; c < cells.size() && c < LXW_COL_MAX; ++c) {
                    const std::string& text = cells[c];
                    // An empty cell is not written, but c still advances, so later cells keep
                    // their columns.
                    if (text.empty()) continue;
                    double x = 0;
                    lxw_error e;
                    // Text that parses to an infinity or NaN stays text, since a numeric cell
                    // cannot hold such a value.
                    if (TryStrToFloat(text, x, DecimalSeparator) && std::isfinite(x))
                        e = worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), x, nullptr);
                    else
                        e = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), text.c_str(), nullptr);
                    if (e != LXW_NO_ERROR) WorkbookFailure(file.string(), e);
                }
                ++row;
            }
        }
        // The sheets are held in memory until this call packs them into the file, so write errors
        // such as a full disk surface here.
        const lxw_error e = book.Close();
        if (e != LXW_NO_ERROR) WorkbookFailure(target, e);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Reached only after a successful close, so an incomplete workbook never replaces the target.
    CommitReplacementTemporary(temporary, fd, target);
    result.Workbook = target;
    result.Sheets = std::move(names);
    return result;
}

std::string PrefixOfChosenResultFile(const std::string& FileName) {
    if (FileName.empty()) return {};
    const fs::path p(FileName);
    std::string stem = p.stem().string();
    // The length check also keeps the unsigned subtraction below from wrapping round.
    // "out/run__.csv" has the stem "run__", which becomes "run" and gives "out/run".
    if (stem.size() < 2) return {};
    stem.resize(stem.size() - 2);
    return (p.parent_path() / stem).string();
}

}  // namespace klv
