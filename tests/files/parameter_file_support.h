#pragma once
// Shared set-up of the parameter-file tests: small test model sets with the
// counts of the newest file version, settings filled with distinct values, a
// copy of everything a load may change, and temporary folders.
//
// Test model short names (the fixtures under tests/data/params use the same):
//   mineral phase p, model k:  Phase_ShortNames[p] + two digits ("Olv01   "),
//                              except phase 9, model 1: "FeS     "
//   oxidation: FeOx01..07 (Fe), SOx01..06 (S); defaults FeOx02, SOx02, SOx04
//   saturation: Fl01..08, SSat01..06, SO3S01..04, ZrS01..03, ApS01..03, H2O01..02;
//               defaults Fl02, Fl05, SSat03, SSat04, SO3S02, SO3S03, ZrS02, ApS03
//   trace: Tr01..06; diagrams CD01..04 (default CD02);
//   norms NORM_KD, NORM_BT, NORM_V03, NORM_LM (defaults NORM_KD, NORM_LM)
//   buffers: the program's nine oxygen buffers.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "files/data_file.h"
#include "files/dvalue_file.h"
#include "files/parameter_file.h"
#include "models/melt/buffers.h"

namespace klv::paramtest {

// resize works in both directions: "FeS" gains five blanks, "NORM_V03" stays as it is, and a name
// longer than eight characters loses its end. The sets hold the padded form, so lookups and
// expected lines need the same blanks.
inline std::string Pad8(std::string s) {
    s.resize(8, ' ');
    return s;
}

inline std::string TwoDigits(int k) { return std::string(k < 10 ? "0" : "").append(std::to_string(k)); }

// Both numbers count from 1. Phase 1 with model 19 gives "Olv" + "19", padded to "Olv19   ".
inline std::string MineralShortName(int phase, int k) {
    if (phase == phSulfide && k == 1) return Pad8("FeS");
    return Pad8(std::string(Phase_ShortNames[phase]) + TwoDigits(k));
}

// The set takes over ownership; the returned pointer is valid only while the set keeps the model.
// The order of calls is the order in the set, on which MineralModel's index and the loader's
// limited name search depend.
template <class M>
M* AddModel(TSetOfModels& set, const std::string& name, const std::string& shortName, TModel_type type,
            bool isDefault) {
    auto m = std::make_unique<M>();
    m->name = name;
    m->nameShort = Pad8(shortName);
    m->type_id = type;
    m->inUseDefault = isDefault;
    return set.add(std::move(m));
}

// Replaces the program's model sets by the test sets.
inline void BuildTestModelSets() {
    // Mineral_Models is appended to below, while the other sets are replaced by assignment.
    // Without this call a second build would put 17 more mineral sets behind the first 17.
    FreeModelRegistry();
    // Entry 0 belongs to phase 1. The counts add up to 77, the number of model lines in the saved
    // Mineral_Models block; changing one breaks the header and block-size checks of the writer
    // test.
    const int counts[MineralsNo] = {19, 11, 10, 6, 5, 2, 2, 2, 3, 9, 1, 2, 1, 1, 1, 1, 1};
    for (int p = 1; p <= MineralsNo; ++p) {
        auto set = std::make_unique<TSetOfModels>(std::string(Phase_Names[p]), std::string(Phase_ShortNames[p]));
        for (int k = 1; k <= counts[p - 1]; ++k)
            AddModel<TModel>(*set, "Test " + std::string(Phase_Names[p]) + " " + std::to_string(k),
                             MineralShortName(p, k), TModel_type::Mineral_Melt, k == 1);
        Mineral_Models.push_back(std::move(set));
    }
    // Fe and S models share one set and are told apart by type_id: 7 + 6 = 13 models. S has two
    // defaults, so a test can see which one a load picks when the file names none.
    MeltOxidationModels = std::make_unique<TSetOfModels>();
    for (int k = 1; k <= 7; ++k)
        AddModel<TOxidationModel>(*MeltOxidationModels, "Fe redox " + std::to_string(k), "FeOx" + TwoDigits(k),
                                  TModel_type::Fe_Oxidation, k == 2);
    for (int k = 1; k <= 6; ++k)
        AddModel<TOxidationModel>(*MeltOxidationModels, "S redox " + std::to_string(k), "SOx" + TwoDigits(k),
                                  TModel_type::S_Oxidation, k == 2 || k == 4);
    MeltSaturationModels = std::make_unique<TSetOfModels>();
    // def1 and def2 are the numbers of the models flagged as default. Equal numbers give a single
    // default, as for ZrS02, and 0 gives none because k starts at 1, as for H2O.
    struct Group {
        const char* prefix;
        int n;
        TModel_type type;
        int def1, def2;
    };
    const Group groups[] = {{"Fl", 8, TModel_type::Fluid_Saturation, 2, 5},
                            {"SSat", 6, TModel_type::S_Saturation, 3, 4},
                            {"SO3S", 4, TModel_type::SO3_Saturation, 2, 3},
                            {"ZrS", 3, TModel_type::Zr_Saturation, 2, 2},
                            {"ApS", 3, TModel_type::Ap_Saturation, 3, 3},
                            {"H2O", 2, TModel_type::H2O_Content, 0, 0}};
    for (const Group& g : groups)
        for (int k = 1; k <= g.n; ++k)
            AddModel<TModel>(*MeltSaturationModels, std::string(g.prefix) + " saturation " + std::to_string(k),
                             g.prefix + TwoDigits(k), g.type, k == g.def1 || k == g.def2);
    BufferModels = std::make_unique<THash>();
    AddBufferModels(*BufferModels);
    TraceModels = std::make_unique<TSetOfModels>();
    for (int k = 1; k <= 6; ++k)
        AddModel<TModel>(*TraceModels, "Trace model " + std::to_string(k), "Tr" + TwoDigits(k),
                         TModel_type::Mineral_Melt, false);
    ClassifDiagramModels = std::make_unique<TSetOfModels>();
    const char* diagrams[] = {"TAS Middlemost 1989", "TAS Le Maitre et al. 2002", "K2O-SiO2 Peccerillo",
                              "K2O-SiO2 Le Maitre"};
    for (int k = 1; k <= 4; ++k)
        AddModel<TClassif_DiagramModel>(*ClassifDiagramModels, diagrams[k - 1], "CD" + TwoDigits(k),
                                        TModel_type::Classif_Diagram, k == 2);
    NORMModels = std::make_unique<TSetOfModels>();
    // NORM_KD and NORM_LM are both defaults, and tests rely on it: an empty choice ends with the
    // first, a file too old to hold a norm scheme ends with the last.
    AddModel<TNORMModel>(*NORMModels, "Kelvatun Default", "NORM_KD", TModel_type::NORM_Min, true);
    AddModel<TNORMModel>(*NORMModels, "Basalt Tetrahedron", "NORM_BT", TModel_type::NORM_Min, false);
    AddModel<TNORMModel>(*NORMModels, "Verma et al. 2003", "NORM_V03", TModel_type::NORM_Min, false);
    AddModel<TNORMModel>(*NORMModels, "Le Maitre et al. 2002", "NORM_LM", TModel_type::NORM_Min, true);
}

// Turns one-based numbers, as used in the file's tags, into zero-based positions. The phase has to
// lie within 1 to MineralsNo.
inline TModel* MineralModel(int phase, int k) {
    return dynamic_cast<TModel*>(Mineral_Models[static_cast<std::size_t>(phase - 1)]->item(k - 1));
}
// Pads the name itself, so callers can write "CD02". The cast gives null when the model found is
// not a T, so T has to match the class the set was built with.
template <class T = TModel>
T* ByShort(const std::unique_ptr<TSetOfModels>& set, const std::string& shortName) {
    return dynamic_cast<T*>(set->getByNameShort(Pad8(shortName)));
}
inline TBufferModel* Buffer(const std::string& name) { return FindBuffer(name); }

// Fills every field that the parameter file holds, and the D values, with values that depend on
// the seed (1 or 2 give values that differ in every field, booleans included).
inline void FillSettings(int seed) {
    int k = 0;
    // d and b advance the same counter, so a value depends on its field's position. For seed 1
    // four booleans come first, so A_fe3Fo is call 5 and gets 1000 + 2.5 + 0.25 = 1002.75.
    // Multiples of a quarter are exact in binary and can be compared with == after a trip through
    // text.
    auto d = [&] { return seed * 1000 + (++k) * 0.5 + 0.25; };
    // The first field is true for seed 1 (1 + 1 is even) and false for seed 2 (1 + 2 is odd).
    auto b = [&] { return ((++k) + seed) % 2 == 0; };
    TParameters& P = Frac_Param;
    const bool one = seed % 2 == 1;

    TFugacity_control& f = P.fugacity;
    f.ModFor_Fe_Oxidation = ByShort<TOxidationModel>(MeltOxidationModels, one ? "FeOx03" : "FeOx06");
    f.ModFor_S_Oxidation = ByShort<TOxidationModel>(MeltOxidationModels, one ? "SOx05" : "SOx03");
    f.NBuf = Buffer(one ? "Ni-NiO" : "Fe-W_H21");
    // The comma operator evaluates from left to right, which fixes the order in which the counter
    // is used.
    f.Fe3Fo = b(), f.Fe_ratio = b(), f.Fe3_separate = b(), f.buffer = b();
    f.A_fe3Fo = d(), f.B_Fe3Fo = d(), f.BufShift = -d(), f.Fe2_Fe3_const = d();

    TNorm_Parameters& n = P.Norm;
    n.norm_Fe_ratio = b(), n.norm_fe3_0 = b(), n.norm_fe3_separate = b(), n.use_CO2 = b();
    n.norm_fe3_Middlemost89 = b(), n.norm_fe3_LeMaitre76_v = b(), n.norm_fe3_LeMaitre76_p = b(), n.use_Na2CO3 = b();
    n.norm_Fe3_FeTot_const = d() / 10000, n.norm_S6_Stot = d();  // a ratio: 0..1
    n.ModFor_NORM = ByShort<TNORMModel>(NORMModels, one ? "NORM_V03" : "NORM_BT");

    TOutput_conditions& o = P.output_conditions;
    o.IntofFrac = d(), o.IntOfTemp = d(), o.IntofFo = d(), o.IntOfPig = d(), o.IntofCpx = d(), o.IntOfAn = d(),
    o.IntOfOpx = d();
    o.OutputFrac = b(), o.OutputFo = b(), o.OutputAn = b(), o.OutputCpx = b(), o.OutputOpx = b(),
    o.OutputPig = b(), o.OutputTemp = b();

    TProfileParameters& pr = P.profile_conditions;
    // size is divided by 10 to stay within the 1 to 1000 that a load clamps it to: seed 1 gives
    // 1017.25 / 10 = 101.725. Undivided it would come back as 1000 and the read-back comparison
    // would fail.
    pr.Cool_int = d(), pr.size = d() / 10, pr.step = d(), pr.Reeq_Perc = d(), pr.Cool_Rate = d(), pr.T_reheat = d();
    pr.DoReheating = b(), pr.PreviousResult = b(), pr.InstantCooling = b();
    pr.traces_choice = one ? 3 : 2;

    TStopConditions& s = P.stop_conditions;
    s.LastFrac = d(), s.LastFo = d(), s.LastTemp = d(), s.LastCpx = d(), s.LastPig = d(), s.LastAn = d(),
    s.LastOpx = d(), s.LastMgO = d();
    s.StopFrac = b(), s.StopMgO = b(), s.StopTemp = b(), s.StopFo = b(), s.StopAn = b(), s.StopCpx = b(),
    s.StopOpx = b(), s.StopPig = b();

    TAdditionalOlivineModel& ol = P.OlivModels;
    ol.KdConst = b(), ol.KdSD94 = b(), ol.KdFunct = b(), ol.KdToplis = b(), ol.use_Kd_olivine = b();
    ol.Kd = d(), ol.AForKd = d(), ol.BForKd = -d(), ol.CForKd = d();

    P.ModFor_Fluid_Saturation = ByShort(MeltSaturationModels, one ? "Fl07" : "Fl03");
    P.ModFor_S_Saturation = ByShort(MeltSaturationModels, one ? "SSat05" : "SSat01");
    P.ModFor_SO3_Saturation = ByShort(MeltSaturationModels, one ? "SO3S04" : "SO3S01");
    P.ModFor_Zr_Saturation = ByShort(MeltSaturationModels, one ? "ZrS03" : "ZrS01");
    P.ModFor_Ap_Saturation = ByShort(MeltSaturationModels, one ? "ApS02" : "ApS01");

    TClassifDiagram_Parameters& c = P.ClassifDiagram;
    c.ClDg_Fe_ratio = b(), c.ClDg_fe3_0 = b(), c.ClDg_fe3_separate = b(), c.ClDg_fe3_Middlemost89 = b(),
    c.ClDg_fe3_LeMaitre76_v = b(), c.ClDg_fe3_LeMaitre76_p = b();
    // The counter stands at 73 here, so seed 1 gives (1000 + 36.5 + 0.25) / 10000 = 0.103675, the
    // text by which the writer test finds the diagram lines.
    c.ClDg_Fe3_FeTot_const = d() / 10000;
    c.ModFor_ClassifDiagram.clear();
    // The reader lists the chosen diagrams in the set's order.
    for (const char* sn : one ? std::vector<const char*>{"CD01", "CD03", "CD04"} : std::vector<const char*>{"CD02"})
        c.ModFor_ClassifDiagram.push_back(ByShort<TClassif_DiagramModel>(ClassifDiagramModels, sn));

    P.ModForDens = one ? TModelForDensity::Iacovino : TModelForDensity::Nelson;
    P.ModForVisc = one ? TModelForViscosity::Giordano : TModelForViscosity::Bottinga;
    P.ModFor_Olivine_FeMg_D = TModelForFeMg_Olivine_Diffusion::Chakraborty_1997;  // the only value

    P.CalcStep = d(), P.Taccuracy = d(), P.Fe3accuracy = d(), P.MinCompParam_Accuracy = d(),
    P.Large_T_Error_Threshold = d(), P.DissolveTrigger_Threshhold = d(), P.DissolveStepScaleFactor = d(),
    P.OxideCalcStepScaleFactor = d(), P.MinCompParamError_Threshold = d(),
    P.DeltaPeritectic_CalcStepScaleFactor = d(), P.DeltaPeritectic_CalcStep_Threshold = d(),
    P.Fluid_OVerSat_Adj_factor = d(), P.S_Fe_Exchange_step = d(), P.LgfO2_accuracy = d(),
    P.Sulfide_Dissolution_Threshold_Adjustment = d();
    P.H2OCotectic = b(), P.H2Osaturated = b(), P.Sulfide_saturated = b();
    P.PlagModels.use_LT2004_forFe_in_Plag = b(), P.PlagModels.use_WL2015_forAn_in_Plag = b();

    TReplenishmentPrameters& r = P.replenishment;
    r.Do_Recharge = b(), r.Use_Recharge_trigger_MgO = b(), r.Use_Recharge_trigger_percent = b(),
    r.Use_Recharge_trigger_melt_percent = b();
    r.Recharge_fraction = d(), r.Recharge_trigger_MgO = d(), r.Recharge_trigger_percent = d(),
    r.Recharge_trigger_melt_percent = d(), r.Eruption_fraction = d();

    for (int i = 1; i <= MineralsNo; ++i) {
        // Seed 1 takes a mineral's last model and seed 2 its first. With a single model these
        // would be the same, so seed 2 leaves such minerals empty and the pointer still differs.
        const int count = Mineral_Models[static_cast<std::size_t>(i - 1)]->count();
        // Seed 1: mineral 4 has no model; seed 2: minerals 5 and those with one model have none.
        if ((one && i == 4) || (!one && (i == 5 || count == 1)))
            Fractionation_Models[i] = nullptr;
        else
            Fractionation_Models[i] = MineralModel(i, one ? count : 1);
        // A checkerboard that the other seed inverts: for seed 1, Olv01 gives 1 + 1 + 1 = 3 and is
        // off, Olv02 gives 4 and is on.
        for (int m = 1; m <= count; ++m) MineralModel(i, m)->inCalculations_MLA = (i + m + seed) % 2 == 0;
    }

    // Has to follow the loop above, since the choice of "Model" below looks at whether the mineral
    // has one.
    for (int i = 1; i <= MineralsNo; ++i) {
        TMineralOptions& mo = SetofMineralOptions[i];
        mo.Mineral_Name = std::string(Phase_Names[i]) + (one ? " <one> & co" : " two");
        mo.Pressure_correction = b(), mo.H2O_correction = b(), mo.Trace_correction = b(), mo.T_limit = b(),
        mo.Mg_limit = b(), mo.Fo_limit = b(), mo.Comp_limit = b();
        mo.Pressure_correction_coeff = d(), mo.H2O_correction_A = d(), mo.H2O_correction_B = d(),
        mo.H2O_corr_A_poly = d(), mo.H2O_corr_B_poly = -d(), mo.H2O_corr_C_poly = d();
        mo.ModForH2O_corr = static_cast<TModelForH2O_Corrections>((i + seed) % 9);
        mo.LastT_lim = d(), mo.LastMg_lim = d(), mo.LastFo_lim = d(), mo.LastComp_lim = d(), mo.Frac_Percent = d();
        // Methods a D-value file holds as they are: "Model" only for a mineral with a model.
        for (int j = 1; j <= ModelElementsNo; ++j) {
            // Mineral 1, element 2, seed 1: (7 + 2 + 1) % 4 = 2 selects a trace model, number 1 +
            // (1 + 2 + 2) % 6 = 6, stored as "Tr06    ".
            const int pick = (i * 7 + j + seed) % 4;
            mo.TraceCalcMethod[j] = pick == 0                                      ? "Kd"
                                    : pick == 1 && Fractionation_Models[i] != nullptr ? "Model"
                                    : pick == 1                                   ? "Kd"
                                                : Pad8(std::string("Tr").append(TwoDigits(1 + (i + j + pick) % 6)));
            D_Values[i][j] = seed * 10 + i + j / 64.0;
        }
    }

    TConditions& cd = Default_Assemblage.Parameters;
    cd.pressure.value = d(), cd.pressure.dPdT = d();
    cd.pressure.Pressure_Grad = b(), cd.pressure.Pressure_step = b();
    for (int row = 1; row <= MaxPressureSteps + 1; ++row) cd.pressure.steps[row][1] = d(), cd.pressure.steps[row][2] = d();
    cd.temperature = d(), cd.LgfO2 = -d();
    TMeltInclusions& mi = Default_Assemblage.MI_param;
    mi.Host_comp = d(), mi.Final_Fe = d();
    // Seed 1 has the characters that need care in tagged text: the line break, < and & are written
    // as entities, while the quotes and > stay as they are.
    mi.Comments = one ? "line one\r\nline <two> & \"three\" > four" : "plain comment";
    mi.Host_mineral = one ? "Olivine" : "Orthopyroxene";

    TOptions& op = Options;
    op.DataFromFile = b(), op.StopParamsFromFile = b(), op.PressureFromFile = b(), op.ExportFile = b(),
    op.WholeFile = b();
    op.Default_prefix = one ? "Pref1" : "Pref2";
    op.User_prefix = one ? "user_one" : "user_two";
    op.Delimiter = one ? '\t' : '|';
    // With a switch off, saving empties the matching file name in Options too, so both seeds keep
    // the switches on.
    op.SaveDataFileNameWithParams = true;
    op.SaveDsFileNameWithParams = true;
    // Within one seed the CSV delimiter and the decimal separator have to differ, because the
    // loader refuses a file in which they are equal.
    op.CSV_Delimiter = one ? ',' : ';';
    op.DecimalSeparator = one ? '.' : ',';
    op.ReferenceBuffer = one ? "Ni-NiO" : "Co-CoO";
    op.ApplyCorrectionsToALLModels = b(), op.UseComponentsOnScreen = b(), op.OutputElementsToFiles = b(),
    op.OutputCumulateToFiles = b();
}

// Everything a parameter-file load may change.
struct TLoadState {
    TParameters frac_param;
    TOptions options;
    TAssemblage default_assemblage;
    TSetOfAssemblages samples;
    TSetOfMineralOptions mineral_options;
    TFractionationModels models;
    TD_Values d_values;
    TDataFileColumns columns;
    std::vector<int> traces;
    std::vector<int> volatiles;
    std::vector<bool> mla;

    static TLoadState Take() {
        // Positional: the initialisers follow the order of the members, and mla starts empty.
        TLoadState s{Frac_Param,           Options,  Default_Assemblage, DataFile_Assemblages, SetofMineralOptions,
                     Fractionation_Models, D_Values, DataFile_Columns,   Selected_Traces,      Selected_Volatiles,
                     {}};
        // These flags live in the models, not in the settings. They are gathered mineral by
        // mineral, so equal positions mean the same model.
        for (const auto& set : Mineral_Models)
            for (const auto& m : set->models()) s.mla.push_back(dynamic_cast<TModel&>(*m).inCalculations_MLA);
        return s;
    }
    friend bool operator==(const TLoadState&, const TLoadState&) = default;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TTempDir {
public:
    // mkdtemp overwrites the six X in the buffer and creates the folder, so it needs a writable
    // string, and path_ is taken from it afterwards.
    TTempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "klv_param_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TTempDir() {
        // With an error_code remove_all reports a failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Makes a folder the working directory for the life of the object.
class TWorkingDir {
public:
    // The old directory is read before the body changes it. The working directory belongs to the
    // whole process, so relative paths everywhere are affected until the object is gone.
    explicit TWorkingDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~TWorkingDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

private:
    std::filesystem::path previous_;
};

// Binary mode keeps CR LF as two bytes, which the layout checks need. A file that cannot be opened
// gives an empty string.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The lines of a file written with CR LF.
inline std::vector<std::string> SplitCrLf(const std::string& bytes) {
    // A final CR LF adds no empty line, and a rest without one is kept: "a\r\nb" and "a\r\nb\r\n"
    // both give a and b. A lone LF stays inside its line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t at = bytes.find("\r\n", start);
        if (at == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, at - start));
        start = at + 2;
    }
    return lines;
}

// The counterpart of SplitCrLf: the last line gets CR LF too, and an empty list gives an empty
// file.
inline void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    WriteFileBytes(path, bytes);
}

// Without the environment variable the folder is relative, so the tests have to be started from
// the directory that contains tests/data.
inline std::string TestDataDir() {
    const char* dir = std::getenv("KELVATUN_TEST_DATA");
    return dir ? std::string(dir) : std::string("tests/data");
}

}  // namespace klv::paramtest
