#pragma once
// A listing of what a data file loads: a plain text that names everything the
// reader made of the file, so that two readings of it can be compared line by
// line. It holds the outcome and the information box, the column map, every
// sample with every number read (printed to 17 significant digits), the
// refused lines, the changed values, the results-pane report and every line
// the panes got, in order. The file's path is shown as ShownName.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "files/data_file.h"

namespace klv::test {

namespace listing {

// Control characters and backslashes escaped, so that every entry is one line.
inline std::string Escaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

inline std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

inline std::string Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// The quantity of an entry of the column map, named as a header names it.
inline std::string EntryName(int entry) {
    static const char* const named[] = {"Name",  "FeO_fin", "Fo_host", "T_C",     "P_kbar",  "lgfO2",   "LastFrac",
                                        "LastFo", "LastTemp", "LastCpx", "LastPig", "LastAn", "LastOpx", "LastMgO"};
    if (entry <= 11) return Trimmed(Oxide_Names[entry + 1]);
    if (entry <= 19) return Trimmed(DataFile_VolatileNames[entry - 11]);
    if (entry <= 62) return Trimmed(Trace_Symbols[entry - 19]);
    return named[entry - 63];
}

// The value a sample holds for an entry.
inline std::string EntryValue(const TAssemblage& s, int entry) {
    const TStopConditions& st = s.Stop_conditions;
    const auto stop = [](double value, bool on) { return Number(value) + (on ? " (stop on)" : " (stop off)"); };
    if (entry == dcName) return "\"" + Escaped(s.Name) + "\"";
    if (entry <= 62 && s.Data.empty()) return "(no melt)";
    if (entry <= 11) return Number(s.Data[0].Val[entry + 1]);
    if (entry <= 19) return Number(s.Data[0].Volatiles[entry - 11].value);
    if (entry <= 62) return Number(s.Data[0].Trace_elements[entry - 19].value);
    switch (entry) {
        case dcFinalFeO: return Number(s.MI_param.Final_Fe);
        case dcHostFo: return Number(s.MI_param.Host_comp);
        case dcTemperature: return Number(s.Parameters.temperature);
        case dcPressure: return Number(s.Parameters.pressure.value);
        case dcLgfO2: return Number(s.Parameters.LgfO2);
        case dcLastFrac: return stop(st.LastFrac, st.StopFrac);
        case dcLastFo: return stop(st.LastFo, st.StopFo);
        case dcLastTemp: return stop(st.LastTemp, st.StopTemp);
        case dcLastCpx: return stop(st.LastCpx, st.StopCpx);
        case dcLastPig: return stop(st.LastPig, st.StopPig);
        case dcLastAn: return stop(st.LastAn, st.StopAn);
        case dcLastOpx: return stop(st.LastOpx, st.StopOpx);
        default: return stop(st.LastMgO, st.StopMgO);
    }
}

inline bool EntryPresent(int entry) { return entry <= 62 ? DataFile_Columns[entry] > 0 : DataFile_Columns[entry] >= 1; }

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace listing

// Reads Path with ReadDataFile, the CSV delimiter and decimal separator given,
// from the program's state at start-up, the total-iron question answered No,
// and lists what it loaded. Leaves the program's state as the load left it.
inline std::string DataFileListing(const std::string& Path, const std::string& ShownName, char CsvDelimiter = ',',
                                   char DecimalSeparator = '.') {
    using namespace listing;
    using Kind = TWindowLinkRecorder::TCallKind;
    ResetProgramState();
    ClearDataFileColumns();
    Options.CSV_Delimiter = CsvDelimiter;
    Options.DecimalSeparator = DecimalSeparator;
    std::vector<std::string> questions;
    InstallDataFileQuestion([&questions](const std::string& Text) {
        questions.push_back(Text);
        return false;
    });
    TWindowLinkRecorder link;
    std::vector<TDataFileRepair> repairs;
    std::vector<TDataFileRefusal> refusals;
    std::size_t refusedCount = 0;
    std::string outcome;
    {
        TScopedWindowLink scoped(link);
        try {
            outcome = ReadDataFile(Path, &repairs, &refusals, &refusedCount) ? "loaded" : "refused";
        } catch (const EInOutError& e) {
            outcome = std::string("input/output error raised: ") + e.what();
        } catch (const std::exception& e) {
            outcome = std::string("exception raised: ") + e.what();
        }
    }
    InstallDataFileQuestion({});

    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };
    line("file: " + ShownName);
    line(std::string("settings: CSV delimiter '") + CsvDelimiter + "', decimal separator '" + DecimalSeparator + "'");
    line("result: " + outcome);
    for (const std::string& q : questions) line("question (answered No): " + Escaped(q));
    for (const std::string& box : link.Texts(Kind::LineMessage)) line("box: " + Escaped(box));
    if (outcome == "loaded") {
        line("delimiter: '" + Escaped(std::string(1, Options.Delimiter)) + "'");
        std::string columns = "columns:";
        for (int e = 0; e <= 76; ++e)
            if (EntryPresent(e)) columns += " " + EntryName(e) + "=" + std::to_string(DataFile_Columns[e]);
        line(columns);
        line(std::string("pressure from file: ") + (Options.PressureFromFile ? "yes" : "no") +
             "; stop values from file: " + (Options.StopParamsFromFile ? "yes" : "no"));
        line("analyses: " + std::to_string(DataFile_Assemblages.size()));
        for (const TAssemblage& s : DataFile_Assemblages) {
            line("analysis " + std::to_string(s.current_analysis) + " \"" + Escaped(s.Name) + "\"");
            if (!s.Data.empty() && s.Data[0].Name != s.Name) line("  melt named \"" + Escaped(s.Data[0].Name) + "\"");
            for (int e = 0; e <= 76; ++e)
                if (EntryPresent(e) && e != dcName)
                    line("  " + EntryName(e) + " [" + std::to_string(DataFile_Columns[e]) + "] = " + EntryValue(s, e));
        }
    }
    line("refused lines: " + std::to_string(refusals.size()) + " listed, " + std::to_string(refusedCount) +
         " in all");
    for (const TDataFileRefusal& r : refusals)
        line("  line " + std::to_string(r.Line) + ", \"" + Escaped(r.Sample) + "\": " + Escaped(r.Reason));
    // A record of several lines comes with the changed values (LastLine
    // past Line) but is listed apart from them.
    std::vector<const TDataFileRepair*> changed, joined;
    for (const TDataFileRepair& r : repairs) (r.LastLine > r.Line ? joined : changed).push_back(&r);
    line("changed values: " + std::to_string(changed.size()));
    for (const TDataFileRepair* r : changed)
        line("  line " + std::to_string(r->Line) + ", \"" + Escaped(r->Sample) + "\", " +
             (r->Unreadable ? std::string("a character read as U+FFFD")
                            : "column " + Escaped(r->Column) + ": \"" + Escaped(r->Text) + "\" read as " +
                                  Number(r->Value)));
    if (!joined.empty()) line("records of several lines: " + std::to_string(joined.size()));
    for (const TDataFileRepair* r : joined)
        line("  lines " + std::to_string(r->Line) + "-" + std::to_string(r->LastLine) + ", \"" + Escaped(r->Sample) +
             "\"");
    line("report:");
    for (const std::string& r : DataFileLoadReport(Path, repairs, refusals, refusedCount)) line("  " + Escaped(r));
    line("summary: " + Escaped(DataFileLoadSummary(Path, repairs, refusals, refusedCount)));
    line("panes:");
    for (const TWindowLinkRecorder::TCall& c : link.Calls()) {
        const char* kind = c.kind == Kind::Output        ? "results"
                           : c.kind == Kind::DebugOutput ? "debug"
                           : c.kind == Kind::LineMessage ? "box"
                           : c.kind == Kind::LogLine     ? "log"
                                                         : "other";
        line(std::string("  ") + kind + ": " + Escaped(c.text));
    }
    ReplaceAll(out, Path, ShownName);
    return out;
}

}  // namespace klv::test
