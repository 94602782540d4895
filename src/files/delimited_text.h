#pragma once
// Delimited text cut into fields (CutRecord: the header and its delimiter,
// SplitDataLine), and what the reader of a data file's lines asks of a
// field or a line: a mark of a value not determined, a blank line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace klv {

// A blank that does not separate fields.
inline bool FieldBlank(char c, char Delimiter) { return static_cast<unsigned char>(c) <= ' ' && c != Delimiter; }

inline bool HasQuote(std::string_view s) { return s.find('"') != std::string_view::npos; }

enum class TQuoteReading { Csv, Plain };

// A text cut into fields.
struct TRecordCut {
    enum class TStatus { Clean, Unclosed, TextAfterQuote };

    // Each field as it stands in the text (its blanks kept); for a field
    // read in quotes, the text between them with "" read as one quote. Views
    // into the text, or into Unquoted. When the quotes cannot be read, the
    // fields before the one that fails.
    std::vector<std::string_view> Fields;
    TStatus Status = TStatus::Clean;
    std::size_t ProblemField = 0;  // the field whose quotes cannot be read (1-based)
    std::string Unquoted;          // the quoted fields that held ""

    // Why the quotes cannot be read; empty when they can.
    std::string Problem() const;
};

// Cuts Text at Delimiter in the given reading into Cut. In the CSV reading a
// field whose first character other than a blank is a quote (not a quote
// alone in its field) runs to the quote that closes it.
void CutRecord(std::string_view Text, char Delimiter, TQuoteReading Quotes, TRecordCut& Cut);

// The position of the quote that closes the quoted field whose opening quote
// stands at Open ("" inside is a quote); npos when none does.
std::size_t ClosingQuote(std::string_view Text, std::size_t Open);

// The delimiter of a header (Options.Delimiter): the first Tab, blank,
// vertical bar or configured CSV delimiter of the trimmed text, outside the
// quotes of a first name that begins with one ("Sample no" ,SiO2 is cut at
// the comma: the blanks between a closing quote and the delimiter are not
// it). A Tab among the blanks after the first name is the delimiter, not a
// blank inside the second name, quoted or not ("Sample"<Tab>"Host Fo" and
// "Sample"<Tab>Host Fo are cut at the Tab); blanks alone between the first
// name and a quoted second name make the blank the delimiter. A first quote
// that does not close leaves the rule without quotes.
void DetectHeaderDelimiter(std::string_view Header);

// A mark written in place of a value not determined: "n.d.", "bdl", "NaN",
// "n/a", a dash, "<0.01" (below a limit) and their like, in any case.
bool NotDeterminedMark(std::string_view Field);

// The length of the UTF-8 form of a blank of Unicode other than the ASCII
// ones (a no-break space, the other spaces, the characters of no width, a
// byte-order mark) that starts at s[i]; 0 when none does.
std::size_t UnicodeBlankLength(std::string_view s, std::size_t i);
// A line that holds no analysis: nothing but blanks of any kind, control
// characters, delimiters and quotes (",,,,," or "","","" below a
// spreadsheet's data).
bool IsBlankLine(std::string_view Line, char Delimiter);

}  // namespace klv
