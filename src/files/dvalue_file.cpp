#include "files/dvalue_file.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/text_utils.h"
#include "core/window_link.h"
#include "files/data_file.h"
#include "files/text_file.h"

namespace klv {

namespace {

TLabelSetter& LabelSlot() {
    static TLabelSetter setter;
    return setter;
}

constexpr std::string_view HyphensLine = "-----------------------------------------";  // 41 hyphens
constexpr std::string_view ModelPrefix = "M:";
constexpr double MaxDValue = 100000000.0;

std::string PadRight(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string HeaderLine() {
    std::string line = "Mineral";
    for (int t = 1; t <= TracesNo; ++t) {
        line += '\t';
        line += Trace_Symbols[t];
    }
    for (int v = 1; v <= VolatilesNo; ++v) {
        line += '\t';
        line += DSet_VolatileNames[v];
    }
    return line;
}

// A D value: the program's number format; a comma is taken as the decimal
// separator when the text has no point (files saved where the comma was the
// decimal separator).
TEditNumber ReadDValue(const std::string& text) {
    const char separator =
        text.find('.') == std::string::npos && text.find(',') != std::string::npos ? ',' : SystemDecimalSeparator;
    return ReadEditNumber(text, separator, false, 0.0, MaxDValue);
}

// For each element 1..51 the field of a row that holds it (the k-th column
// name is the row's field k), or 0 when the header has no column for it.
// The columns must come in element order: a cursor walks the column names and
// moves on only when the name at it fits the element.
RArray<int, 1, ModelElementsNo> MatchHeader(const std::vector<std::string>& names) {
    RArray<int, 1, ModelElementsNo> field{};
    std::size_t cursor = 0;
    for (int e = 1; e <= ModelElementsNo; ++e) {
        field[e] = 0;
        if (cursor >= names.size()) continue;
        const std::string_view name = Trim(names[cursor]);
        bool present;
        if (e <= TracesNo) {
            present = name == Trim(Trace_Symbols[e]);
        } else {
            present = name == Trim(DSet_VolatileNames[e - TracesNo]) || name == "S" || name == "SO3";
        }
        if (present) {
            field[e] = static_cast<int>(cursor) + 1;
            ++cursor;
        }
    }
    return field;
}

TSetOfModels* PhaseSet(int p) {
    if (p < 1 || static_cast<std::size_t>(p) > Mineral_Models.size()) return nullptr;
    return Mineral_Models[static_cast<std::size_t>(p - 1)].get();
}

std::string PhaseSetName(int p) {
    const TSetOfModels* set = PhaseSet(p);
    return set != nullptr ? set->name : std::string(Phase_Names[p]);
}

}  // namespace

TD_Methods CurrentDMethods() {
    TD_Methods m{};
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) m[p][e] = SetofMineralOptions[p].TraceCalcMethod[e];
    return m;
}

void SetCurrentDMethods(const TD_Methods& Methods) {
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) SetofMineralOptions[p].TraceCalcMethod[e] = Methods[p][e];
}

TLabelSetter InstallDValuesLabel(TLabelSetter Setter) {
    TLabelSetter previous = std::move(LabelSlot());
    LabelSlot() = std::move(Setter);
    return previous;
}

bool SaveDValuesFile(const std::string& FileName, const TD_Methods& Methods, const TD_Values& D) {
    return SaveDValuesFile(FileName, Methods, D, Fractionation_Models);
}

bool SaveDValuesFile(const std::string& FileName, const TD_Methods& Methods, const TD_Values& D,
                     const TFractionationModels& Models) {
    std::vector<std::string> lines;
    lines.reserve(37);
    const std::string header = HeaderLine();
    lines.push_back(header);
    for (int p = 1; p <= MineralsNo; ++p) {
        std::string row(Phase_ShortNames[p]);
        for (int e = 1; e <= ModelElementsNo; ++e) {
            row += '\t';
            row += FloatToStr(D[p][e]);
        }
        lines.push_back(std::move(row));
    }
    lines.emplace_back(HyphensLine);
    lines.push_back(header);
    for (int p = 1; p <= MineralsNo; ++p) {
        std::string row(Phase_ShortNames[p]);
        for (int e = 1; e <= ModelElementsNo; ++e) {
            row += '\t';
            const std::string& method = Methods[p][e];
            if (method == TraceMethod_Model) {
                // A mineral without a chosen model cannot name one: its D is
                // then the constant of the table.
                if (Models[p] != nullptr) {
                    row += ModelPrefix;
                    row += Models[p]->nameShort;
                } else {
                    row += TraceMethod_Kd;
                }
            } else {
                row += method;
            }
        }
        lines.push_back(std::move(row));
    }
    try {
        SaveTextFileLines(FileName, lines);
    } catch (const EInOutError&) {
        WindowLink().ShowLineMessage("An error writing to " + FileName +
                                     ". Either the file with this name is opened in another program, or there is a "
                                     "disk problem. Saving D values is aborted.");
        return false;
    }
    Options.FileWith_D_Values = FileName;
    return true;
}

bool LoadDValuesFile(const std::string& FileName, TD_Methods& Methods, TD_Values& D, TFractionationModels& Models) {
    try {
        TTextFileReader reader(FileName);
        // A missing line reads as an empty one.
        auto nextLine = [&reader] {
            std::string line;
            reader.ReadLine(line);
            return line;
        };
        // Cells are cut at every Tab, their quotes read as characters: the
        // program writes none, and a set edited by hand may hold a ditto or
        // inch mark.
        std::vector<std::string> fields;
        SplitDataLine(nextLine(), '\t', fields);
        const std::vector<std::string> names(fields.begin() + 1, fields.end());
        // A header without element columns is not a D-value set (and would
        // otherwise read any text as a set of zeros).
        if (names.empty()) throw ELoadDsFailed();
        const std::size_t expected = names.size() + 1;
        const auto column = MatchHeader(names);
        const auto readRow = [&](std::vector<std::string>& row, const std::string& line) {
            SplitDataLine(line, '\t', row);
            if (row.size() != expected) throw ELoadDsFailed();
            // Every field, the last too, is compared without blanks of any kind
            // around it: the splitting drops the characters it does not keep
            // (a no-break space, the other Unicode spaces), and what they stood
            // beside is trimmed again ("Kd" + blank + no-break space is "Kd").
            for (std::string& field : row) field = std::string(Trim(CleanDataField(field)));
        };
        // Methods that name no trace-element model, in the order met: each
        // with where it was first chosen and how many times.
        struct TUnknownMethod {
            std::string method, first;
            int count = 0;
        };
        std::vector<TUnknownMethod> unknown;

        // The values.
        int rows = MineralsNo;
        for (int p = 1; p <= MineralsNo; ++p) {
            const std::string line = nextLine();
            if (line.starts_with('-')) {
                rows = p - 1;
                for (int q = p; q <= MineralsNo; ++q)
                    for (int e = 1; e <= ModelElementsNo; ++e) {
                        D[q][e] = 0.0;
                        Methods[q][e] = TraceMethod_Kd;
                    }
                break;
            }
            readRow(fields, line);
            for (int e = 1; e <= ModelElementsNo; ++e) {
                D[p][e] = 0.0;
                Methods[p][e] = TraceMethod_Kd;
                if (column[e] == 0) continue;
                const std::string& text = fields[static_cast<std::size_t>(column[e])];
                const TEditNumber r = ReadDValue(text);
                D[p][e] = r.value;
                // A value that did not read whole, or lay outside 0..1E8, is noted.
                if ((r.repaired || r.status != "good") && !Trim(text).empty())
                    WindowLink().AddLineToDebugOutput(
                        "Line " + std::to_string(p + 1) + ", mineral " + std::string(Phase_ShortNames[p]) +
                        ", column " + std::string(Trim(names[static_cast<std::size_t>(column[e] - 1)])) + ": \"" +
                        std::string(Trim(text)) + "\" read as " + FloatToStr(r.value));
            }
        }
        if (rows == MineralsNo) nextLine();  // the hyphens
        nextLine();                          // the header again

        // The methods.
        for (int p = 1; p <= rows; ++p) {
            readRow(fields, nextLine());
            for (int e = 1; e <= ModelElementsNo; ++e) {
                if (column[e] == 0) {
                    D[p][e] = 0.0;
                    Methods[p][e] = TraceMethod_Kd;
                    continue;
                }
                const std::string& entry = fields[static_cast<std::size_t>(column[e])];
                if (entry == TraceMethod_Kd) {
                    Methods[p][e] = TraceMethod_Kd;
                } else if (entry.starts_with(ModelPrefix)) {
                    const std::string shortName = PadRight(entry.substr(ModelPrefix.size()), 8);
                    const std::string& col = names[static_cast<std::size_t>(column[e] - 1)];
                    TSetOfModels* set = PhaseSet(p);
                    TModel* named = set != nullptr ? set->getModelByNameShort(shortName) : nullptr;
                    if (Models[p] != nullptr && Models[p]->nameShort == shortName) {
                        Methods[p][e] = TraceMethod_Model;
                    } else if (Models[p] == nullptr && named != nullptr) {
                        Models[p] = named;
                        Methods[p][e] = TraceMethod_Model;
                    } else {
                        const std::string setName = PhaseSetName(p);
                        if (named != nullptr) {
                            WindowLink().ShowLineMessage(
                                "Chosen model for " + setName + ": \"" + Models[p]->name + "\"" +
                                " differs from the model chosen for calculating D values for " + col + ": \"" +
                                named->name + "\"" + ".   D value for " + col + " in " + setName +
                                " will be set to 0. Either change the chosen model for the mineral, or chose a "
                                "different way to calculate D for " +
                                col + ".");
                        } else {
                            // No model of the mineral bears that short name.
                            WindowLink().ShowLineMessage(
                                "The model \"" + std::string(Trim(shortName)) +
                                "\" named for calculating D values for " + col + " is not a model of " + setName +
                                ".   D value for " + col + " in " + setName + " will be set to 0.");
                        }
                        Methods[p][e] = TraceMethod_Kd;
                        D[p][e] = 0.0;
                    }
                } else {
                    Methods[p][e] = PadRight(entry, 8);
                    if (TraceModels && TraceModels->getModelByNameShort(Methods[p][e]) == nullptr) {
                        auto it = std::find_if(unknown.begin(), unknown.end(),
                                               [&](const TUnknownMethod& u) { return u.method == Methods[p][e]; });
                        if (it == unknown.end()) {
                            const std::string& col = names[static_cast<std::size_t>(column[e] - 1)];
                            unknown.push_back({Methods[p][e], std::string(Trim(col)) + " in " + PhaseSetName(p), 0});
                            it = unknown.end() - 1;
                        }
                        ++it->count;
                    }
                }
            }
        }
        // Said once the file is read: the method stays, and a run that needs it
        // stops with its own message.
        if (!unknown.empty()) {
            std::string text = "D values of " + FileName + ":";
            for (const TUnknownMethod& u : unknown) {
                text += "\rThe method \"" + u.method + "\" chosen for " + u.first;
                if (u.count > 1) text += " (and " + std::to_string(u.count - 1) + " more)";
                text += " is neither \"Kd\" nor \"Model\" nor the short name of a trace-element model.";
            }
            WindowLink().ShowLineMessage(text);
        }
    } catch (const ETextTooLarge& e) {
        WindowLink().ShowLineMessage(FileName + " cannot be read: " + e.Reason + ". Loading D values is aborted.");
        return false;
    } catch (const EInOutError&) {
        WindowLink().ShowLineMessage("An error reading from " + FileName +
                                     ". Either the file with this name is opened in another program, or there is a "
                                     "disk problem. Loading D values is aborted.");
        return false;
    } catch (const ELoadDsFailed&) {
        WindowLink().ShowLineMessage(FileName + " Has a wrong format. Loading D values is aborted.");
        return false;
    }

    Options.FileWith_D_Values = FileName;
    if (const TLabelSetter& setLabel = LabelSlot())
        setLabel("D values: loaded from " + std::filesystem::path(FileName).filename().string());
    WindowLink().AddLineToDebugOutput("File " + FileName + " with D values loaded successfully");
    return true;
}

}  // namespace klv
