/*
 * Keeps the table of what each parameter file version carries, converts text values to and from
 * their escaped form, and holds the hook that refreshes the D-value dialog. ParamFileVersions is a
 * changeable copy initialised from the constant table, so it is defined after that table.
 * EncodeParamText and DecodeParamText share one set of four codes; a code changed in one must
 * change in the other, or values no longer read back whole.
 */
#include "files/parameter_file.h"

namespace klv {

// clang-format off
const TParamFileVersionTable ParamFileVersionTable{{{
    //  ver  El  Min  Tr  Vol  ClD  Nrm  TrM  Ox  Buf  Sat | MineralModels_1 .. 17
    {{  400, 12,  8,  37,  1,   0,   0,   3,   4,   8,   0,  15,  9,  8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{  401, 12,  8,  43,  4,   0,   0,   3,   4,   8,   0,  15,  9,  8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{  402, 12,  8,  43,  4,   0,   0,   3,   4,   8,   0,  15,  9,  8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{  403, 12,  8,  43,  5,   0,   0,   3,   7,   8,   0,  15,  9,  8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{  404, 12, 10,  43,  5,   0,   0,   3,   6,   8,   4,  15,  9,  8, 4, 4, 2, 2, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0}},
    {{  405, 12, 10,  43,  5,   0,   0,   3,   9,   8,   7,  16, 10,  9, 5, 5, 2, 2, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0}},
    {{  406, 12, 10,  43,  5,   0,   0,   5,   9,   8,   8,  16, 10,  9, 5, 5, 2, 2, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0}},
    {{  410, 12, 15,  43,  5,   0,   0,   6,   9,   8,   9,  17, 11, 10, 6, 5, 2, 2, 2, 3, 3, 1, 2, 1, 1, 1, 0, 0}},
    {{  411, 12, 15,  43,  5,   0,   0,   6,  10,   8,  12,  17, 11, 10, 6, 5, 2, 2, 2, 3, 3, 1, 2, 1, 1, 1, 0, 0}},
    {{  420, 12, 15,  43,  7,   0,   0,   6,  10,   8,  12,  17, 11, 10, 6, 5, 2, 2, 2, 3, 3, 1, 2, 1, 1, 1, 0, 0}},
    {{  421, 12, 15,  43,  7,   0,   0,   6,  10,   8,  14,  17, 11, 10, 6, 5, 2, 2, 2, 3, 4, 1, 2, 1, 1, 1, 0, 0}},
    {{  422, 12, 17,  43,  7,   0,   0,   6,  10,   8,  17,  19, 11, 10, 6, 5, 2, 2, 2, 3, 4, 1, 2, 1, 1, 1, 1, 1}},
    {{  423, 12, 17,  43,  7,   0,   0,   6,  10,   8,  20,  19, 11, 10, 6, 5, 2, 2, 2, 3, 6, 1, 2, 1, 1, 1, 1, 1}},
    {{  424, 12, 17,  43,  8,   0,   0,   6,  11,   8,  22,  19, 11, 10, 6, 5, 2, 2, 2, 3, 7, 1, 2, 1, 1, 1, 1, 1}},
    {{  425, 12, 17,  43,  8,   4,   3,   6,  13,   9,  22,  19, 11, 10, 6, 5, 2, 2, 2, 3, 7, 1, 2, 1, 1, 1, 1, 1}},
    {{  426, 12, 17,  43,  8,   4,   4,   6,  13,   9,  26,  19, 11, 10, 6, 5, 2, 2, 2, 3, 9, 1, 2, 1, 1, 1, 1, 1}},
}}};
// clang-format on

TParamFileVersionTable ParamFileVersions = ParamFileVersionTable;

// Overwrites every cell in place, undoing any change made to the run-time copy. Rows count from 1,
// columns from 0.
void CopyParamFileVersionTable() {
    for (int k = 1; k <= ParamFileVersionsNo; ++k)
        for (int c = 0; c < ParamFileVersionColumnsNo; ++c) ParamFileVersions[k][c] = ParamFileVersionTable[k][c];
}

// Looks at each input character once, so the "&" of a code just written is not escaped again:
// "a<b&" becomes "a&lt;b&amp;". Line breaks are escaped because an element must stay on one line.
std::string EncodeParamText(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '\r': out += "&#13;"; break;
            case '\n': out += "&#10;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Works left to right and never rescans what it has put out, so "&amp;lt;" gives the text "&lt;",
// not "<".
std::string DecodeParamText(std::string_view Text) {
    static constexpr std::pair<std::string_view, char> codes[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&#13;", '\r'}, {"&#10;", '\n'}};
    std::string out;
    out.reserve(Text.size());
    std::size_t i = 0;
    while (i < Text.size()) {
        bool decoded = false;
        if (Text[i] == '&') {
            for (const auto& [code, c] : codes) {
                // Near the end substr returns a shorter piece, so a cut-off code such as "&am"
                // matches nothing and stays as text.
                if (Text.substr(i, code.size()) == code) {
                    out.push_back(c);
                    i += code.size();
                    decoded = true;
                    break;
                }
            }
        }
        // Advances by one character only, so a code right after a stray "&" is still found:
        // "&&lt;" gives "&<".
        if (!decoded) out.push_back(Text[i++]);
    }
    return out;
}

namespace {
// The static inside the function is built on first use, so a refresh can be installed even during
// the start-up of other static objects.
TDTableRefresh& DTableRefreshSlot() {
    static TDTableRefresh installed;
    return installed;
}
}  // namespace

TDTableRefresh InstallDTableRefresh(TDTableRefresh Refresh) {
    TDTableRefresh previous = std::move(DTableRefreshSlot());
    DTableRefreshSlot() = std::move(Refresh);
    return previous;
}

void RefreshDTable() {
    // Calling an empty std::function throws, hence the test.
    if (const TDTableRefresh& refresh = DTableRefreshSlot()) refresh();
}

}  // namespace klv
