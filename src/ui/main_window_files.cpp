// The File, Tools and Help commands: parameter files, the data file, the
// output prefix, the program defaults, options, about, exit.

#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <filesystem>
#include <new>
#include <vector>

#include "core/declarations.h"
#include "core/exceptions.h"
#include "core/model_registry.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "files/data_file.h"
#include "files/parameter_file.h"
#include "ui/main_window.h"

namespace klv {

namespace {

const QString ParamFileFilter = QStringLiteral("Kelvatun Parameters Files |*.KlvParam");
const QString ParamFileExtension = QStringLiteral("KlvParam");
const std::string DeveloperParamFile = "CalcParams.xml";

std::string FileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Every setting a parameter file can change, taken before a load and put back
// when the load fails.
class TSettingsSnapshot {
public:
    TSettingsSnapshot()
        : param_(Frac_Param),
          options_(Options),
          onScreen_(Default_Assemblage),
          profile_(Profile_Assemblage),
          samples_(DataFile_Assemblages),
          columns_(DataFile_Columns),
          mineralOptions_(SetofMineralOptions),
          models_(Fractionation_Models),
          dValues_(D_Values),
          traces_(Selected_Traces),
          volatiles_(Selected_Volatiles),
          melts_(MELTS_Param) {
        for (const auto& set : Mineral_Models)
            for (const auto& model : set->models())
                if (auto* m = dynamic_cast<TModel*>(model.get())) mla_.push_back(m->inCalculations_MLA);
    }

    void Restore() const {
        Frac_Param = param_;
        Options = options_;
        Default_Assemblage = onScreen_;
        Profile_Assemblage = profile_;
        DataFile_Assemblages = samples_;
        DataFile_Columns = columns_;
        SetofMineralOptions = mineralOptions_;
        Fractionation_Models = models_;
        D_Values = dValues_;
        Selected_Traces = traces_;
        Selected_Volatiles = volatiles_;
        MELTS_Param = melts_;
        std::size_t k = 0;
        for (const auto& set : Mineral_Models)
            for (const auto& model : set->models())
                if (auto* m = dynamic_cast<TModel*>(model.get()); m && k < mla_.size()) m->inCalculations_MLA = mla_[k++];
    }

private:
    TParameters param_;
    TOptions options_;
    TAssemblage onScreen_;
    TAssemblage profile_;
    TSetOfAssemblages samples_;
    TDataFileColumns columns_;
    TSetOfMineralOptions mineralOptions_;
    TFractionationModels models_;
    TD_Values dValues_;
    std::vector<int> traces_;
    std::vector<int> volatiles_;
    TMELTS_Param melts_;
    std::vector<bool> mla_;
};

}  // namespace

void Tfrm_main::SaveParametersasDefault1Click() {
    if (!SaveParametersFile(std::string(DefaultParamFileName))) return;
    Lbl_Parameters_->setText(QStringLiteral("Parameters: last saved to Default.KlvParam"));
    AddLineToDebugOutput(QStringLiteral("Parameters file \"Default.KlvParam\" saved successfuly"));
}

void Tfrm_main::SaveParameterstofile1Click() {
    QString name;
    if (DeveloperMode) {
        name = QString::fromStdString(DeveloperParamFile);
    } else {
        name = dialogs_.SaveFileName({ParamFileFilter, ParamFileExtension, QString()});
    }
    if (name.isEmpty()) return;
    const std::string file = name.toStdString();
    if (!SaveParametersFile(file)) return;
    Lbl_Parameters_->setText("Parameters: last saved to " + QString::fromStdString(FileNamePart(file)));
    AddLineToDebugOutput("Parameters file \"" + name + "\" saved successfuly");
}

void Tfrm_main::SaveFileas1Click() {
    const QString name = dialogs_.SaveFileName({QStringLiteral("Kelvatun Result Files |*.csv"), "csv", QString()});
    if (!name.isEmpty()) {
        // The chosen name only gives the prefix of the result files.
        const QFileInfo info(name);
        Options.User_prefix = info.completeBaseName().toStdString();
        std::string folder = info.absolutePath().toStdString();
        if (folder.empty() || folder.back() != '/') folder.push_back('/');
        Options.Saving_Dir = folder;
        Options.ExportFile = true;
    }
    UpdateComponents(false);
}

void Tfrm_main::LoadDefaultSetofParameters1Click() {
    DefaultParameters(true, " ");
    UpdateComponents(false);
}

void Tfrm_main::LoadParametersfromfile1Click() {
    QString name;
    if (DeveloperMode) {
        name = QString::fromStdString(DeveloperParamFile);
    } else {
        name = dialogs_.OpenFileName({ParamFileFilter, ParamFileExtension, QString()});
    }
    if (name.isEmpty()) return;

    // The rollback copy is a saved parameter set: saving one empties the names
    // of the data file and the D-value file whose "save the name" switches are
    // off, so that the loaded file's own data file and D values are read.
    if (!Options.SaveDataFileNameWithParams) Options.DatafileName.clear();
    if (!Options.SaveDsFileNameWithParams) Options.FileWith_D_Values.clear();
    // The settings as they are, to put back when the load fails. Kept in
    // memory, so that a load needs no writable working folder.
    const TSettingsSnapshot before;
    bool dsLoaded = false;
    std::string errorText;
    const std::string file = name.toStdString();
    const bool result = LoadParametersFile(file, dsLoaded, errorText);
    if (!ParametersLoadSucceeded(result, errorText)) {
        // The loader has said why; the settings are those of before the command.
        before.Restore();
        return;
    }
    if (dsLoaded)
        Lbl_D_->setText("D values: loaded from " + QString::fromStdString(FileNamePart(Options.FileWith_D_Values)));
    UpdateComponents(false);
    AddLineToDebugOutput("Parameters file \"" + name + "\" loaded successfuly");
    Lbl_Parameters_->setText("Parameters: last loaded from " + QString::fromStdString(FileNamePart(file)));
}

void Tfrm_main::OpenDataFile() {
    if (openAnalysesDir_.isEmpty()) openAnalysesDir_ = QString::fromStdString(Options.Initial_Dir);
    const QString name = dialogs_.OpenFileName(
        {QStringLiteral("Data files (*.csv, *.dat)|*.csv; *dat|All files (*.*)|*.*"), QString(), openAnalysesDir_});
    if (name.isEmpty()) {
        Options.WholeFile = false;
        return;
    }

    const std::string file = name.toStdString();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        // Nothing was read: the file loaded before, if any, stays.
        dialogs_.Information("File " + name + " does not exists.");
        UpdateComponents(false);
        return;
    }
    bool read = false;
    std::vector<TDataFileRepair> repairs;
    std::vector<TDataFileRefusal> refusals;
    std::size_t refused = 0;
    try {
        read = ReadDataFile(file, &repairs, &refusals, &refused);
    } catch (const EInOutError&) {
        read = false;  // the reader has said why
    }
    // Every line that was not read and every value changed on reading, where
    // the user looks; the debug pane is hidden by default.
    std::string summary;
    try {
        for (const std::string& line : DataFileLoadReport(file, repairs, refusals, refused))
            AddLineToOutput(QString::fromStdString(line));
        if (read) summary = DataFileLoadSummary(file, repairs, refusals, refused);
    } catch (const std::bad_alloc&) {
        summary = "Data file " + file + ": the refused lines and changed values are too many to list.";
        AddLineToOutput(QString::fromStdString(summary));
    }
    if (read && !summary.empty()) dialogs_.Information(QString::fromStdString(summary));
    // A refused file changes nothing: the reader has kept the samples loaded
    // before, and they stay under their own file's name, with "Calculate all
    // analyses" as it was. A file that is read starts with one analysis.
    if (read) {
        Options.WholeFile = false;
        Options.DataFromFile = true;
        Options.DatafileName = file;
        openAnalysesDir_ = QFileInfo(name).absolutePath();
    }
    UpdateComponents(false);
}

void Tfrm_main::R1Click() {
    DefaultParameters(false, " ");
    UpdateComponents(false);
    AddLineToDebugOutput(QStringLiteral("Parameters have been reset to Program defaults"));
}

void Tfrm_main::Options1Click() {
    ParametersChanged = false;
    ExecDialog("Frm_Options");
    // Developer mode switches the debug pane on: the menu item says so.
    DebugOutput1_->setText(DebugOutput ? QStringLiteral("&DebugOutput On") : QStringLiteral("&DebugOutput Off"));
    UpdateComponents(ParametersChanged);
}

void Tfrm_main::About1Click() {
    if (ExecDialog("frm_about")) return;
    dialogs_.Information(QString::fromUtf8(Version_Text.data(), static_cast<int>(Version_Text.size())) + "\n" +
                         QString::fromUtf8(Release_Date_Text.data(), static_cast<int>(Release_Date_Text.size())));
}

void Tfrm_main::Exit1Click() { close(); }

}  // namespace klv
