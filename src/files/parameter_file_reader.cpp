// Reading the parameter file, versions 400 to 426. The file is walked line by
// line in the writer's order; block lines are read and ignored. Every element
// is checked by name (the start of the tag, letter case ignored), its value
// taken from between the first ">" and the next "<", and converted by its form.
// What an older version does not hold gets a fixed default or keeps its value.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_folder.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "core/window_link.h"
#include "files/data_file.h"
#include "files/dvalue_file.h"
#include "files/parameter_file.h"
#include "files/text_file.h"

namespace klv {

namespace {

// The name has to match this text exactly, path included. A load under it replaces the data file
// already held, while a load under another name leaves that data file in place (see ReadDataFile).
constexpr std::string_view RollbackFileName = "Paramtemp.xml";

// ---- the settings a load may change ---------------------------------------------------

struct TSettingsSnapshot {
    // Copies of the globals that the walk writes into as it goes. A failure half way leaves old
    // and new values mixed, and Restore puts the old set back. A further global changed by a load
    // needs a field here and a line in both Take and Restore.
    TParameters frac_param;
    TOptions options;
    TAssemblage default_assemblage;
    TSetOfAssemblages data_file_assemblages;
    TSetOfMineralOptions mineral_options;
    // The entries are pointers to models held by the sets in Mineral_Models, so a snapshot is
    // usable only as long as those sets keep their models.
    TFractionationModels fractionation_models;
    TD_Values d_values;
    TDataFileColumns data_file_columns;
    std::vector<int> selected_traces;
    std::vector<int> selected_volatiles;
    std::vector<std::vector<bool>> mla_flags;  // per mineral set, per model

    // Has to run before the reader touches a setting. LoadParametersFile calls it once the file is
    // open, so a file that cannot be opened costs no copying.
    static TSettingsSnapshot Take() {
        TSettingsSnapshot s;
        s.frac_param = Frac_Param;
        s.options = Options;
        s.default_assemblage = Default_Assemblage;
        s.data_file_assemblages = DataFile_Assemblages;
        s.mineral_options = SetofMineralOptions;
        s.fractionation_models = Fractionation_Models;
        s.d_values = D_Values;
        s.data_file_columns = DataFile_Columns;
        s.selected_traces = Selected_Traces;
        s.selected_volatiles = Selected_Volatiles;
        for (const auto& set : Mineral_Models) {
            // An empty list is pushed for a missing set, and a false for an entry that is no
            // TModel. The positions in mla_flags therefore stay those of Mineral_Models, which
            // Restore relies on.
            std::vector<bool> flags;
            if (set)
                for (const auto& m : set->models()) {
                    const auto* model = dynamic_cast<const TModel*>(m.get());
                    flags.push_back(model && model->inCalculations_MLA);
                }
            s.mla_flags.push_back(std::move(flags));
        }
        return s;
    }

    // Puts the copies back as whole values. The MLA flags live inside the model objects, so they
    // are written back one by one into the objects that are there now.
    void Restore() const {
        Frac_Param = frac_param;
        Options = options;
        Default_Assemblage = default_assemblage;
        DataFile_Assemblages = data_file_assemblages;
        SetofMineralOptions = mineral_options;
        Fractionation_Models = fractionation_models;
        D_Values = d_values;
        DataFile_Columns = data_file_columns;
        Selected_Traces = selected_traces;
        Selected_Volatiles = selected_volatiles;
        // Flags are matched to models by position only, so sets and models must keep their order
        // between Take and Restore. The double bounds stop at the shorter side if the numbers
        // differ.
        for (std::size_t s = 0; s < Mineral_Models.size() && s < mla_flags.size(); ++s) {
            if (!Mineral_Models[s]) continue;
            const auto& models = Mineral_Models[s]->models();
            for (std::size_t k = 0; k < models.size() && k < mla_flags[s].size(); ++k)
                if (auto* model = dynamic_cast<TModel*>(models[k].get())) model->inCalculations_MLA = mla_flags[s][k];
        }
    }
};

// ---- model lookups ------------------------------------------------------------------

// The first model of the set whose short name equals the value and whose role
// is the given one; nullptr when none.
template <class T>
T* FindByShortName(const std::unique_ptr<TSetOfModels>& set, std::string_view value,
                   std::optional<TModel_type> type = std::nullopt) {
    if (!set) return nullptr;
    // The role is tested along with the name, so one short name may serve two roles in a set: a
    // search for S_Oxidation passes over an Fe_Oxidation model of the same name. The name must
    // match exactly, letter case and blanks included. A match that is not a T does not end the
    // search.
    for (const auto& m : set->models())
        if ((!type || m->type_id == *type) && m->nameShort == value)
            if (auto* t = dynamic_cast<T*>(m.get())) return t;
    return nullptr;
}

// The first (or last) model of the set with the role whose inUseDefault is set.
template <class T>
T* DefaultModel(const std::unique_ptr<TSetOfModels>& set, std::optional<TModel_type> type, bool last) {
    if (!set) return nullptr;
    // With the second and the fifth model flagged, last = false stops at the second, and last =
    // true goes through the whole set and returns the fifth. Without a flagged model of type T the
    // result is nullptr.
    T* found = nullptr;
    for (const auto& m : set->models()) {
        if ((type && m->type_id != *type) || !m->inUseDefault) continue;
        if (auto* t = dynamic_cast<T*>(m.get())) {
            found = t;
            if (!last) break;
        }
    }
    return found;
}

// Resolves a model choice: the match, else the current choice; a choice that
// would stay empty takes the set's default of that role. False when the value
// names no model.
template <class T>
bool ResolveModel(T*& target, const std::unique_ptr<TSetOfModels>& set, std::string_view value,
                  std::optional<TModel_type> type) {
    if (T* m = FindByShortName<T>(set, value, type)) {
        target = m;
        return true;
    }
    // The result stays false although target may now hold the default, so the caller still reports
    // the unknown name. Target remains nullptr if no model of the role is flagged as default.
    if (!target) target = DefaultModel<T>(set, type, false);
    return false;
}

// A default taken for an older file: the default model of the role, or the
// current choice when the set has none.
template <class T>
void ApplyDefaultModel(T*& target, const std::unique_ptr<TSetOfModels>& set, TModel_type type, bool last) {
    if (T* m = DefaultModel<T>(set, type, last)) target = m;
}

// ---- the reader -------------------------------------------------------------------

class TParamReader {
public:
    // Apart from its own counters and results the reader holds references, so the file name, the
    // line reader, both output arguments and the snapshot must outlive it. The caller can still
    // ask it about the D table and the label after Load has thrown.
    TParamReader(const std::string& fileName, TTextFileReader& file, bool& dsLoaded, std::string& errorText,
                 const TSettingsSnapshot& before)
        : FileName(fileName), File(file), DsLoaded(dsLoaded), ErrorText(errorText), Before(before) {}

    // Goes forward through the file once, with no way back, so it can run only once for each
    // reader.
    void Load();
    // Tells the caller's undo step whether the D table was rebuilt from settings that are now
    // withdrawn.
    bool DTableRefreshed() const { return dTableRefreshed; }
    // The text the D-value set's loader gave its label.
    const std::optional<std::string>& DLabel() const { return PendingDLabel; }

private:
    // -- lines, read as the walk needs them; past the end of the file a line is empty
    std::string NextLine() {
        // The outcome of ReadLine is not looked at here. A file that ends too early is left for
        // the tag and value checks of the next field to notice.
        std::string line;
        File.ReadLine(line);
        return line;
    }
    // The passed lines are not checked, not even by name. One skip too many or too few shows up
    // only later, as a tag mismatch at the next field that is read.
    void Skip(int n = 1) {
        for (int i = 0; i < n; ++i) NextLine();
    }

    // ErrorText is filled before the throw because LoadParametersFile shows that text, not the one
    // in the exception. As this never returns, methods such as ParamNameOf and BoolOf can end on a
    // refusal without a return value.
    [[noreturn]] void Reject(const std::string& message) {
        ErrorText = message;
        throw ELoadParametersFailed(message);
    }
    // For a value that is present but cannot be converted or is out of range. A missing tag or
    // value is reported by ValueOf with its own text.
    [[noreturn]] void FormatError(std::string_view tag) {
        Reject("Incorrect Parameter format for \"" + std::string(tag) + "\". Loading aborted.");
    }

    // -- field readers on a given line
    std::string ValueOf(const std::string& line, std::string_view tag) {
        // Receives the name that stands in the line when the tag does not match, so that the
        // message can show both the expected and the actual one.
        std::string found;
        if (!TagNameMatches("<", line, tag, found))
            Reject("Parameters file has a wrong format; \"" + std::string(tag) + "\" expected, whereas \"" + found +
                   "\" found. Loading aborted.");
        std::string value;
        if (!TextBetween(">", "<", line, value))
            Reject("Parameters file has a wrong format; parameter value for \"" + std::string(tag) +
                   "\" is not found. Loading aborted.");
        return value;
    }
    int IntOf(const std::string& line, std::string_view tag) {
        const std::string v = ValueOf(line, tag);
        // std::from_chars takes neither leading blanks nor a plus sign, so both are removed first.
        // The pointer test then demands that the whole text was used: " +12 " gives 12, while
        // "12.5" stops at the point and is refused. A number too large for an int is refused
        // through ec.
        std::string_view t(v);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        int value = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (t.empty() || ec != std::errc() || p != t.data() + t.size()) FormatError(tag);
        return value;
    }
    double DoubleOf(const std::string& line, std::string_view tag) {
        const std::string v = ValueOf(line, tag);
        double value = 0.0;
        // A file from a system whose decimal separator was a comma reads too.
        if (!TryStrToFloat(v, value) && !TryStrToFloat(v, value, ',')) FormatError(tag);
        // Keeps infinities and not-a-number out of the settings, whichever of the two conversions
        // accepted the text. Ratio counts on this.
        if (!std::isfinite(value)) FormatError(tag);
        return value;
    }
    bool BoolOf(const std::string& line, std::string_view tag) {
        const std::string v = ValueOf(line, tag);
        // A number is tried before the words: "0" is false, and any other number, such as "1" or
        // "-1", is true. The words are taken in any letter case, and any other text aborts the
        // load.
        double number = 0.0;
        if (TryStrToFloat(v, number)) return number != 0.0;
        if (SameTextIgnoreCase(v, "true")) return true;
        if (SameTextIgnoreCase(v, "false")) return false;
        FormatError(tag);
    }
    std::string StringOf(const std::string& line, std::string_view tag) { return DecodeParamText(ValueOf(line, tag)); }

    // -- field readers on the next line
    int ReadInt(std::string_view tag) { return IntOf(NextLine(), tag); }
    double ReadDouble(std::string_view tag) { return DoubleOf(NextLine(), tag); }
    bool ReadBool(std::string_view tag) { return BoolOf(NextLine(), tag); }
    std::string ReadString(std::string_view tag) { return StringOf(NextLine(), tag); }
    // A raw value, for model and enumeration names (no text decoding).
    std::string ReadName(std::string_view tag) { return ValueOf(NextLine(), tag); }
    // A character by its code, lo..255.
    char ReadChar(std::string_view tag, int lo) {
        // The lower bound is 0 where the character with code 0 is allowed, as for Delimitor, and 1
        // for the two separators of the result files.
        const int code = ReadInt(tag);
        if (code < lo || code > 255) FormatError(tag);
        // The step through unsigned char keeps codes above 127 intact where char is signed: code
        // 183 becomes the byte 0xB7.
        return static_cast<char>(static_cast<unsigned char>(code));
    }
    // An unknown name does not stop the load. The target then keeps the value it had before.
    template <class E>
    void ReadEnum(std::string_view tag, E& target) {
        const std::string value = ReadName(tag);
        if (auto e = EnumFromName<E>(value))
            target = *e;
        else
            NotKnown(tag, value);
    }
    // Reads a model choice and resolves it in the set (ResolveModel).
    template <class T>
    void ReadModel(std::string_view tag, T*& target, const std::unique_ptr<TSetOfModels>& set,
                   std::optional<TModel_type> type) {
        // A wrong tag aborts the load, but an unknown model name does not: the target keeps its
        // model or gets the set's default, and only the debug pane tells of it.
        const std::string value = ReadName(tag);
        if (!ResolveModel(target, set, value, type)) NotKnown(tag, value);
    }
    // A value that names no model or choice is not taken; the debug pane says so.
    void NotKnown(std::string_view tag, const std::string& value) {
        // An empty value passes without a message, since there is no name that could be unknown.
        if (!value.empty())
            WindowLink().AddLineToDebugOutput(std::string(tag) + " \"" + value + "\" in " + FileName +
                                              " is not known and was not loaded.");
    }

    // An Fe3+/total Fe ratio lies in 0..1: a value beyond is taken as the
    // nearer bound, and the results pane says so.
    double Ratio(double value, std::string_view settings) {
        // 1.2 becomes 1 and -0.1 becomes 0, each with a line in the results pane, while 0.35
        // passes unchanged. The value must be finite, as std::clamp has no meaning for
        // not-a-number. DoubleOf and the check in ReadNorm see to that.
        const double ratio = std::clamp(value, 0.0, 1.0);
        if (ratio != value)
            WindowLink().AddLineToOutput("The Fe3+/(Fe3+ + Fe2+) value " + FloatToStr(value) + " of the " +
                                         std::string(settings) + " in " + FileName +
                                         " is not between 0 and 1: " + FloatToStr(ratio) + " is used.");
        return ratio;
    }

    // The name of a model line: the text between the first "<" and the
    // attributes (or the next blank); trailing blanks removed.
    std::string ParamNameOf(const std::string& line) {
        // Model names may contain blanks, so the name normally ends at the type attribute and not
        // at the first blank. A tag "A b" followed by a type attribute gives the name "A b".
        const std::size_t lt = line.find('<');
        if (lt != std::string::npos) {
            std::size_t end = line.find(" type=", lt + 1);
            const std::size_t gt = line.find('>', lt + 1);
            // An attribute text found only after the closing bracket belongs to the value, so the
            // first blank ends the name instead. If there is no blank after the opening bracket
            // either, no name is found and the line is rejected.
            if (end == std::string::npos || (gt != std::string::npos && end > gt)) end = line.find(' ', lt + 1);
            if (end != std::string::npos) {
                std::string name = line.substr(lt + 1, end - lt - 1);
                while (!name.empty() && name.back() == ' ') name.pop_back();
                if (!name.empty()) return name;
            }
        }
        Reject("Parameters file has a wrong format; parameter value in \"" + line + "\" is not found. Loading aborted.");
    }

    // -- parts of the file
    void ReadVersion();
    // The argument held is the number of models this program has in the set. It stays at -1 for
    // elements, minerals, traces and volatiles, where only the version table counts.
    int ReadCount(std::string_view tag, int column, const std::string& what, int held = -1);
    void ReadCounts();
    void ReadFracParam();
    void ReadNorm();
    void ReadAccuracyAndSwitches();
    void ReadClassifDiagram();
    void ReadFractionationModels();
    void ReadMineralModels();
    void ReadMineralOptions();
    void ReadDefaultAssemblage();
    void ReadOptions();
    void ReadDataFile(const std::string& name);
    void ReadDValuesFileName();

    const std::string& FileName;
    TTextFileReader& File;
    bool& DsLoaded;
    std::string& ErrorText;
    const TSettingsSnapshot& Before;
    // Set once RefreshDTable has run on the new D set. From then on a failed load has to run it
    // again on the restored settings.
    bool dTableRefreshed = false;
    // Without a value, no label was announced during the load, which is not the same as an
    // announced empty text. A second announcement replaces the first.
    std::optional<std::string> PendingDLabel;

    int version_int = 0;
    // The row in ParamFileVersions, between 1 and ParamFileVersionsNo once ReadVersion has passed.
    // The version branches below compare this number, not version_int.
    int VersionNo = 0;
    // May be smaller than MineralsNo for an older file. The loops that read one entry per mineral
    // from the file have to stop here.
    int FileMineralsNo = 0;
    // Indexed by mineral from 1, and 0 beyond FileMineralsNo. It holds the number of model lines
    // that the file really has for the mineral.
    RArray<int, 1, MineralsNo> FileMineralModels{};
    int FileTracesNo = 0;
    int FileVolatilesNo = 0;
    // Stays 0 below VersionNo 15, where the file has no such count.
    int FileClassifDiagramModels = 0;
};

void TParamReader::ReadVersion() {
    Skip();  // <root>
    version_int = ReadInt("version_int");
    VersionNo = ReadInt("VersionNo");
    // Tested ahead of the table, so that a file from a newer program is reported as newer and not
    // as a mismatch.
    if (version_int > ParamFileVersion_Int)
        Reject("Kelvatun version specified in the Parameters file is newer that the Software version. Loading aborted.");
    // The range test has to stand first, because VersionNo comes from the file and is used as an
    // index right after it.
    if (VersionNo < 1 || VersionNo > ParamFileVersionsNo || ParamFileVersions[VersionNo][pvVersion_int] != version_int)
        Reject("Version and Version Number do not match in the Parameters file. Loading aborted.");
}

// A count of the newest version is also accepted when it equals the number of
// models this program holds in that set: the program writes what it holds, and
// until every model family of the newest version is part of it those numbers
// differ from the table, so its own files would not load back otherwise.
int TParamReader::ReadCount(std::string_view tag, int column, const std::string& what, int held) {
    const int count = ReadInt(tag);
    const bool newest = VersionNo == ParamFileVersionsNo;
    // If the table says 12 and this program holds 9, a file of the newest version may say 12 or 9,
    // while an older one must match its own row. The number returned is the file's, since the
    // loops over its lines run by it.
    if (count != ParamFileVersions[VersionNo][column] && !(newest && held >= 0 && count == held))
        Reject("Number of " + what + " specified in the Parameters file does not match their number in version \"" +
               std::to_string(version_int) + "\". Loading aborted.");
    return count;
}

namespace {

// A set that does not exist counts as 0 models. A file of the newest version that states 0 for it
// is then accepted by ReadCount.
int HeldCount(const TSetOfModels* set) { return set ? set->count() : 0; }

// Phases count from 1 and the vector from 0, so phase must be at least 1. A phase beyond the
// vector counts as 0 models.
int HeldMineralModels(int phase) {
    return static_cast<std::size_t>(phase) <= Mineral_Models.size() ? HeldCount(Mineral_Models[phase - 1].get()) : 0;
}

}  // namespace

// Checks the header counts against the row of the file's version and keeps those that later loops
// run by. Each version branch has to read exactly the lines that version holds.
void TParamReader::ReadCounts() {
    const auto& row = ParamFileVersions[VersionNo];
    ReadCount("ElementsNo", pvElementsNo, "major elements");
    ReadCount("MineralsNo", pvMineralsNo, "minerals");
    // The table's number can be used here, as ReadCount was called without a held count and so has
    // just proved the file's number equal to it.
    FileMineralsNo = row[pvMineralsNo];
    for (int i = 1; i <= FileMineralsNo; ++i) {
        const std::string tag = "MineralModels_" + std::to_string(i);
        // The columns of the minerals follow one another, so mineral 3 is found at
        // pvMineralModels1 + 2. The returned number is kept because ReadFractionationModels and
        // ReadMineralModels need the file's count, which may be this program's own and not the
        // table's.
        FileMineralModels[i] =
            ReadCount(tag, pvMineralModels1 + i - 1, "minerals models for " + tag, HeldMineralModels(i));
    }
    ReadCount("TracesNo", pvTracesNo, "trace elements");
    FileTracesNo = row[pvTracesNo];
    ReadCount("TraceModels", pvTraceModels, "trace element patitioning models", HeldCount(TraceModels.get()));
    ReadCount("VolatilesNo", pvVolatilesNo, "volatile elements");
    FileVolatilesNo = row[pvVolatilesNo];
    // The same count stands under a differently spelled tag below VersionNo 4.
    ReadCount(VersionNo >= 4 ? "MeltOxidationModels" : "MeltOxydationModels", pvMeltOxidationModels,
              "melt oxidation models", HeldCount(MeltOxidationModels.get()));
    if (VersionNo >= 5)
        ReadCount("MeltSaturationModels", pvMeltSaturationModels, "melt saturation models",
                  HeldCount(MeltSaturationModels.get()));
    ReadCount("BufferModels", pvBufferModels, "buffer models", BufferModels ? BufferModels->count() : 0);
    if (VersionNo >= 15) {
        FileClassifDiagramModels = ReadCount("ClassifDiagramModels", pvClassifDiagramModels,
                                             "Classification diagrams", HeldCount(ClassifDiagramModels.get()));
        ReadCount("NORMModels", pvNORMModels, "norm calculation schemes", HeldCount(NORMModels.get()));
    }
}

// Fills Frac_Param group by group, one line per field. The order of the statements is the order of
// the lines, so even two unrelated fields cannot change places here.
void TParamReader::ReadFracParam() {
    TParameters& P = Frac_Param;
    Skip();  // <Frac_Param>

    TFugacity_control& f = P.fugacity;
    Skip();  // <fugacity>
    if (VersionNo >= 4) {
        ReadModel("ModFor_Fe_Oxidation", f.ModFor_Fe_Oxidation, MeltOxidationModels, TModel_type::Fe_Oxidation);
        ReadModel("ModFor_S_Oxidation", f.ModFor_S_Oxidation, MeltOxidationModels, TModel_type::S_Oxidation);
    } else {
        // Below VersionNo 4 the file names a single oxidation model, under another tag. It is
        // taken as the Fe model, and the S model comes from the set's default.
        ReadModel("ModForFO2", f.ModFor_Fe_Oxidation, MeltOxidationModels, TModel_type::Fe_Oxidation);
        ApplyDefaultModel(f.ModFor_S_Oxidation, MeltOxidationModels, TModel_type::S_Oxidation, false);
    }
    {
        const std::string buffer = ReadName("NBuf");
        bool found = false;
        // Buffers are matched by their full name, not by a short name as other models are. If none
        // matches, the buffer in force before the load stays.
        if (BufferModels)
            for (int k = 0; k < BufferModels->count() && !found; ++k)
                if (auto* b = dynamic_cast<TBufferModel*>(BufferModels->getItemByIndex(k)); b && b->name == buffer) {
                    f.NBuf = b;
                    found = true;
                }
        if (!found) NotKnown("NBuf", buffer);
    }
    f.Fe3Fo = ReadBool("Fe3Fo");
    f.Fe_ratio = ReadBool("Fe_ratio");
    f.Fe3_separate = ReadBool("Fe3_separate");
    f.buffer = ReadBool("buffer");
    f.A_fe3Fo = ReadDouble("A_fe3Fo");
    // The tag differs from the field in letter case only, which the name check ignores.
    f.B_Fe3Fo = ReadDouble("B_fe3Fo");
    f.BufShift = ReadDouble("BufShift");
    f.Fe2_Fe3_const = ReadDouble("Fe2_Fe3_const");
    Skip();  // </fugacity>

    // The norm block lies between the fugacity and the output conditions, so the call has to stay
    // here. Below VersionNo 14 it reads no line and only sets values.
    ReadNorm();

    TOutput_conditions& o = P.output_conditions;
    Skip();
    o.IntofFrac = ReadDouble("IntofFrac");
    o.IntOfTemp = ReadDouble("IntOfTemp");
    o.IntofFo = ReadDouble("IntofFo");
    o.IntOfPig = ReadDouble("IntOfPig");
    o.IntofCpx = ReadDouble("IntofCpx");
    o.IntOfAn = ReadDouble("IntOfAn");
    o.IntOfOpx = ReadDouble("IntOfOpx");
    o.OutputFrac = ReadBool("OutputFrac");
    o.OutputFo = ReadBool("OutputFo");
    o.OutputAn = ReadBool("OutputAn");
    o.OutputCpx = ReadBool("OutputCpx");
    o.OutputOpx = ReadBool("OutputOpx");
    o.OutputPig = ReadBool("OutputPig");
    o.OutputTemp = ReadBool("OutputTemp");
    Skip();

    TProfileParameters& pr = P.profile_conditions;
    Skip();
    pr.Cool_int = ReadDouble("Cool_int");
    // The inclusion radius as the page's edit box clamps it (1 to 1000 microns):
    // a larger inclusion would leave a previous result that no run takes back.
    pr.size = std::clamp(ReadDouble("size"), 1.0, 1000.0);
    pr.step = ReadDouble("step");
    pr.Reeq_Perc = ReadDouble("Reeq_Perc");
    pr.Cool_Rate = ReadDouble("Cool_Rate");
    pr.T_reheat = ReadDouble("T_reheat");
    pr.DoReheating = ReadBool("DoReheating");
    pr.PreviousResult = ReadBool("PreviousResult");
    pr.InstantCooling = ReadBool("InstantCooling");
    pr.traces_choice = ReadInt("traces_choice");
    Skip();

    TStopConditions& s = P.stop_conditions;
    Skip();
    s.LastFrac = ReadDouble("LastFrac");
    s.LastFo = ReadDouble("LastFo");
    s.LastTemp = ReadDouble("LastTemp");
    s.LastCpx = ReadDouble("LastCpx");
    s.LastPig = ReadDouble("LastPig");
    s.LastAn = ReadDouble("LastAn");
    s.LastOpx = ReadDouble("LastOpx");
    s.LastMgO = ReadDouble("LastMgO");
    s.StopFrac = ReadBool("StopFrac");
    s.StopMgO = ReadBool("StopMgO");
    s.StopTemp = ReadBool("StopTemp");
    s.StopFo = ReadBool("StopFo");
    s.StopAn = ReadBool("StopAn");
    s.StopCpx = ReadBool("StopCpx");
    s.StopOpx = ReadBool("StopOpx");
    s.StopPig = ReadBool("StopPig");
    Skip();

    TAdditionalOlivineModel& ol = P.OlivModels;
    Skip();
    ol.KdConst = ReadBool("KdConst");
    ol.KdSD94 = ReadBool("KdSD94");
    ol.KdFunct = ReadBool("KdFunct");
    ol.KdToplis = ReadBool("KdToplis");
    ol.use_Kd_olivine = ReadBool("use_Kd_olivine");
    // For VersionNo 1 and 2 these four values do not stand here. ReadAccuracyAndSwitches looks for
    // them further on.
    if (VersionNo >= 3) {
        ol.Kd = ReadDouble("Kd");
        ol.AForKd = ReadDouble("AForKd");
        ol.BForKd = ReadDouble("BForKd");
        ol.CForKd = ReadDouble("CForKd");
    }
    Skip();

    if (VersionNo >= 5) {
        ReadModel("ModFor_Fluid_Saturation", P.ModFor_Fluid_Saturation, MeltSaturationModels,
                  TModel_type::Fluid_Saturation);
        ReadModel("ModFor_S_Saturation", P.ModFor_S_Saturation, MeltSaturationModels, TModel_type::S_Saturation);
    } else {
        // These two roles take the last flagged model of the set, while the roles below take the
        // first. It makes a difference only where several models of one role are flagged.
        ApplyDefaultModel(P.ModFor_Fluid_Saturation, MeltSaturationModels, TModel_type::Fluid_Saturation, true);
        ApplyDefaultModel(P.ModFor_S_Saturation, MeltSaturationModels, TModel_type::S_Saturation, true);
    }
    // SO3 saturation has a line of its own from VersionNo 8, and the Zr and Ap choices from 12. An
    // older file gets the set's default instead, or keeps the current choice if no model is
    // flagged.
    if (VersionNo >= 8)
        ReadModel("ModFor_SO3_Saturation", P.ModFor_SO3_Saturation, MeltSaturationModels,
                  TModel_type::SO3_Saturation);
    else
        ApplyDefaultModel(P.ModFor_SO3_Saturation, MeltSaturationModels, TModel_type::SO3_Saturation, false);
    if (VersionNo >= 12) {
        ReadModel("ModFor_Zr_Saturation", P.ModFor_Zr_Saturation, MeltSaturationModels, TModel_type::Zr_Saturation);
        ReadModel("ModFor_Ap_Saturation", P.ModFor_Ap_Saturation, MeltSaturationModels, TModel_type::Ap_Saturation);
    } else {
        ApplyDefaultModel(P.ModFor_Zr_Saturation, MeltSaturationModels, TModel_type::Zr_Saturation, false);
        ApplyDefaultModel(P.ModFor_Ap_Saturation, MeltSaturationModels, TModel_type::Ap_Saturation, false);
    }

    ReadClassifDiagram();

    ReadEnum("ModForDens", P.ModForDens);
    ReadEnum("ModForVisc", P.ModForVisc);
    ReadEnum("ModFor_Olivine_FeMg_D", P.ModFor_Olivine_FeMg_D);

    // Besides the accuracies this call reads CalcStep and the water and sulfide switches, so the
    // walk resumes right after Sulfide_Saturated.
    ReadAccuracyAndSwitches();

    // From VersionNo 12 the two switches stand in a block of their own, hence a skip on each side.
    // From 8 to 11 there is one bare line without a block, and skipping there would lose lines
    // that belong to the next group.
    if (VersionNo >= 12) {
        Skip();
        P.PlagModels.use_LT2004_forFe_in_Plag = ReadBool("use_LT2004_forFe_in_Plag");
        P.PlagModels.use_WL2015_forAn_in_Plag = ReadBool("use_WL2015_forAn_in_Plag");
        Skip();
    } else if (VersionNo >= 8) {
        P.PlagModels.use_LT2004_forFe_in_Plag = ReadBool("use_LT2004_forFe_in_Plag");
        P.PlagModels.use_WL2015_forAn_in_Plag = false;
    } else {
        P.PlagModels.use_LT2004_forFe_in_Plag = false;
        P.PlagModels.use_WL2015_forAn_in_Plag = false;
    }

    // There is no else branch: with an older file the replenishment settings stay as they were
    // before the load.
    if (VersionNo >= 8) {
        TReplenishmentPrameters& r = P.replenishment;
        Skip();
        r.Do_Recharge = ReadBool("Do_Recharge");
        r.Use_Recharge_trigger_MgO = ReadBool("Use_Recharge_trigger_MgO");
        r.Use_Recharge_trigger_percent = ReadBool("Use_Recharge_trigger_percent");
        r.Use_Recharge_trigger_melt_percent = ReadBool("Use_Recharge_trigger_melt_percent");
        r.Recharge_fraction = ReadDouble("Recharge_fraction");
        r.Recharge_trigger_MgO = ReadDouble("Recharge_trigger_MgO");
        r.Recharge_trigger_percent = ReadDouble("Recharge_trigger_percent");
        r.Recharge_trigger_melt_percent = ReadDouble("Recharge_trigger_melt_percent");
        r.Eruption_fraction = ReadDouble("Eruption_fraction");
        Skip();
    }
    Skip();  // </Frac_Param>
}

void TParamReader::ReadNorm() {
    TNorm_Parameters& n = Frac_Param.Norm;
    // The norm block has three forms: none below VersionNo 14, an Fe2+/Fe3+ ratio in 14, and an
    // Fe3+/total Fe fraction from 15 on.
    if (VersionNo < 14) {
        n.norm_Fe_ratio = false;
        n.norm_fe3_0 = false;
        n.norm_fe3_separate = true;
        n.norm_fe3_Middlemost89 = false;
        n.norm_fe3_LeMaitre76_v = false;
        n.norm_fe3_LeMaitre76_p = false;
        n.use_CO2 = false;
        n.use_Na2CO3 = false;
        n.norm_Fe3_FeTot_const = 0.1;
        n.norm_S6_Stot = 0.5;
        // Takes the last flagged scheme of the set. Unlike the fixed values above, the scheme
        // keeps the current choice if none is flagged.
        if (TNORMModel* m = DefaultModel<TNORMModel>(NORMModels, std::nullopt, true)) n.ModFor_NORM = m;
        return;
    }
    Skip();  // <Norm>
    n.norm_Fe_ratio = ReadBool("norm_Fe_ratio");
    n.norm_fe3_0 = ReadBool("norm_fe3_0");
    n.norm_fe3_separate = ReadBool("norm_fe3_separate");
    n.use_CO2 = ReadBool("use_CO2");
    if (VersionNo >= 15) {
        n.norm_fe3_Middlemost89 = ReadBool("norm_fe3_Middlemost89");
        n.norm_fe3_LeMaitre76_v = ReadBool("norm_fe3_LeMaitre76_v");
        n.norm_fe3_LeMaitre76_p = ReadBool("norm_fe3_LeMaitre76_p");
        n.use_Na2CO3 = ReadBool("use_Na2CO3");
        n.norm_Fe3_FeTot_const = ReadDouble("norm_Fe3_FeTot_const");
    } else {
        // Fe2+/Fe3+ as a ratio r: Fe3+/total Fe = 1 / (r + 1).
        const double r = ReadDouble("norm_Fe2_Fe3_const");
        // A ratio of 9 gives 1 / 10 = 0.1, and a ratio of 0 gives 1, all iron as Fe3+.
        const double fraction = 1.0 / (r + 1.0);
        // A ratio of -1 divides by zero and is refused here. Other negative ratios get through:
        // -0.5 gives 2, which Ratio below brings down to 1 with a message.
        if (!std::isfinite(fraction)) FormatError("norm_Fe2_Fe3_const");
        n.norm_Fe3_FeTot_const = fraction;
    }
    // Both file forms have become the same fraction by now, so one range check serves them both.
    n.norm_Fe3_FeTot_const = Ratio(n.norm_Fe3_FeTot_const, "norm settings");
    n.norm_S6_Stot = ReadDouble("norm_S6_Stot");
    if (VersionNo >= 15) {
        // A short name that names no scheme keeps the current choice.
        ReadModel("ModFor_NORM", n.ModFor_NORM, NORMModels, std::nullopt);
    } else {
        const std::string scheme = ReadName("NormCalcScheme");
        // VersionNo 14 stores a code word for the scheme, which is turned into the full name used
        // to search the set. Another word leaves this empty, so the search is left out and the
        // word is reported.
        std::string_view full;
        if (scheme == "KelvatunDefault") full = "Kelvatun Default";
        if (scheme == "Verma_2003") full = "Verma et al. 2003";
        TNORMModel* m = nullptr;
        if (!full.empty() && NORMModels) m = dynamic_cast<TNORMModel*>(NORMModels->getByName(full));
        if (m)
            n.ModFor_NORM = m;
        else
            NotKnown("NormCalcScheme", scheme);
        // Only a choice that is still empty takes the default. An unknown word does not replace a
        // scheme chosen earlier.
        if (!n.ModFor_NORM) n.ModFor_NORM = DefaultModel<TNORMModel>(NORMModels, std::nullopt, false);
    }
    Skip();  // </Norm>
}

void TParamReader::ReadClassifDiagram() {
    TClassifDiagram_Parameters& c = Frac_Param.ClassifDiagram;
    if (VersionNo < 15) {
        c.ClDg_Fe_ratio = false;
        c.ClDg_fe3_0 = false;
        c.ClDg_fe3_separate = true;
        c.ClDg_fe3_Middlemost89 = false;
        c.ClDg_fe3_LeMaitre76_v = false;
        c.ClDg_fe3_LeMaitre76_p = false;
        c.ClDg_Fe3_FeTot_const = 0.1;
        // Choices are appended to this list, so it has to be emptied first, or diagrams chosen
        // before the load would remain. For an older file it ends with one diagram, or none if no
        // default is flagged.
        c.ModFor_ClassifDiagram.clear();
        if (auto* d = DefaultModel<TClassif_DiagramModel>(ClassifDiagramModels, std::nullopt, false))
            c.ModFor_ClassifDiagram.push_back(d);
        return;
    }
    Skip();  // <ClassifDiagram>
    c.ClDg_Fe_ratio = ReadBool("ClDg_Fe_ratio");
    c.ClDg_fe3_0 = ReadBool("ClDg_fe3_0");
    c.ClDg_fe3_separate = ReadBool("ClDg_fe3_separate");
    c.ClDg_fe3_Middlemost89 = ReadBool("ClDg_fe3_Middlemost89");
    c.ClDg_fe3_LeMaitre76_v = ReadBool("ClDg_fe3_LeMaitre76_v");
    c.ClDg_fe3_LeMaitre76_p = ReadBool("ClDg_fe3_LeMaitre76_p");
    c.ClDg_Fe3_FeTot_const = Ratio(ReadDouble("ClDg_Fe3_FeTot_const"), "classification settings");
    c.ModFor_ClassifDiagram.clear();
    // Each diagram takes two lines with the same tag, first its short name and then whether it is
    // chosen. Both are read for a diagram that is not chosen too, to keep the walk in step.
    for (int k = 1; k <= FileClassifDiagramModels; ++k) {
        const std::string shortName = ReadName("ModFor_ClassifDiagram");
        const bool chosen = ReadBool("ModFor_ClassifDiagram");
        // A diagram that names no model of the set is left out.
        if (chosen) {
            // No role is passed, so the short name alone decides.
            if (auto* d = FindByShortName<TClassif_DiagramModel>(ClassifDiagramModels, shortName))
                c.ModFor_ClassifDiagram.push_back(d);
            else
                NotKnown("ModFor_ClassifDiagram", shortName);
        }
    }
    Skip();  // </ClassifDiagram>
}

void TParamReader::ReadAccuracyAndSwitches() {
    TParameters& P = Frac_Param;
    P.CalcStep = ReadDouble("CalcStep");
    // Read ahead, because its tag tells what follows: the accuracy block, the Kd values of
    // VersionNo 1 and 2, or already H2OCotectic. Both branches end by reading one more line, so
    // that after them this variable holds the H2OCotectic line in all three cases.
    std::string line = NextLine();
    std::string found;
    if (TagNameMatches("<", line, "Taccuracy", found)) {
        P.Taccuracy = DoubleOf(line, "Taccuracy");
        P.Fe3accuracy = ReadDouble("Fe3accuracy");
        P.MinCompParam_Accuracy = ReadDouble("MinCompParam_Accuracy");
        P.Large_T_Error_Threshold = ReadDouble("Large_T_Error_Threshold");
        P.DissolveTrigger_Threshhold = ReadDouble("DissolveTrigger_Threshhold");
        P.DissolveStepScaleFactor = ReadDouble("DissolveStepScaleFactor");
        P.OxideCalcStepScaleFactor = ReadDouble("OxideCalcStepScaleFactor");
        P.MinCompParamError_Threshold = ReadDouble("MinCompParamError_Threshold");
        P.DeltaPeritectic_CalcStepScaleFactor = ReadDouble("DeltaPeritectic_CalcStepScaleFactor");
        P.DeltaPeritectic_CalcStep_Threshold = ReadDouble("DeltaPeritectic_CalcStep_Threshold");
        // The same field is stored under another tag below VersionNo 16.
        P.Fluid_OVerSat_Adj_factor =
            ReadDouble(VersionNo >= 16 ? "Fluid_OVerSat_Adj_factor" : "Fluid_Melt_Equilibration_Step");
        P.S_Fe_Exchange_step = ReadDouble("S_Fe_Exchange_step");
        P.LgfO2_accuracy = ReadDouble("lgfO2_accuracy");
        // Files below VersionNo 10 have no line for this. Trying to read it would take the
        // H2OCotectic line and abort the load.
        P.Sulfide_Dissolution_Threshold_Adjustment =
            VersionNo >= 10 ? ReadDouble("Sulfide_Dissolution_Threshold_Adjustment") : 1.0;
        line = NextLine();
    } else if (VersionNo <= 2) {
        // Reached when the accuracy block is absent. The first of the four values is already in
        // the line read ahead, so only the other three call for new lines.
        P.OlivModels.Kd = DoubleOf(line, "Kd");
        P.OlivModels.AForKd = ReadDouble("AForKd");
        P.OlivModels.BForKd = ReadDouble("BForKd");
        P.OlivModels.CForKd = ReadDouble("CForKd");
        line = NextLine();
    }
    // Has to use the line read ahead. A ReadBool here would go one line too far.
    P.H2OCotectic = BoolOf(line, "H2OCotectic");
    P.H2Osaturated = ReadBool("H2Osaturated");
    P.Sulfide_saturated = VersionNo >= 5 ? ReadBool("Sulfide_Saturated") : false;
}

void TParamReader::ReadFractionationModels() {
    Skip();  // <Fractionation_Models>
    // Runs over all minerals of this program, not only those in the file. A mineral the file does
    // not know gets no model, and no line is read for it.
    for (int i = 1; i <= MineralsNo; ++i) {
        if (i > FileMineralsNo) {
            Fractionation_Models[i] = nullptr;
            continue;
        }
        const std::string tag = "Fractionation_Models_" + std::to_string(i);
        const std::string value = ReadName(tag);
        // The word "nil" stands for no model at all and clears the choice. An unknown name, by
        // contrast, leaves the earlier choice in place.
        if (value == "nil") {
            Fractionation_Models[i] = nullptr;
            continue;
        }
        // The mineral's line has been read by this point, so going on to the next one keeps the
        // walk in step. The earlier choice stays.
        if (static_cast<std::size_t>(i) > Mineral_Models.size() || !Mineral_Models[static_cast<std::size_t>(i - 1)])
            continue;
        const TSetOfModels& set = *Mineral_Models[static_cast<std::size_t>(i - 1)];
        // Only as many models as the file counts are searched. With 5 in the file and 8 in the
        // set, a short name borne by the seventh model is not matched and gets reported as
        // unknown.
        const int searched = std::min(FileMineralModels[i], set.count());
        bool found = false;
        for (int k = 0; k < searched && !found; ++k) {
            if (set.item(k)->nameShort == value) {
                if (auto* m = dynamic_cast<TModel*>(set.item(k))) Fractionation_Models[i] = m;
                found = true;
            }
        }
        if (!found) NotKnown(tag, value);
    }
    Skip();  // </Fractionation_Models>
}

void TParamReader::ReadMineralModels() {
    Skip();  // <Mineral_Models>
    // All flags are cleared before any is read, so a model that the file does not list ends up
    // switched off.
    for (const auto& set : Mineral_Models)
        if (set)
            for (const auto& m : set->models())
                if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = false;
    for (int s = 1; s <= FileMineralsNo; ++s) {
        Skip();  // the set's opening line
        // May be nullptr for a mineral without a set. Its lines still have to be read one by one,
        // and their values are then dropped.
        const TSetOfModels* set = static_cast<std::size_t>(s) <= Mineral_Models.size()
                                      ? Mineral_Models[static_cast<std::size_t>(s - 1)].get()
                                      : nullptr;
        for (int k = 1; k <= FileMineralModels[s]; ++k) {
            const std::string line = NextLine();
            // In these lines the tag is itself the model's name. It is therefore taken from the
            // line and handed back to BoolOf as the expected tag.
            const std::string name = ParamNameOf(line);
            const bool value = BoolOf(line, name);
            bool matched = false;
            if (set) {
                for (const auto& m : set->models()) {
                    // ParamNameOf cuts trailing blanks from the file's name, so they have to be
                    // cut here as well, or such a model would never match.
                    std::string_view shortName = m->nameShort;
                    while (!shortName.empty() && shortName.back() == ' ') shortName.remove_suffix(1);
                    if (shortName != name) continue;
                    // The loop does not stop at a match: every model of the set with this short
                    // name gets the flag.
                    if (auto* model = dynamic_cast<TModel*>(m.get())) {
                        model->inCalculations_MLA = value;
                        matched = true;
                    }
                }
            }
            // Outside developer mode an unknown model name is passed over without a message. It
            // never aborts the load.
            if (!matched && DeveloperMode)
                WindowLink().AddLineToDebugOutput("Recovered model name not recognised: " +
                                                  std::string(Phase_Names[s]) + "; Model: " + name);
        }
        Skip();  // the set's closing line
    }
    Skip();  // </Mineral_Models>
}

void TParamReader::ReadMineralOptions() {
    Skip();  // <SetofMineralOptions>
    // There is one method line for each trace and each volatile element of the file's version: 30
    // traces and 5 volatiles make j run from 1 to 35, unless ModelElementsNo is smaller.
    const int methods = std::min(FileTracesNo + FileVolatilesNo, ModelElementsNo);
    // Minerals beyond the file's count keep the options they had before the load.
    for (int i = 1; i <= FileMineralsNo; ++i) {
        TMineralOptions& o = SetofMineralOptions[i];
        Skip();  // <SetofMineralOptions_i>
        o.Mineral_Name = ReadString("Mineral_Name");
        o.Pressure_correction = ReadBool("Pressure_correction");
        o.H2O_correction = ReadBool("H2O_correction");
        o.Trace_correction = ReadBool("Trace_correction");
        o.T_limit = ReadBool("T_limit");
        o.Mg_limit = ReadBool("Mg_limit");
        o.Fo_limit = ReadBool("Fo_limit");
        o.Comp_limit = ReadBool("Comp_limit");
        o.Pressure_correction_coeff = ReadDouble("Pressure_correction_coeff");
        o.H2O_correction_A = ReadDouble("H2O_correction_A");
        o.H2O_correction_B = ReadDouble("H2O_correction_B");
        if (VersionNo >= 3) {
            o.H2O_corr_A_poly = ReadDouble("H2O_corr_A_poly");
            o.H2O_corr_B_poly = ReadDouble("H2O_corr_B_poly");
            o.H2O_corr_C_poly = ReadDouble("H2O_corr_C_poly");
            ReadEnum("ModForH2O_corr", o.ModForH2O_corr);
        } else {
            // Below VersionNo 3 the file has no polynomial coefficients. They are zeroed and the
            // power form is chosen, so nothing from the earlier settings carries over.
            o.H2O_corr_A_poly = 0.0;
            o.H2O_corr_B_poly = 0.0;
            o.H2O_corr_C_poly = 0.0;
            o.ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        }
        o.LastT_lim = ReadDouble("LastT_lim");
        o.LastMg_lim = ReadDouble("LastMg_lim");
        o.LastFo_lim = ReadDouble("LastFo_lim");
        o.LastComp_lim = ReadDouble("LastComp_lim");
        o.Frac_Percent = ReadDouble("Frac_Percent");
        Skip();  // <TraceCalcMethod>
        for (int j = 1; j <= methods; ++j) o.TraceCalcMethod[j] = ReadString("TraceCalcMethod_" + std::to_string(j));
        Skip();  // </TraceCalcMethod>
        Skip();  // </SetofMineralOptions_i>
    }
    Skip();  // </SetofMineralOptions>
}

void TParamReader::ReadDefaultAssemblage() {
    // This part has the same lines in every accepted version, so it needs no version branch.
    TConditions& c = Default_Assemblage.Parameters;
    Skip();  // <Default_Assemblage.Parameters>
    Skip();  // <pressure>
    c.pressure.value = ReadDouble("value");
    c.pressure.dPdT = ReadDouble("dPdT");
    c.pressure.Pressure_Grad = ReadBool("Pressure_Grad");
    c.pressure.Pressure_step = ReadBool("Pressure_step");
    Skip();  // <steps>
    // There is one row more than MaxPressureSteps, with two lines to a row. The tags run
    // steps_1_1, steps_1_2, steps_2_1 and so on.
    for (int r = 1; r <= MaxPressureSteps + 1; ++r) {
        c.pressure.steps[r][1] = ReadDouble("steps_" + std::to_string(r) + "_1");
        c.pressure.steps[r][2] = ReadDouble("steps_" + std::to_string(r) + "_2");
    }
    Skip();  // </steps>
    Skip();  // </pressure>
    c.temperature = ReadDouble("temperature");
    c.LgfO2 = ReadDouble("LgfO2");
    Skip();  // </Default_Assemblage.Parameters>

    TMeltInclusions& mi = Default_Assemblage.MI_param;
    Skip();  // <Default_Assemblage.MI_param>
    mi.Host_comp = ReadDouble("Host_comp");
    mi.Final_Fe = ReadDouble("Final_Fe");
    mi.Comments = ReadString("Comments");
    mi.Host_mineral = ReadString("Host_mineral");
    Skip();  // </Default_Assemblage.MI_param>
}

// The program's folder: the one chosen at start-up; before that (a program
// without a window) the value the program gave Initial_Dir, else the folder
// start-up would choose.
std::string ProgramFolderForOptions(const std::string& before) {
    if (!ProgramFolder().empty()) return ProgramFolder();
    if (!before.empty()) return before;
    return DetermineProgramFolder();
}

// A character (by its code 1..255, read as Latin-1) that can separate the
// decimals of a number: not a control character, digit or letter.
bool UsableDecimalSeparator(char c) {
    // Where char is signed, codes above 127 would be negative and miss the range tests below, so
    // the tests on such codes use the unsigned value.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || (code >= 127 && code < 160)) return false;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    // Latin-1 letters: ª µ º and À..ÿ but × and ÷.
    if (code == 0xAA || code == 0xB5 || code == 0xBA) return false;
    // The comma and the point pass all the tests, while "7", "e" and the code 0xE9 are turned
    // down.
    if (code >= 0xC0 && code != 0xD7 && code != 0xF7) return false;
    return true;
}

// The file-name part of a prefix (after the last '/' or '\').
std::string FileNamePart(const std::string& prefix) {
    // Both kinds of slash count on every platform: "out/run1" and "out\run1" give "run1", and a
    // prefix that ends in a slash gives an empty text.
    const std::size_t cut = prefix.find_last_of("/\\");
    return cut == std::string::npos ? prefix : prefix.substr(cut + 1);
}

void TParamReader::ReadOptions() {
    // Some lines here are read or skipped for their place alone, and a fixed value or one from the
    // running program is set instead of what they say.
    TOptions& o = Options;
    Skip();  // <Options>
    o.DataFromFile = ReadBool("DataFromFile");
    Skip(VersionNo >= 12 ? 2 : 1);  // StopParamsFromFile, PressureFromFile: not taken from the file
    (void)ReadBool("ExportFile");
    // Set whatever the file says. The line is still converted, so an unreadable value there aborts
    // the load.
    o.ExportFile = true;
    o.WholeFile = ReadBool("WholeFile");
    (void)ReadString("Initial_Dir");
    // The folder named in the file is read and dropped, so a parameter file written elsewhere does
    // not move the program's own folder.
    o.Initial_Dir = ProgramFolderForOptions(Before.options.Initial_Dir);
    Skip();  // Default_prefix
    o.Default_prefix = std::string(Default_Prefix_Text);
    o.User_prefix = FileNamePart(ReadString("User_prefix"));
    // Held back until the end of this method, because the data file must not be read before the
    // separators are known.
    const std::string dataFileName = ReadString("DatafileName");
    o.FileToExcel = ReadString("FileToExcel");
    o.ExportFilePrefix = ReadString("ExportFilePrefix");
    o.Delimiter = ReadChar("Delimitor", 0);
    // Loads the D set at once, in the middle of the options. It hands over Fractionation_Models,
    // so that part of the file must have been read earlier.
    ReadDValuesFileName();
    if (VersionNo >= 4) {
        o.SaveDataFileNameWithParams = ReadBool("SaveDataFileNameWithParams");
        o.SaveDsFileNameWithParams = ReadBool("SaveDsFileNameWithParams");
    } else {
        o.SaveDataFileNameWithParams = false;
        o.SaveDsFileNameWithParams = false;
    }
    if (VersionNo >= 6) {
        o.CSV_Delimiter = ReadChar("CSV_Delimiter", 1);
        // A line break would split every row of the result files.
        if (o.CSV_Delimiter == '\r' || o.CSV_Delimiter == '\n') FormatError("CSV_Delimiter");
        o.DecimalSeparator = ReadChar("DecimalSeparator", 1);
        // A digit, a letter or a control character would make every number
        // of the result files another number or no number at all.
        if (!UsableDecimalSeparator(o.DecimalSeparator)) FormatError("DecimalSeparator");
        // With a comma for both, the number 1,5 would fall apart into two columns.
        if (o.CSV_Delimiter == o.DecimalSeparator) FormatError("DecimalSeparator");
        o.ReferenceBuffer = ReadString("ReferenceBuffer");
        // The name is checked only if there are buffers to check it against. With none, it is kept
        // as read.
        if (BufferModels && BufferModels->count() > 0 && !BufferModels->getItem(o.ReferenceBuffer)) {
            WindowLink().AddLineToDebugOutput("Reference buffer \"" + o.ReferenceBuffer +
                                              "\" is not known; QFM is used instead.");
            o.ReferenceBuffer = "QFM";
        }
    } else {
        o.CSV_Delimiter = ',';
        o.DecimalSeparator = '.';
        o.ReferenceBuffer = "QFM";
    }
    o.ApplyCorrectionsToALLModels = VersionNo >= 8 ? ReadBool("ApplyCorrectionsToALLModels") : true;
    if (VersionNo >= 10) {
        o.UseComponentsOnScreen = ReadBool("UseComponentsOnScreen");
        o.OutputElementsToFiles = ReadBool("OutputElementsToFiles");
        o.OutputCumulateToFiles = ReadBool("OutputCumulateToFiles");
    } else {
        // Without these lines in the file, elements and cumulate both go to the result files and
        // components do not go to the screen.
        o.UseComponentsOnScreen = false;
        o.OutputElementsToFiles = true;
        o.OutputCumulateToFiles = true;
    }
    // The data file is read once the delimiter and the decimal separator of
    // this file are in force.
    ReadDataFile(dataFileName);
    // The closing lines of Options and root, and anything after them, are not read.
    if (o.Saving_Dir.empty()) o.Saving_Dir = o.Initial_Dir;
}

void TParamReader::ReadDataFile(const std::string& name) {
    TOptions& o = Options;
    // The snapshot tells whether a data file was held before this load began. The rollback file is
    // exempt, so the data file it names is read even if another one is loaded.
    if (!Before.options.DatafileName.empty() && FileName != RollbackFileName) {
        // A data file is loaded already: it stays.
        o.DatafileName = Before.options.DatafileName;
        // ReadOptions has already put the file's value here. It is taken back, since the flag has
        // to describe the data that stays.
        o.DataFromFile = Before.options.DataFromFile;
        if (!name.empty())
            WindowLink().ShowLineMessage(
                "File " + name + " listed in the " + FileName +
                " was not loaded automatically, as a different file with data is already loaded.\r"
                "If required, use the 'Open Data File' menu option to load this data file.");
        return;
    }
    o.DatafileName = name;
    if (name.empty()) return;
    std::error_code ec;
    // With an error code argument this test does not throw, and a path that cannot be examined
    // counts as missing. A missing data file does not abort the load: the parameters stay, and the
    // name and the flag are cleared together.
    if (!std::filesystem::exists(name, ec)) {
        WindowLink().ShowLineMessage("File " + name + " cannot be found at the location saved in the parameters file " +
                                     FileName + ". Please locate the file and load it from the File Menu");
        o.DataFromFile = false;
        o.DatafileName.clear();
        return;
    }
    bool read = false;
    try {
        std::vector<TDataFileRepair> repairs;
        std::vector<TDataFileRefusal> refusals;
        std::size_t refused = 0;
        // The namespace has to be written out, as the member function of the same name would
        // otherwise hide the free one.
        read = klv::ReadDataFile(name, &repairs, &refusals, &refused);
        // The report is shown before the result is looked at, so repairs and refusals are listed
        // for a file that is turned down as well.
        for (const std::string& line : DataFileLoadReport(name, repairs, refusals, refused))
            WindowLink().AddLineToOutput(line);
    } catch (const EInOutError&) {
        // The data-file reader has shown its own message.
        o.DataFromFile = false;
        o.DatafileName.clear();
        return;
    }
    if (read) {
        o.DataFromFile = true;
    } else {
        WindowLink().ShowLineMessage(
            "File " + name + " listed in the " + FileName +
            " does not conform to Kelvatun specification for data files. Please modify the file as described in "
            "the Kelvatun Manual and load it from the File Menu");
        o.DataFromFile = false;
        o.DatafileName.clear();
    }
}

void TParamReader::ReadDValuesFileName() {
    const std::string name = ReadString("FileWith_D_Values");
    Options.FileWith_D_Values = name;
    if (name.empty()) return;
    // A local copy goes to the loader and is put in force only after success. D_Values and
    // Fractionation_Models are handed over directly, so undoing a change to them is left to the
    // snapshot.
    TD_Methods methods = CurrentDMethods();
    // The D-value label is set only once the whole load has succeeded.
    TLabelSetter label = InstallDValuesLabel([this](const std::string& text) { PendingDLabel = text; });
    bool loaded = false;
    try {
        loaded = LoadDValuesFile(name, methods, D_Values, Fractionation_Models);
    } catch (...) {
        // The earlier setter has to go back on this way out too. Otherwise the one installed above
        // would stay, with a pointer to a reader that is soon gone.
        InstallDValuesLabel(std::move(label));
        throw;
    }
    InstallDValuesLabel(std::move(label));
    // A D set that does not load aborts the whole load, unlike a data file, which costs only a
    // message. The label setter is already back in place, as Reject throws.
    if (!loaded) Reject("Could not load the D set from file " + name + ". Loading parameters is aborted.");
    // The methods come first so that the table is rebuilt with them in force. The flag follows the
    // rebuild, for the undo step to know of it.
    SetCurrentDMethods(methods);
    RefreshDTable();
    dTableRefreshed = true;
    DsLoaded = true;
}

// The version must be known before the counts, and the counts before the parts that loop over
// minerals, models and elements. A failure anywhere leaves by exception, with the settings partly
// changed.
void TParamReader::Load() {
    ReadVersion();
    ReadCounts();
    ReadFracParam();
    ReadFractionationModels();
    ReadMineralModels();
    ReadMineralOptions();
    ReadDefaultAssemblage();
    ReadOptions();
}

}  // namespace

// True does not mean that the settings were taken: a file rejected for its content also gives
// true, with ErrorText filled and the old settings back. False means the file is missing or could
// not be read, and ErrorText is then empty. DsLoaded tells whether this call loaded a D set.
bool LoadParametersFile(const std::string& FileName, bool& DsLoaded, std::string& ErrorText) {
    DsLoaded = false;
    ErrorText.clear();
    std::error_code ec;
    if (!std::filesystem::exists(FileName, ec)) {
        WindowLink().ShowLineMessage("File " + FileName + " does not exist");
        // A successful load fills an empty Saving_Dir at the end of ReadOptions, which is not
        // reached on this path.
        if (Options.Saving_Dir.empty()) Options.Saving_Dir = Options.Initial_Dir;
        return false;
    }
    const auto readError = [&] {
        WindowLink().ShowLineMessage("An error reading from " + FileName +
                                     ". Either the file with this name is opened in another program, or there is a "
                                     "disk problem. Loading aborted.");
    };
    const auto tooLarge = [&](const ETextTooLarge& e) {
        WindowLink().ShowLineMessage(FileName + " cannot be read: " + e.Reason + ". Loading aborted.");
    };
    // Opening may throw and has to stand inside the try block, while the reader is needed after
    // it. The optional allows both.
    std::optional<TTextFileReader> file;
    try {
        file.emplace(FileName);
    } catch (const ETextTooLarge& e) {
        tooLarge(e);
        return false;
    } catch (const EInOutError&) {
        readError();
        return false;
    }

    // Declared ahead of the reader, which keeps a reference to it, and taken before Load can
    // change anything.
    const TSettingsSnapshot before = TSettingsSnapshot::Take();
    TParamReader reader(FileName, *file, DsLoaded, ErrorText, before);
    // The settings go back first and the D table is rebuilt after them, so that it is built from
    // the restored values. ErrorText is left alone, so the message can still be shown and reaches
    // the caller.
    auto undo = [&] {
        before.Restore();
        DsLoaded = false;
        if (reader.DTableRefreshed()) RefreshDTable();
    };
    try {
        reader.Load();
    } catch (const ELoadParametersFailed&) {
        undo();
        WindowLink().ShowLineMessage(ErrorText);
        return true;
    } catch (const ETextTooLarge& e) {
        // The file itself could not be read further: as when it cannot be opened.
        undo();
        tooLarge(e);
        return false;
    } catch (const EInOutError&) {
        undo();
        readError();
        return false;
    } catch (...) {
        // Other exceptions go on to the caller, but not before the settings are back as they were.
        undo();
        throw;
    }
    // Nothing can reject the file any more, so the label held back during the load is now passed
    // on. Installing an empty setter serves to get hold of the current one, which is called if
    // there is one and then put back.
    if (reader.DLabel()) {
        TLabelSetter label = InstallDValuesLabel({});
        if (label) label(*reader.DLabel());
        InstallDValuesLabel(std::move(label));
    }
    return true;
}

}  // namespace klv
