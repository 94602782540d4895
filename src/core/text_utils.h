#pragma once
// Small text helpers: the trim of fields and typed text, and the scanners of
// the parameter-file reader.

#include <string>
#include <string_view>

namespace klv {

// The text without its leading and trailing blanks and control characters
// (every character up to ' ').
inline std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string_view(s.data() + b, e - b);
}

// Found := the characters that follow the first `open` character of the line,
// as many as `name` has (fewer when the line ends first); true when Found
// equals name with the letters a..z compared without regard to case. A line
// without the open character gives false and an empty Found.
bool TagNameMatches(std::string_view open, std::string_view line, std::string_view name, std::string& found);

// Value := the characters after the first `open` character of the text up to,
// not including, the next `close` character (blanks kept); true when both are
// found. Without the close character the result is false and Value holds the
// rest of the text; without the open character it is empty.
bool TextBetween(std::string_view open, std::string_view close, std::string_view text, std::string& value);

// One field of a delimited result file: a field that holds the delimiter, a
// double quote or a line break is enclosed in double quotes, with each of its
// double quotes doubled, as CSV readers expect; any other field is returned
// as it is.
std::string CsvField(std::string_view Field, char Delimiter);

}  // namespace klv
