#pragma once
// The parameter file: every setting of the program in one line-oriented text
// file in an XML-like notation, one element per line in a fixed order, with a
// version header. SaveParametersFile writes the newest version (426);
// LoadParametersFile reads every version from 400 on.
//
// Line forms (indentation is blanks only):
//   block opening   <tag type="TypeText">
//   block closing   </tag>
//   element         <tag type="TypeText">value</tag>   (some elements have no type attribute)
// Values: Boolean "-1"/"0"; integers in decimal; doubles in the program's
// general number form (15 significant digits, the point); characters as their
// code; enumerations by identifier; models by their 8-character short name;
// the oxygen buffer by its full name. Text values are written with "&", "<",
// CR and LF as "&amp;", "&lt;", "&#13;" and "&#10;", so that any text reads
// back whole; the reader decodes exactly these four.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/checked_array.h"
#include "core/declarations.h"
#include "core/program_state.h"

namespace klv {

// ---- versions -----------------------------------------------------------------

constexpr int ParamFileVersionsNo = 16;       // versions 400 .. 426
constexpr int ParamFileVersionColumnsNo = 28;
constexpr int ParamFileVersion_Int = 426;     // the version this program writes
constexpr int ParamFileVersionNo = 16;        // its row of the version table

// Columns of a row of the version table.
enum ParamFileVersionColumn : int {
    pvVersion_int = 0,
    pvElementsNo = 1,
    pvMineralsNo = 2,
    pvTracesNo = 3,
    pvVolatilesNo = 4,
    pvClassifDiagramModels = 5,
    pvNORMModels = 6,
    pvTraceModels = 7,
    pvMeltOxidationModels = 8,
    pvBufferModels = 9,
    pvMeltSaturationModels = 10,
    pvMineralModels1 = 11,  // MineralModels_i is column pvMineralModels1 + i - 1
};

using TParamFileVersionRow = RArray<int, 0, ParamFileVersionColumnsNo - 1>;
using TParamFileVersionTable = RArray<TParamFileVersionRow, 1, ParamFileVersionsNo>;

// Row k describes the file version whose VersionNo is k: version_int, then the
// counts that a file of that version carries (0: none of them).
extern const TParamFileVersionTable ParamFileVersionTable;

// The run-time copy the reader consults. It starts equal to the constant
// table; CopyParamFileVersionTable writes the constant table into it again.
extern TParamFileVersionTable ParamFileVersions;

void CopyParamFileVersionTable();

// ---- writer -------------------------------------------------------------------

// The lines of the file (without line ends) written from the current settings
// and model sets, exactly as SaveParametersFile writes them. Changes nothing.
std::vector<std::string> ParameterFileLines();

// Writes every setting to FileName (a relative name resolves against the
// working directory), through a temporary file in the same folder renamed
// over the target, so that a failed save leaves an existing file as it was.
// Before writing, Options.DatafileName is emptied when
// Options.SaveDataFileNameWithParams is false, and Options.FileWith_D_Values
// when Options.SaveDsFileNameWithParams is false. On any input/output failure
// shows "An error writing to <FileName>. Either the file with this name is
// opened in another program, or there is a disk problem. Saving parameters is
// aborted." and returns false.
bool SaveParametersFile(const std::string& FileName);

// ---- reader -------------------------------------------------------------------

// Reads FileName into the settings (Frac_Param, Options, Default_Assemblage's
// conditions and melt-inclusion settings, SetofMineralOptions,
// Fractionation_Models, the models' melt-liquidus-assemblage flags) and loads
// the data file (ReadDataFile) and the D-value set (LoadDValuesFile) it names.
//   loaded:                 true,  ErrorText empty
//   file does not exist:    false, ErrorText empty (message shown)
//   input/output error:     false, ErrorText empty (message shown)
//   line or file too large: false, ErrorText empty (message shown; TTextLimits)
//   content rejected:       true,  ErrorText the reason (shown)
// A model, buffer or enumeration value that names nothing known is not taken
// (the current choice stays, or an empty one takes the set's default) and the
// debug pane names it.
// A load counts as successful only when the result is true and ErrorText is
// empty. Every load that does not succeed leaves all settings, the data-file
// samples, the D values and the model flags exactly as they were before it,
// and DsLoaded false (the D-value label keeps its text). DsLoaded is true when
// the D-value set was loaded.
// Options after a load: ExportFile is true; Initial_Dir is the program's
// folder chosen at start-up (ProgramFolder; before start-up has chosen one,
// its value before the load, or DetermineProgramFolder when that is empty);
// Default_prefix is "Klv_Otpt"; User_prefix keeps only the file-name
// part of what the file holds; a reference buffer that names no oxygen buffer
// becomes "QFM" (with a line in the debug pane); an empty Saving_Dir becomes
// Initial_Dir. A data file named in the file is not read when one is loaded
// already, except when reading the rollback copy "Paramtemp.xml"; it is read
// after the whole Options block, with the CSV delimiter and decimal separator
// that the file sets. The file is read line by line as the walk goes. A CSV
// delimiter that is a line break, or a decimal separator that is a control
// character, a digit or a letter, is refused as an incorrect format.
bool LoadParametersFile(const std::string& FileName, bool& DsLoaded, std::string& ErrorText);

// True when a load's outcome counts as successful.
inline bool ParametersLoadSucceeded(bool Result, const std::string& ErrorText) {
    return Result && ErrorText.empty();
}

// ---- text values ----------------------------------------------------------------

// "&" -> "&amp;", "<" -> "&lt;", CR -> "&#13;", LF -> "&#10;".
std::string EncodeParamText(std::string_view Text);
// The reverse of EncodeParamText; any other "&" sequence is kept as it is.
std::string DecodeParamText(std::string_view Text);

// ---- the D-value dialog ------------------------------------------------------------

// Refreshes the D-value dialog from the settings after the reader loaded the
// D-value set a parameter file names (and again when a later failure undid
// it). The window installs it; without one nothing is refreshed.
using TDTableRefresh = std::function<void()>;
// Installs Refresh (empty: none) and returns the one installed before.
TDTableRefresh InstallDTableRefresh(TDTableRefresh Refresh);
// Calls the installed refresh, if there is one.
void RefreshDTable();

}  // namespace klv
