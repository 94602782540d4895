// "Export to MS Excel": the result files of a run collected into one workbook.

#include <QFileInfo>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "files/workbook_export.h"
#include "run/calc_thread.h"
#include "ui/form_utils.h"
#include "ui/main_window.h"

namespace klv {

// The page is recognised by its tab caption, so renaming a tab means changing the text here as
// well. On the Olivine MI page a checked iron-loss button wins over the cooling setting, which
// only then chooses between _PIC and _PCR.
QString Tfrm_main::ExportSuffixOfActivePage() const {
    const QString page = engine_ != nullptr ? engine_->tabText(engine_->currentIndex()) : QString();
    if (page == QStringLiteral("Olivine MI")) {
        if (ironloss_ != nullptr && ironloss_->isChecked()) return QStringLiteral("_IRL");
        return Frac_Param.profile_conditions.InstantCooling ? QStringLiteral("_PIC") : QStringLiteral("_PCR");
    }
    if (page == QStringLiteral("Reverse Crystallisation")) return QStringLiteral("_REV");
    if (page == QStringLiteral("Crystallisation")) return QStringLiteral("_FRAC");
    if (page == QStringLiteral("Melt Liquidus Association")) return QStringLiteral("_MLA");
    if (page == QStringLiteral("Normative Mineralogy")) return QStringLiteral("_NORM");
    if (page == QStringLiteral("Classifications")) return QStringLiteral("_ClDg");
    return QString();  // "MELTS", "Development": every kind of the prefix
}

void Tfrm_main::ExportlastresultstoMSExcel1Click() {
    Options.FileToExcel = OutputPrefix(Options, ExportSuffixOfActivePage().toStdString());
    ExportToExcel();
}

void Tfrm_main::ExportoldresultstoMSExcel1Click() {
    // Emptied before the dialog, so cancelling leaves no prefix from an earlier export behind.
    Options.FileToExcel.clear();
    const QString name = dialogs_.OpenFileName(
        {QStringLiteral("Data files (*.csv, *.dat)|*.csv; *dat|All files (*.*)|*.*"), QString(),
         QString::fromStdString(Options.Saving_Dir.empty() ? Options.Initial_Dir : Options.Saving_Dir)});
    if (name.isEmpty()) return;
    // An empty prefix means there is nothing to collect, and the export is not started.
    Options.FileToExcel = PrefixOfChosenResultFile(name.toStdString());
    if (!Options.FileToExcel.empty()) ExportToExcel();
}

// Works from Options.FileToExcel, which both commands set beforehand. Only EInOutError is handled
// here; other exceptions pass to the caller.
void Tfrm_main::ExportToExcel() {
    const std::string prefix = Options.FileToExcel;
    TWorkbookExport done;
    try {
        done = ExportResultFilesToWorkbook(prefix, Options.DecimalSeparator, Options.CSV_Delimiter);
    } catch (const EInOutError& e) {
        dialogs_.Information(QStringLiteral("The workbook could not be written: ") + QString::fromStdString(e.what()));
        return;
    }
    // An empty workbook name is how the export reports that no file matched the prefix.
    if (done.Workbook.empty()) {
        dialogs_.Information(QStringLiteral("No result files match ") + QString::fromStdString(prefix) +
                             QStringLiteral("*.csv. Nothing was exported."));
        return;
    }
    const QString book = QString::fromStdString(done.Workbook);
    if (!OpenUrl(QUrl::fromLocalFile(book).toString(QUrl::FullyEncoded)))
        dialogs_.Information(QStringLiteral("The workbook was written to ") + book +
                             QStringLiteral(", but no program could be started to open it."));
}

}  // namespace klv
