/*
 * Scans text for delimiters from left to right and quotes result fields, keeping no state between
 * calls; the scanners clear their output string before they read, so no input may be a view of it.
 */
#include "core/text_utils.h"

namespace klv {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool TagNameMatches(std::string_view open, std::string_view line, std::string_view name, std::string& found) {
    found.clear();
    if (open.empty()) return false;
    // Only the first character of open counts: with "<!" the search is for '<', and the comparison
    // with name starts at the '!'.
    const std::size_t at = line.find(open.front());
    if (at == std::string_view::npos) return false;
    found = std::string(line.substr(at + 1, name.size()));
    // substr cuts the copy short at the end of the line; this test keeps found[i] in range below.
    if (found.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (LowerAscii(found[i]) != LowerAscii(name[i])) return false;
    return true;
}

bool TextBetween(std::string_view open, std::string_view close, std::string_view text, std::string& value) {
    value.clear();
    if (open.empty() || close.empty()) return false;
    const std::size_t at = text.find(open.front());
    if (at == std::string_view::npos) return false;
    // Starting after the opening character lets open and close be the same one.
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == close.front()) return true;
        value.push_back(text[i]);
    }
    return false;
}

std::string CsvField(std::string_view Field, char Delimiter) {
    if (Field.find_first_of(std::string{Delimiter, '"', '\r', '\n'}) == std::string_view::npos)
        return std::string(Field);
    // With ';' as Delimiter, a;"b" becomes "a;""b""".
    std::string quoted = "\"";
    for (char c : Field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace klv
