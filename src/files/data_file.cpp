#include "files/data_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include "core/assemblage.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "core/window_link.h"
#include "files/csv_record.h"
#include "files/delimited_text.h"
#include "files/text_file.h"

namespace klv {

TDataFileColumns DataFile_Columns = [] {
    TDataFileColumns c{};
    for (int e = 0; e <= 62; ++e) c[e] = 0;
    for (int e = 63; e <= 76; ++e) c[e] = -1;
    return c;
}();

void ClearDataFileColumns() {
    for (int e = 0; e <= 62; ++e) DataFile_Columns[e] = 0;
    for (int e = 63; e <= 76; ++e) DataFile_Columns[e] = -1;
}

const std::string FeOStarQuestionText =
    "The file contains both FeO and FeO*.\r"
    "Would you like to read values from FeO* (\"Yes\"; any Fe2O3 values will be ignored)\r"
    "or from FeO (\"No\"; any Fe2O3 values left as is; FeO* values ignored)?";

namespace {

TYesNoQuestion& QuestionSlot() {
    static TYesNoQuestion ask;
    return ask;
}

bool AskFeOStar() {
    const TYesNoQuestion& ask = QuestionSlot();
    return ask ? ask(FeOStarQuestionText) : false;
}

// The characters a field keeps, by code: 32..58, 65..90, 95 and 97..122.
constexpr std::array<unsigned char, 256> Kept = [] {
    std::array<unsigned char, 256> kept{};
    for (int c = 0; c < 256; ++c) kept[c] = (c >= 32 && c <= 58) || (c >= 65 && c <= 90) || c == 95 || (c >= 97 && c <= 122);
    return kept;
}();

// The characters of s that a field keeps, into Out (whose room is reused).
void FilterInto(std::string_view s, std::string& Out) {
    Out.resize(s.size());
    std::size_t n = 0;
    for (const char c : s) {
        Out[n] = c;
        n += Kept[static_cast<unsigned char>(c)];
    }
    Out.resize(n);
}

std::string Filter(std::string_view s) {
    std::string out;
    FilterInto(s, out);
    return out;
}

// "1 line", "2 lines".
std::string CountText(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A value changed on reading, or a record of several lines, as the panes list it.
std::string RepairText(const TDataFileRepair& r) {
    std::string text = "Line " + std::to_string(r.Line);
    if (!r.Sample.empty()) text += ", analysis " + r.Sample;
    if (r.LastLine > r.Line)
        return text + ": a quoted cell runs over lines " + std::to_string(r.Line) + "\u2013" + std::to_string(r.LastLine);
    if (r.Unreadable) return text + ": a character that the file's encoding cannot give was read as \uFFFD";
    return text + ", column " + std::string(Trim(r.Column)) + ": \"" + r.Text + "\" read as " + FloatToStr(r.Value);
}

std::string UpperTrim(std::string_view s) {
    std::string out(Trim(s));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The fields as the reader keeps them: every field but the text's last
// trimmed and then filtered, the last (when LastIn) as it stands. Raw, when
// given, receives each as it stood (trimmed but for the last), so a reader
// can tell what the filter removed.
void KeepFields(std::span<const std::string_view> Cut, bool LastIn, std::vector<std::string>& Fields,
                std::vector<std::string>* Raw) {
    // The strings of the line before are overwritten, not made anew.
    const std::size_t n = Cut.size();
    Fields.resize(n);
    if (Raw) Raw->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view f = Cut[i];
        if (LastIn && i + 1 == n) {
            Fields[i].assign(f);
            if (Raw) (*Raw)[i].assign(f);
        } else {
            const std::string_view t = Trim(f);
            FilterInto(t, Fields[i]);
            if (Raw) (*Raw)[i].assign(t);
        }
    }
}

// What the results pane lists of the refused lines (and changed values): all
// of them, or the first DataFileListedLines of each when there were more.
std::string PaneLists(bool Capped) {
    return Capped ? "lists the first " + std::to_string(DataFileListedLines) : std::string("lists them");
}

// Lines named one by one in the debug pane: the first DataFileListedLines,
// the rest counted.
struct TListBudget {
    std::size_t shown = 0;
    std::size_t hidden = 0;
    bool Take() {
        if (shown < DataFileListedLines) {
            ++shown;
            return true;
        }
        ++hidden;
        return false;
    }
};

// The text without the blanks of any kind at either end: the ASCII blanks
// and control characters, and the Unicode blanks that a line of nothing but
// blanks may hold (a no-break space, U+200B, U+3000, a byte-order mark).
std::string_view TrimBlanks(std::string_view s) {
    const auto ascii = [](char ch) { return static_cast<unsigned char>(ch) <= ' ' || ch == 0x7F; };
    std::size_t b = 0, e = s.size();
    while (b < e) {
        if (ascii(s[b])) {
            ++b;
        } else if (const std::size_t n = UnicodeBlankLength(s.substr(0, e), b); n > 0) {
            b += n;
        } else {
            break;
        }
    }
    while (e > b) {
        if (ascii(s[e - 1])) {
            --e;
            continue;
        }
        std::size_t n = 0;
        for (std::size_t k = 2; k <= 3 && n == 0; ++k)
            if (e >= b + k && UnicodeBlankLength(s.substr(0, e), e - k) == k) n = k;
        if (n == 0) break;
        e -= n;
    }
    return s.substr(b, e - b);
}

// ---- the names of the header --------------------------------------------------------

struct TNameGroup {
    int entry;
    std::array<std::string_view, 4> names;
};

constexpr std::array<TNameGroup, 14> NamedColumns{{
    {dcName, {"NAME", "NUMBER", "SAMPLE", "ANALYSIS"}},
    {dcFinalFeO, {"FEO_FIN", "FEO_ROCK", "FEO_FINAL"}},
    {dcHostFo, {"FO_H", "FO_HOST"}},
    {dcTemperature, {"T C", "T_C"}},
    {dcPressure, {"P KBAR", "P_KBAR", "PRESSURE"}},
    {dcLgfO2, {"LGFO2"}},
    {dcLastFrac, {"LASTFRAC", "LAST_FRAC"}},
    {dcLastFo, {"LASTFO", "LAST_FO"}},
    {dcLastTemp, {"LASTTEMP", "LAST_TEMP"}},
    {dcLastCpx, {"LASTCPX", "LAST_CPX"}},
    {dcLastPig, {"LASTPIG", "LAST_PIG"}},
    {dcLastAn, {"LASTAN", "LAST_AN"}},
    {dcLastOpx, {"LASTOPX", "LAST_OPX"}},
    {dcLastMgO, {"LASTMGO", "LAST_MGO"}},
}};

// T equals the name or the name followed by "_MELT" (both upper-cased and trimmed).
bool MatchesWithSuffix(const std::string& T, std::string_view name) {
    const std::string_view n = Trim(name);
    if (T.size() != n.size() && T.size() != n.size() + 5) return false;
    for (std::size_t i = 0; i < n.size(); ++i) {
        const char c = n[i] >= 'a' && n[i] <= 'z' ? static_cast<char>(n[i] - 'a' + 'A') : n[i];
        if (T[i] != c) return false;
    }
    return T.size() == n.size() || T.compare(n.size(), 5, "_MELT") == 0;
}

bool IsOneOf(const std::string& T, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (T == n) return true;
    return false;
}

void SelectVolatileNo(int v) { SelectVolatile(Volatile_Symbols[v], true); }

}  // namespace

TYesNoQuestion InstallDataFileQuestion(TYesNoQuestion Ask) {
    TYesNoQuestion previous = std::move(QuestionSlot());
    QuestionSlot() = std::move(Ask);
    return previous;
}

void DetectDelimiter(std::string_view Text) {
    Options.Delimiter = '\0';
    const char csv = Options.CSV_Delimiter;
    const bool csvCandidate = csv != '\0' && static_cast<unsigned char>(csv) < 0x80;
    for (char c : Trim(Text)) {
        if (c == '\t' || c == ' ' || c == '|' || (csvCandidate && c == csv)) {
            Options.Delimiter = c;
            return;
        }
    }
}

bool SplitDataLine(std::string_view Line, char Delimiter, std::vector<std::string>& Fields) {
    TRecordCut cut;
    CutRecord(Line, Delimiter, TQuoteReading::Plain, cut);
    KeepFields(cut.Fields, true, Fields, nullptr);
    return true;
}

std::string CleanDataField(std::string_view Field) { return Filter(Trim(Field)); }

namespace {

// Why a header's quotes cannot be read, or empty when they can. A header of
// several lines (LastLine above 1: a quote in it did not close on its first
// line) says so, and where the quote that fails stands.
std::string HeaderQuoteProblem(const TRecordCut& Cut, int LastLine) {
    if (Cut.Status == TRecordCut::TStatus::Clean) return {};
    std::string text;
    if (LastLine > 1) {
        const std::string last = std::to_string(LastLine);
        if (Cut.Status == TRecordCut::TStatus::TextAfterQuote) {
            text += "a quote in it closes only on line ";
            text += last;
            text += ", so ";
        }
        text += "the header is read as lines 1\u2013";
        text += last;
        text += ", and ";
        text += Cut.Problem();
        text += Cut.Status == TRecordCut::TStatus::TextAfterQuote ? " on line " : " by line ";
        text += last;
    } else {
        text += Cut.Problem();
    }
    return text;
}

std::string HeaderQuoteRefusal(const std::string& Problem) {
    return " has a header whose quotes cannot be read: " + Problem + ".";
}

// The names of a header cut at Delimiter, read as CSV reads them, each read
// alike: without the blanks of any kind at its ends, with only the characters
// a field keeps. Problem receives why the header's quotes cannot be read
// (empty when they can; LastLine as for HeaderQuoteProblem). Written, when
// given, receives each name as it stands, without the blanks at its ends.
std::vector<std::string> HeaderNames(std::string_view Header, char Delimiter, std::string& Problem,
                                     int LastLine = 1, std::vector<std::string>* Written = nullptr) {
    TRecordCut cut;
    CutRecord(Header, Delimiter, TQuoteReading::Csv, cut);
    Problem = HeaderQuoteProblem(cut, LastLine);
    std::vector<std::string> names;
    names.reserve(cut.Fields.size());
    for (std::string_view n : cut.Fields) names.push_back(Filter(TrimBlanks(n)));
    if (Written) {
        Written->clear();
        for (std::string_view n : cut.Fields) Written->emplace_back(TrimBlanks(n));
    }
    return names;
}

}  // namespace

bool ParseDataFileHeader(std::string_view Header, int& FieldCount, std::string& ErrorText, int& SColumn,
                         int& SO2Column, int& SO3Column, TDataFileHeaderNotes* Notes) {
    ErrorText.clear();
    if (Notes) *Notes = {};
    SColumn = 0;
    SO2Column = 0;
    SO3Column = 0;
    DetectHeaderDelimiter(Header);
    if (Utf8Length(Header) < 20 || Options.Delimiter == '\0') {
        ErrorText = " does not contain a valid separator. Contact Kelvatun manual for details.";
        return false;
    }

    ClearDataFileColumns();
    Selected_Volatiles.clear();
    Selected_Traces.clear();
    int oxideCount = 0;

    // Every name is read alike, the last as the others.
    std::string quoteProblem;
    std::vector<std::string> written;
    const std::vector<std::string> fields =
        HeaderNames(Header, Options.Delimiter, quoteProblem, 1, Notes ? &written : nullptr);
    if (!quoteProblem.empty()) {
        ErrorText = HeaderQuoteRefusal(quoteProblem);
        return false;
    }
    FieldCount = static_cast<int>(fields.size());

    // The last total-iron column; whether it replaces FeO and Fe2O3 is
    // decided once the whole header is read, so that the order of the
    // columns does not change the melt.
    int totalIron = 0;
    for (int p = 1; p <= FieldCount; ++p) {
        const std::string T = UpperTrim(fields[static_cast<std::size_t>(p - 1)]);
        bool recognised = false;

        // Oxides.
        bool oxide = false;
        for (int k = 0; k <= 11 && !oxide; ++k) {
            if (MatchesWithSuffix(T, Oxide_Names[k + 1])) {
                DataFile_Columns[k] = p;
                ++oxideCount;
                oxide = true;
            }
        }
        recognised = oxide;

        // Total iron matches nothing else.
        if (T == "FEO*" || T == "FEOT") {
            totalIron = p;
            continue;
        }
        // Sulfur oxides other than SO3 take no volatile column of their own.
        const bool sulfurOxide = IsOneOf(T, {"SO2", "SO2_PPM"});

        // Volatiles.
        if (!recognised) {
            for (int v = 1; v <= VolatilesNo && !recognised; ++v) {
                if (MatchesWithSuffix(T, DataFile_VolatileNames[v]) ||
                    MatchesWithSuffix(T, DataFile_VolatileLabels[v])) {
                    if (IsOneOf(T, {"S", "S_PPM", "S_MELT", "S_PPM_MELT"})) SColumn = p;
                    DataFile_Columns[DataColumnOfVolatile(v)] = p;
                    SelectVolatileNo(v);
                    recognised = true;
                }
            }
        }

        // Sulfur: the last S column wins, else the last SO2 column, else the
        // last SO3 column; any of them selects both sulfur species.
        if (!oxide) {
            if (IsOneOf(T, {"SO2", "SO2_PPM"})) {
                SO2Column = p;
                if (SColumn == 0) {
                    DataFile_Columns[DataColumnOfVolatile(vSminus)] = p;
                    SelectVolatileNo(vSminus);
                }
            }
            if (IsOneOf(T, {"SO3", "SO3_PPM", "SO3_MELT", "SO3_PPM_MELT"})) {
                SO3Column = p;
                if (SColumn == 0 && SO2Column == 0) {
                    DataFile_Columns[DataColumnOfVolatile(vSminus)] = p;
                    SelectVolatileNo(vSminus);
                }
            }
            if ((SO2Column != 0 || SColumn != 0) && SO3Column == 0) SelectVolatileNo(vSplus);
        }

        // Trace elements.
        if (!recognised) {
            for (int t = 1; t <= TracesNo && !recognised; ++t) {
                if (MatchesWithSuffix(T, Trace_Symbols[t]) || MatchesWithSuffix(T, Trace_Labels[t])) {
                    DataFile_Columns[DataColumnOfTrace(t)] = p;
                    SelectTraceElement(Trace_Symbols[t], true);
                    recognised = true;
                }
            }
        }

        // Named columns.
        if (!recognised) {
            for (const TNameGroup& group : NamedColumns)
                for (std::string_view n : group.names)
                    if (!n.empty() && T == n) {
                        DataFile_Columns[group.entry] = p;
                        recognised = true;
                    }
        }
        if (!recognised && !sulfurOxide && Notes) {
            if (!T.empty()) Notes->Unrecognised.push_back(fields[static_cast<std::size_t>(p - 1)]);
            Notes->NotRead.push_back(p);
        }
    }
    if (Notes) {
        // A column without a name is worth a word only before a named one:
        // those after the last name are the header's trailing delimiters.
        int lastNamed = FieldCount;
        while (lastNamed > 0 && written[static_cast<std::size_t>(lastNamed - 1)].empty()) --lastNamed;
        while (!Notes->NotRead.empty() && Notes->NotRead.back() > lastNamed) Notes->NotRead.pop_back();
        Notes->Names = std::move(written);
    }

    // A total-iron column counts as FeO when there is no FeO column.
    const int feoColumn = DataFile_Columns[DataColumnOfOxide(oFeO)];
    if (totalIron > 0 && feoColumn == 0) ++oxideCount;
    if (oxideCount < 3) {
        ErrorText =
            " does not contain major elements required for performing calculations. Contact Kelvatun manual "
            "for details.";
        return false;
    }
    if (DataFile_Columns[dcName] == -1) {
        ErrorText =
            " does not contain a column with analysis identifiers (either NAME or NUMBER or SAMPLE or "
            "ANALYSIS). Contact Kelvatun manual for details.";
        return false;
    }
    // Total iron: read alone when there is no FeO column, else as the user
    // answers; either way the Fe2O3 column is then ignored, wherever it stands.
    if (totalIron > 0 && (feoColumn == 0 || AskFeOStar())) {
        const int fe2o3Column = DataFile_Columns[DataColumnOfOxide(oFe2O3)];
        if (Notes) {
            Notes->TotalIron = fields[static_cast<std::size_t>(totalIron - 1)];
            if (fe2o3Column > 0) Notes->IgnoredFe2O3 = fields[static_cast<std::size_t>(fe2o3Column - 1)];
        }
        DataFile_Columns[DataColumnOfOxide(oFeO)] = totalIron;
        DataFile_Columns[DataColumnOfOxide(oFe2O3)] = 0;
    }
    return true;
}

// ---- the samples ----------------------------------------------------------------------

namespace {

// Reads the fields of one sample line into numbers, noting every field that
// did not read whole or lay outside its bounds.
class TLineReader {
public:
    TLineReader(const std::vector<std::string>& header, std::vector<TDataFileRepair>* repairs)
        : header_(header), repairs_(repairs) {
        separator_ = Options.DecimalSeparator != '\0' ? Options.DecimalSeparator : SystemDecimalSeparator;
    }

    // Takes the line's fields; Fields and Raw receive the vectors of the line
    // before, so that their room serves the next line.
    void Start(int lineNo, std::vector<std::string>& fields, std::vector<std::string>& raw) {
        lineNo_ = lineNo;
        fields_.swap(fields);
        raw_.swap(raw);
        pending_.clear();
        misread_ = 0;
    }

    const std::string& Field(int column) const { return fields_.at(static_cast<std::size_t>(column - 1)); }
    // The field as it stands in the line, blanks trimmed.
    const std::string& Raw(int column) const { return raw_.at(static_cast<std::size_t>(column - 1)); }

    // The number in the field at the 1-based column, within min..max. An
    // empty field and a mark of a value not determined read as min; a text
    // that does not read whole as its longest leading part that does, or as
    // min. A number written with the other decimal mark is noted (Misread).
    double Number(int column, double min, double max) {
        const std::string& text = Field(column);
        const std::string_view original = Trim(raw_.at(static_cast<std::size_t>(column - 1)));
        if (original.empty()) return ReadEditNumber(text, separator_, false, min, max).value;
        const bool mark = NotDeterminedMark(original);
        const TEditNumber r = mark ? TEditNumber{min, "good", true} : ReadEditNumber(text, separator_, false, min, max);
        const bool filtered = original != Trim(text);
        if (mark || r.repaired || r.status != "good" || filtered) {
            double other = 0.0;
            if (!mark && misread_ == 0 && TryStrToFloat(original, other, separator_ == '.' ? ',' : '.') &&
                !TryStrToFloat(original, other, separator_))
                misread_ = column;
            TDataFileRepair rep;
            rep.Line = lineNo_;
            rep.Column = column <= static_cast<int>(header_.size()) ? header_[static_cast<std::size_t>(column - 1)]
                                                                     : std::string();
            rep.Text.assign(original);
            rep.Value = r.value;
            pending_.push_back(std::move(rep));
        }
        return r.value;
    }

    // The first column whose number is written with the decimal mark other
    // than the one set (0: none).
    int Misread() const { return misread_; }
    // Forgets the noted repairs of a line that is refused for such a number.
    void Discard() { pending_.clear(); }

    // Notes that the line's record ran over the lines up to Last (a quoted
    // cell of several lines).
    void NoteLines(int Last) {
        TDataFileRepair rep;
        rep.Line = lineNo_;
        rep.LastLine = Last;
        pending_.push_back(std::move(rep));
    }

    // Notes that the line held a character its file could not give (U+FFFD).
    void NoteUnreadable() {
        TDataFileRepair rep;
        rep.Line = lineNo_;
        rep.Unreadable = true;
        pending_.push_back(std::move(rep));
    }

    // Names the noted repairs after the sample and reports them in the debug
    // pane, as far as Budget goes; a sample that is kept passes them on to
    // the list of repairs.
    void Report(const std::string& sample, bool kept, TListBudget& Budget) {
        for (TDataFileRepair& rep : pending_) {
            rep.Sample = sample;
            if (Budget.Take()) WindowLink().AddLineToDebugOutput(RepairText(rep));
            if (kept && repairs_) repairs_->push_back(std::move(rep));
        }
        pending_.clear();
    }

private:
    const std::vector<std::string>& header_;
    std::vector<TDataFileRepair>* repairs_;
    char separator_;
    int lineNo_ = 0;
    int misread_ = 0;
    std::vector<std::string> fields_;
    std::vector<std::string> raw_;
    std::vector<TDataFileRepair> pending_;
};

// What a load changes besides the on-screen sample and the stop conditions
// (those change only once a file has been read): taken before the load and put
// back when it fails, so that a load is all or nothing.
struct TLoadedState {
    TSetOfAssemblages samples;
    TDataFileColumns columns{};
    std::vector<int> volatiles;
    std::vector<int> traces;
    char delimiter = '\0';
    bool stopParamsFromFile = false;
    bool pressureFromFile = false;
};

// Moves the loaded samples out (no copy: the list may be large).
void TakeLoadedState(TLoadedState& state) {
    state.samples = std::move(DataFile_Assemblages);
    DataFile_Assemblages.clear();
    state.columns = DataFile_Columns;
    state.volatiles = Selected_Volatiles;
    state.traces = Selected_Traces;
    state.delimiter = Options.Delimiter;
    state.stopParamsFromFile = Options.StopParamsFromFile;
    state.pressureFromFile = Options.PressureFromFile;
}

// Allocates nothing, so it works when memory has run out.
void RestoreLoadedState(TLoadedState& state) noexcept {
    DataFile_Assemblages.swap(state.samples);
    DataFile_Columns = state.columns;
    Selected_Volatiles.swap(state.volatiles);
    Selected_Traces.swap(state.traces);
    Options.Delimiter = state.delimiter;
    Options.StopParamsFromFile = state.stopParamsFromFile;
    Options.PressureFromFile = state.pressureFromFile;
}

// What stays loaded after a load that changed nothing: empty when nothing was.
std::string KeptText(std::size_t loadedBefore) {
    if (loadedBefore == 0) return {};
    if (loadedBefore == 1) return " The analysis loaded before stays loaded.";
    return " The " + std::to_string(loadedBefore) + " analyses loaded before stay loaded.";
}

// The closing words of a load that changed nothing.
std::string NothingLoadedText(std::size_t loadedBefore) { return "Nothing was loaded." + KeptText(loadedBefore); }

void FailureReport(const std::string& FileName, const std::string& Text) {
    WindowLink().ShowLineMessage(FileName + Text);
    WindowLink().AddLineToDebugOutput(FileName + " was not loaded successfuly");
}

// Names joined by commas, at most the first 30, then how many more; Quoted
// tells whether any of them stands in single quotes.
std::string NameList(const std::vector<std::string>& names, bool& Quoted) {
    constexpr std::size_t Shown = 30;
    std::string text;
    Quoted = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Quoted = Quoted || names[i].starts_with('\'');
        if (i >= Shown) continue;
        if (i > 0) text += ", ";
        text += names[i];
    }
    if (names.size() > Shown) text += " and " + std::to_string(names.size() - Shown) + " more";
    return text;
}

const char* const SingleQuotesText =
    "Names in single quotes are not read: save the file without them, or with double quotes.";

// The header's fields that name no quantity, for the box of a refused header.
std::string UnrecognisedText(const std::vector<std::string>& fields) {
    if (fields.empty()) return {};
    bool quoted = false;
    std::string text = "\r\rHeader fields not recognised: " + NameList(fields, quoted) + ".";
    if (quoted) text += std::string("\r") + SingleQuotesText;
    return text;
}

// The results pane's line about the columns of a loaded file that are not
// read, their names naming no quantity (an empty name before the last name
// counted by its position); empty when there are none.
std::string ColumnsNotReadText(const std::string& FileName, const TDataFileHeaderNotes& Notes) {
    constexpr std::size_t MaxShownName = 80;  // bytes
    if (Notes.NotRead.empty()) return {};
    std::vector<std::string> names;
    names.reserve(Notes.NotRead.size());
    for (const int p : Notes.NotRead) {
        const std::string& name = Notes.Names[static_cast<std::size_t>(p - 1)];
        if (name.empty()) {
            names.push_back("an empty field (column " + std::to_string(p) + ")");
        } else if (name.size() <= MaxShownName) {
            names.push_back(name);
        } else {
            // A name that a runaway quote made long, cut where a character begins.
            std::size_t cut = MaxShownName;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
            names.push_back(name.substr(0, cut) + "\u2026");
        }
    }
    bool quoted = false;
    std::string text = "Data file " + FileName + ": ";
    text += names.size() == 1 ? "header field not recognised, its column not read: "
                              : "header fields not recognised, their columns not read: ";
    text += NameList(names, quoted);
    text += ".";
    if (quoted) text += std::string(" ") + SingleQuotesText;
    return text;
}

struct TStopColumn {
    int entry;
    double TStopConditions::*value;
    bool TStopConditions::*stop;
    double max;
};

constexpr std::array<TStopColumn, 8> StopColumns{{
    {dcLastFrac, &TStopConditions::LastFrac, &TStopConditions::StopFrac, 100},
    {dcLastFo, &TStopConditions::LastFo, &TStopConditions::StopFo, 100},
    {dcLastTemp, &TStopConditions::LastTemp, &TStopConditions::StopTemp, 3000},
    {dcLastCpx, &TStopConditions::LastCpx, &TStopConditions::StopCpx, 100},
    {dcLastPig, &TStopConditions::LastPig, &TStopConditions::StopPig, 100},
    {dcLastAn, &TStopConditions::LastAn, &TStopConditions::StopAn, 100},
    {dcLastOpx, &TStopConditions::LastOpx, &TStopConditions::StopOpx, 100},
    {dcLastMgO, &TStopConditions::LastMgO, &TStopConditions::StopMgO, 100},
}};

// The columns of the values no analysis lacks: SiO2, MgO, CaO, and FeO unless
// a Fe2O3 column may give the iron.
std::array<int, 4> RequiredColumns() {
    const auto column = [](int oxide) { return DataFile_Columns[DataColumnOfOxide(oxide)]; };
    return {column(oSiO2), column(oMgO), column(oCaO), column(oFe2O3) > 0 ? 0 : column(oFeO)};
}

// Reads the samples into Samples and, when there is at least one, the
// on-screen sample into OnScreen. False, with what the box says after the
// file name in Failure, when the file cannot be used.
// Refusals receives the first DataFileListedLines refused lines, RefusedCount
// counts them all. Which lines are read, and how, the record reader decides
// (files/csv_record.h); this turns their fields into samples.
bool ReadSamples(TTextFileReader& reader, std::size_t loadedBefore, std::vector<TDataFileRepair>* Repairs,
                 std::vector<TDataFileRefusal>& Refusals, std::size_t& RefusedCount, TSetOfAssemblages& Samples,
                 TAssemblage& OnScreen, std::string& Failure, TDataFileHeaderNotes& Notes) {
    TRecordReader records(reader);
    std::string header;
    int headerLast = 0;
    records.ReadHeader(header, &headerLast);  // an empty file gives an empty header

    int fieldCount = 0;
    std::string errorText;
    int sColumn = 0, so2Column = 0, so3Column = 0;
    if (!ParseDataFileHeader(header, fieldCount, errorText, sColumn, so2Column, so3Column, &Notes)) {
        // A header that a quote runs over several lines: where it ends.
        std::string lines;
        if (headerLast > 1) {
            // Without a delimiter, its first name's quote closed on the last
            // line (the blank that joins the lines would be the delimiter).
            std::string problem;
            if (Options.Delimiter != '\0') HeaderNames(header, Options.Delimiter, problem, headerLast);
            if (!problem.empty()) {
                errorText = HeaderQuoteRefusal(problem);
            } else {
                const std::string last = std::to_string(headerLast);
                lines = "\r\rThe header is read as lines 1\u2013" + last + ", as a quote in it closes only on line " +
                        last + ".";
            }
        }
        Failure = errorText + UnrecognisedText(Notes.Unrecognised) + lines + "\r\r" + NothingLoadedText(loadedBefore);
        return false;
    }
    std::string quoteProblem;
    const std::vector<std::string> headerFields = HeaderNames(header, Options.Delimiter, quoteProblem);
    // The columns read as numbers.
    std::vector<int> numberColumns;
    std::vector<bool> isNumber(static_cast<std::size_t>(fieldCount) + 1, false);
    for (int e = 0; e <= 76; ++e)
        if (e != dcName && DataFile_Columns[e] > 0) isNumber[static_cast<std::size_t>(DataFile_Columns[e])] = true;
    for (int c : {sColumn, so2Column, so3Column})
        if (c > 0) isNumber[static_cast<std::size_t>(c)] = true;
    for (int c = 1; c <= fieldCount; ++c)
        if (isNumber[static_cast<std::size_t>(c)]) numberColumns.push_back(c);

    // Sulfur of an SO2 or SO3 column, counted as S.
    const double so2Factor = Volatile_AtWt[vSminus] /
                             (Volatile_AtWt[vSplus] + Volatile_AtWt[vO] * FluidVolatile_Oxygen[vSplus]);
    const double so3Factor =
        Volatile_AtWt[vSminus] / (Volatile_AtWt[vSplus] + Volatile_AtWt[vO] * Volatile_Oxygen[vSplus]);

    const char separator = Options.DecimalSeparator != '\0' ? Options.DecimalSeparator : SystemDecimalSeparator;
    TLineReader values(headerFields, Repairs);
    records.SetFormat(Options.Delimiter, separator, headerFields);
    const std::array<int, 4> required = RequiredColumns();
    records.SetColumns(numberColumns, required, DataFile_Columns[dcName]);
    TDataRecord record;
    std::vector<std::string> fields, raw;
    int lineNo = 1;
    int dataLines = 0;      // records that were not blank
    int missingMajors = 0;  // lines refused for want of SiO2, MgO, CaO or iron
    // The line of each sample, for the reader's verdict on the lines with
    // fields beyond the header's once every line is read.
    std::vector<int> sampleLines;
    // The debug pane's lines about refused lines and changed values.
    TListBudget refusalLines, repairLines;
    const auto debugRefusal = [&](const auto& text) {
        if (refusalLines.Take()) WindowLink().AddLineToDebugOutput(text());
    };
    const auto refuse = [&](const std::string& sample, const std::string& reason) {
        ++RefusedCount;
        if (Refusals.size() < DataFileListedLines) Refusals.push_back({lineNo, sample, reason, record.Last});
    };
    // The sample's name, when the record reaches its column.
    const auto nameIn = [](const TDataRecord& r) {
        const int c = DataFile_Columns[dcName];
        return c > 0 && c <= static_cast<int>(r.Fields.size()) ? Filter(Trim(r.Fields[static_cast<std::size_t>(c - 1)]))
                                                                : std::string();
    };
    while (records.Next(record)) {
        lineNo = record.First;
        const std::string number = std::to_string(lineNo);
        ++dataLines;
        if (!record.Read) {
            debugRefusal([&] {
                switch (record.Refusal) {
                    case TDataRecord::TRefusal::TooShort: return "Line " + number + " is too short: skipped";
                    case TDataRecord::TRefusal::Count:
                        return "Line " + number + " does not have the expected number of columns: skipped";
                    case TDataRecord::TRefusal::TypedIn: return "Line " + number + " may hold a field typed in: skipped";
                    default: return "Line " + number + " reads two ways: skipped";
                }
            });
            refuse(record.Refusal == TDataRecord::TRefusal::TooShort ? std::string() : nameIn(record), record.Reason);
            continue;
        }
        // Only the header's columns are read.
        const std::size_t kept = std::min(record.Fields.size(), static_cast<std::size_t>(fieldCount));
        KeepFields(std::span<const std::string_view>(record.Fields).first(kept), kept == record.Fields.size(), fields,
                   &raw);
        values.Start(lineNo, fields, raw);
        if (record.Last > record.First) values.NoteLines(record.Last);
        // Only a UTF-16 or UTF-32 file can hold a unit that is no character.
        if (reader.Replacements() > 0 && record.Text.find("\uFFFD") != std::string::npos) values.NoteUnreadable();
        const auto column = [](int entry) { return DataFile_Columns[entry]; };

        // The melt.
        TAnalysis melt = NewAnalysis("", "");
        for (int k = 1; k <= ElementsNo; ++k)
            if (column(DataColumnOfOxide(k)) > 0) melt.Val[k] = values.Number(column(DataColumnOfOxide(k)), 0, 100);
        for (int v = 1; v <= VolatilesNo; ++v) {
            const int c = column(DataColumnOfVolatile(v));
            if (c <= 0) continue;
            if (v == vSminus) {
                double s = 0.0;
                if (sColumn > 0) s += values.Number(sColumn, 0, 100000);
                if (so2Column > 0) s += values.Number(so2Column, 0, 100000) * so2Factor;
                if (so3Column > 0) s += values.Number(so3Column, 0, 100000) * so3Factor;
                melt.Volatiles[v].value = s;
            } else if (v == vSplus) {
                melt.Volatiles[v].value = 0.0;
            } else {
                melt.Volatiles[v].value = values.Number(c, 0, v == vH ? 100 : 100000);
            }
        }
        for (int t = 1; t <= TracesNo; ++t)
            if (column(DataColumnOfTrace(t)) > 0)
                melt.Trace_elements[t].value = values.Number(column(DataColumnOfTrace(t)), 0, 1000000);

        // The sample.
        Samples.push_back(TAssemblage{});
        CopyAssemblage(Samples.back(), EmptyAssemblage);
        TAssemblage& sample = Samples.back();
        sample.Name = values.Field(column(dcName));
        melt.Name = sample.Name;
        SetPhaseAnalysis(sample, melt, "Melt");
        sample.current_analysis = static_cast<int>(Samples.size());

        for (const TStopColumn& stop : StopColumns) {
            if (column(stop.entry) <= 0) continue;
            const double x = values.Number(column(stop.entry), 0, stop.max);
            if (x > 0) {
                sample.Stop_conditions.*stop.value = x;
                sample.Stop_conditions.*stop.stop = true;
                Options.StopParamsFromFile = true;
            }
        }
        if (column(dcTemperature) > 0) sample.Parameters.temperature = values.Number(column(dcTemperature), 0, 3500);
        if (column(dcPressure) > 0) {
            double p = values.Number(column(dcPressure), 0, 100);
            if (p == 0) p = 0.001;
            sample.Parameters.pressure.value = p;
            Options.PressureFromFile = true;
        }
        if (column(dcLgfO2) > 0) sample.Parameters.LgfO2 = values.Number(column(dcLgfO2), -100, 10);
        if (column(dcFinalFeO) > 0) sample.MI_param.Final_Fe = values.Number(column(dcFinalFeO), 0, 100);
        if (column(dcHostFo) > 0) sample.MI_param.Host_comp = values.Number(column(dcHostFo), 0, 100);

        // A number written with the other decimal mark would be cut short.
        if (const int c = values.Misread(); c > 0) {
            values.Discard();
            debugRefusal([&] { return "Line " + number + " has a number with the other decimal mark: skipped"; });
            refuse(sample.Name, "its " + headerFields[static_cast<std::size_t>(c - 1)] + " value \"" +
                                    values.Raw(c) + "\" is written with a decimal " +
                                    (separator == ',' ? "point" : "comma") +
                                    ", and the decimal separator set in the options is a " +
                                    (separator == ',' ? "comma" : "point"));
            Samples.pop_back();
            continue;
        }
        const bool majors = melt.Val[oSiO2] > 0 && melt.Val[oMgO] > 0 && melt.Val[oCaO] > 0 &&
                            melt.Val[oFeO] + melt.Val[oFe2O3] > 0;
        values.Report(sample.Name, majors, repairLines);
        if (!majors) {
            debugRefusal([&] {
                return "Analysis from line " + number +
                       " cannot be loaded (values for Si, Fe, Mg or Ca are missing): Analysis " + sample.Name +
                       " is skipped";
            });
            refuse(sample.Name, "values for Si, Fe, Mg or Ca are missing");
            Samples.pop_back();
            ++missingMajors;
            continue;
        }
        records.Loaded(record);
        sampleLines.push_back(lineNo);
    }

    // Lines that the reader refuses once every line is read (see its rule).
    const std::vector<TWideRefusal> late = records.WideRefusals();
    if (!late.empty()) {
        std::vector<bool> drop(Samples.size(), false);
        std::vector<TDataFileRefusal> added;
        std::vector<int> droppedLines;
        for (const TWideRefusal& r : late) {
            const auto at = std::lower_bound(sampleLines.begin(), sampleLines.end(), r.First);
            const auto index = static_cast<std::size_t>(at - sampleLines.begin());
            drop[index] = true;
            droppedLines.push_back(r.First);
            debugRefusal([&] {
                return "Line " + std::to_string(r.First) +
                       (r.TypedIn ? " may hold a field typed in: skipped" : " has more fields than the header: skipped");
            });
            ++RefusedCount;
            if (added.size() < DataFileListedLines) added.push_back({r.First, Samples[index].Name, r.Reason, r.Last});
        }
        std::vector<TDataFileRefusal> merged;
        merged.reserve(std::min(Refusals.size() + added.size(), DataFileListedLines));
        std::merge(std::make_move_iterator(Refusals.begin()), std::make_move_iterator(Refusals.end()),
                   std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
                   std::back_inserter(merged),
                   [](const TDataFileRefusal& x, const TDataFileRefusal& y) { return x.Line < y.Line; });
        if (merged.size() > DataFileListedLines) merged.resize(DataFileListedLines);
        Refusals.swap(merged);
        // The values changed on the refused lines are moot.
        if (Repairs) {
            std::size_t next = 0;  // the first refused line not yet passed
            std::erase_if(*Repairs, [&](const TDataFileRepair& r) {
                while (next < droppedLines.size() && droppedLines[next] < r.Line) ++next;
                return next < droppedLines.size() && droppedLines[next] == r.Line;
            });
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < Samples.size(); ++i) {
            if (drop[i]) continue;
            if (kept != i) Samples[kept] = std::move(Samples[i]);
            Samples[kept].current_analysis = static_cast<int>(kept) + 1;
            ++kept;
        }
        Samples.erase(Samples.begin() + static_cast<std::ptrdiff_t>(kept), Samples.end());
    }
    // What the debug pane did not name.
    if (refusalLines.hidden > 0)
        WindowLink().AddLineToDebugOutput("… and " + CountText(refusalLines.hidden, "more line", "more lines") +
                                          " refused");
    if (repairLines.hidden > 0)
        WindowLink().AddLineToDebugOutput("… and " + CountText(repairLines.hidden, "more value", "more values") +
                                          " changed on reading");

    if (Samples.empty()) {
        const std::string refused = CountText(RefusedCount, "line was", "lines were") + " refused; the results pane " +
                                    PaneLists(RefusedCount > DataFileListedLines) + ".";
        if (dataLines == 0) {
            Failure = " has no analyses: it holds no line after its header.\r\r" + NothingLoadedText(loadedBefore);
        } else if (missingMajors > 0) {
            Failure = " does not contain any valid analyses.\r\r   Nothing was loadaed.\r\r" + refused +
                      KeptText(loadedBefore);
        } else {
            Failure = ": no line could be read.\r\r" + refused + "\r\r" + NothingLoadedText(loadedBefore);
        }
        return false;
    }
    TAssemblage& first = Samples.front();
    if (!Options.PressureFromFile) first.Parameters.pressure = Default_Assemblage.Parameters.pressure;
    CopyAssemblage(OnScreen, first);
    return true;
}

// A load that changed nothing changed no value either; the memory goes too.
void ForgetRepairs(std::vector<TDataFileRepair>* Repairs) noexcept {
    if (Repairs) std::vector<TDataFileRepair>().swap(*Repairs);
}

}  // namespace

bool ReadDataFile(const std::string& FileName, std::vector<TDataFileRepair>* Repairs,
                  std::vector<TDataFileRefusal>* Refusals, std::size_t* RefusedCount) {
    // The file is read into a list of its own; the loaded samples and the
    // settings that go with them are replaced only once it has been read.
    TLoadedState before;
    TakeLoadedState(before);
    const std::size_t loadedBefore = before.samples.size();
    Options.StopParamsFromFile = false;
    Options.PressureFromFile = false;
    if (Refusals) Refusals->clear();
    if (RefusedCount) *RefusedCount = 0;
    std::string failure;
    try {
        std::vector<TDataFileRefusal> refusals;
        std::size_t refusedCount = 0;
        TSetOfAssemblages samples;
        TAssemblage onScreen;
        TDataFileHeaderNotes notes;
        bool read;
        {
            TTextFileReader reader(FileName);
            read = ReadSamples(reader, loadedBefore, Repairs, refusals, refusedCount, samples, onScreen, failure,
                               notes);
        }
        if (RefusedCount) *RefusedCount = refusedCount;
        if (read) {
            if (!notes.IgnoredFe2O3.empty())
                WindowLink().AddLineToOutput("Data file " + FileName + ": column " + notes.IgnoredFe2O3 +
                                             " is ignored, as FeO is read from the total-iron column " +
                                             notes.TotalIron + ".");
            if (const std::string text = ColumnsNotReadText(FileName, notes); !text.empty())
                WindowLink().AddLineToOutput(text);
            WindowLink().AddLineToDebugOutput(FileName + " loaded successfuly");
            // Nothing below can fail.
            DataFile_Assemblages.swap(samples);
            std::swap(Default_Assemblage, onScreen);
            if (Options.StopParamsFromFile) Frac_Param.stop_conditions = Default_Assemblage.Stop_conditions;
            if (Refusals) Refusals->swap(refusals);
            return true;
        }
        if (Refusals) Refusals->swap(refusals);
    } catch (const ETextRefused& e) {
        // Too large, or no text: refused as a whole, with the samples read
        // before the long line.
        RestoreLoadedState(before);
        ForgetRepairs(Repairs);
        FailureReport(FileName, " cannot be read: " + e.Reason + ". " + NothingLoadedText(loadedBefore));
        return false;
    } catch (const EInOutError& e) {
        RestoreLoadedState(before);
        ForgetRepairs(Repairs);
        std::string text = "An error reading from " + FileName +
                           ". If the file is opened in another program, close the file and try again.";
        if (loadedBefore > 0) text += "\r\r" + NothingLoadedText(loadedBefore);
        WindowLink().ShowLineMessage(text);
        throw EInOutError("Repeat raise from Open_DataFiles", e.Code);
    } catch (const std::bad_alloc&) {
        // The half-read list is gone by now, which frees the memory for the box.
        RestoreLoadedState(before);
        ForgetRepairs(Repairs);
        FailureReport(FileName, " cannot be read: there is not enough memory to hold its analyses. " +
                                    NothingLoadedText(loadedBefore));
        return false;
    }
    RestoreLoadedState(before);
    ForgetRepairs(Repairs);
    FailureReport(FileName, failure);
    return false;
}

namespace {

// The values changed and the records of several lines, on lines that were
// read (a refused line's own are moot): both lists are in file order.
std::vector<const TDataFileRepair*> ChangedValues(const std::vector<TDataFileRepair>& Repairs,
                                                  const std::vector<TDataFileRefusal>& Refusals) {
    std::vector<const TDataFileRepair*> changed;
    std::size_t f = 0;
    for (const TDataFileRepair& r : Repairs) {
        while (f < Refusals.size() && Refusals[f].Line < r.Line) ++f;
        if (f < Refusals.size() && Refusals[f].Line == r.Line) continue;
        changed.push_back(&r);
    }
    return changed;
}

// How many of them are records of several lines.
std::size_t JoinedRecords(const std::vector<const TDataFileRepair*>& Changed) {
    return static_cast<std::size_t>(
        std::count_if(Changed.begin(), Changed.end(), [](const TDataFileRepair* r) { return r->LastLine > r->Line; }));
}

}  // namespace

std::vector<std::string> DataFileLoadReport(const std::string& FileName, const std::vector<TDataFileRepair>& Repairs,
                                            const std::vector<TDataFileRefusal>& Refusals, std::size_t RefusedCount) {
    const std::vector<const TDataFileRepair*> changed = ChangedValues(Repairs, Refusals);
    const std::size_t joined = JoinedRecords(changed);
    const std::size_t values = changed.size() - joined;
    const std::size_t refused = std::max(RefusedCount, Refusals.size());
    std::vector<std::string> lines;
    if (refused == 0 && changed.empty()) return lines;
    std::vector<std::string> parts;
    if (refused > 0) parts.push_back(CountText(refused, "line", "lines") + " refused");
    if (joined > 0) parts.push_back(CountText(joined, "analysis", "analyses") + " read from several lines");
    if (values > 0) parts.push_back(CountText(values, "value", "values") + " changed on reading");
    std::string heading = "Data file " + FileName + ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) heading += (i > 0 ? ", " : "") + parts[i];
    lines.push_back(heading + ":");
    // In the order of the file, the first of each kind.
    const std::size_t listedRefusals = std::min(Refusals.size(), DataFileListedLines);
    const std::size_t listedChanges = std::min(changed.size(), DataFileListedLines);
    std::size_t r = 0, c = 0;
    while (r < listedRefusals || c < listedChanges) {
        if (c >= listedChanges || (r < listedRefusals && Refusals[r].Line <= changed[c]->Line)) {
            const TDataFileRefusal& f = Refusals[r++];
            std::string text = "  Line " + std::to_string(f.Line);
            if (!f.Sample.empty()) text += ", analysis " + f.Sample;
            text += ": refused, " + f.Reason;
            if (f.LastLine > f.Line)
                text += " (a quoted cell runs over lines " + std::to_string(f.Line) + "\u2013" +
                        std::to_string(f.LastLine) + ")";
            lines.push_back(text);
        } else {
            lines.push_back("  " + RepairText(*changed[c++]));
        }
    }
    if (refused > listedRefusals)
        lines.push_back("  … and " + CountText(refused - listedRefusals, "more line", "more lines") + " refused");
    if (changed.size() > listedChanges) {
        // What was not listed, by kind.
        std::size_t moreJoined = joined;
        for (std::size_t i = 0; i < listedChanges; ++i) moreJoined -= changed[i]->LastLine > changed[i]->Line;
        const std::size_t moreValues = changed.size() - listedChanges - moreJoined;
        if (moreJoined > 0)
            lines.push_back("  … and " + CountText(moreJoined, "more analysis", "more analyses") +
                            " read from several lines");
        if (moreValues > 0)
            lines.push_back("  … and " + CountText(moreValues, "more value", "more values") + " changed on reading");
    }
    return lines;
}

std::string DataFileLoadSummary(const std::string& FileName, const std::vector<TDataFileRepair>& Repairs,
                                const std::vector<TDataFileRefusal>& Refusals, std::size_t RefusedCount) {
    const std::size_t refused = std::max(RefusedCount, Refusals.size());
    const std::vector<const TDataFileRepair*> all = ChangedValues(Repairs, Refusals);
    const std::size_t joined = JoinedRecords(all);
    const std::size_t changed = all.size() - joined;
    if (refused == 0 && all.empty()) return {};
    std::string text = FileName + ": " + CountText(DataFile_Assemblages.size(), "analysis", "analyses") + " loaded";
    if (refused > 0) text += "; " + CountText(refused, "line was", "lines were") + " refused";
    if (joined > 0) text += "; " + CountText(joined, "analysis was", "analyses were") + " read from several lines";
    if (changed > 0) text += "; " + CountText(changed, "value was", "values were") + " changed on reading";
    return text + ". The results pane " +
           PaneLists(refused > DataFileListedLines || all.size() > DataFileListedLines) + ".";
}

}  // namespace klv
