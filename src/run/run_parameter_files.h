#pragma once
// The run-parameter files: beside its result tables every run leaves one
// delimited text file that describes its settings in sentences, one sentence
// a line, a value or choice in the field after it. The file is the run's
// output prefix + "___calc_param.csv", created anew; its first line is
// "Version " + the version text, its second the run's title.
//
// The members here describe the crystallisation run, the reverse run and the
// melt-liquidus-assemblage run. They read the run's settings on the calling
// thread (Calc_Options, Calc_Fractionation_Models, Calc_SetofMineralOptions),
// the selected elements and the partition coefficients, and what the caller
// hands over from its worker. A file that cannot be written raises
// EInOutError out of the writer; the lines written so far stay.
//
// The line builders (…Lines) return the lines without writing them; the
// shared pieces are for the members of the other runs.

#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

class TBaseModel;
class TModel;

// ---- members ------------------------------------------------------------------------------

// The crystallisation run: Params is the run's parameter record (Calc_Param
// as the worker passes it, with the mineral options' fractionated shares
// still in %); Mineral_Options, Current_Assemblage (pressure in kbar) and
// melt_index are the worker's.
std::vector<std::string> FracParameterLines(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                                            const TAssemblage& Current_Assemblage, int melt_index);
void PrintParametersFile_Fr(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                            const TAssemblage& Current_Assemblage, int melt_index);

// The reverse of crystallisation: the same inputs, from the reverse worker.
std::vector<std::string> ReverseParameterLines(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                                               const TAssemblage& Current_assemblage, int melt_index);
void PrintParametersFile_rev(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                             const TAssemblage& Current_assemblage, int melt_index);

// The melt liquidus assemblage: every model switched on for it
// (inCalculations_MLA) of every mineral set; Calc_Param and the run's mineral
// options; Pressure_kbar is that of the sample on screen.
std::vector<std::string> MLAParameterLines(double Pressure_kbar);
void PrintParametersFile_MLA(double Pressure_kbar);

// ---- shared pieces ---------------------------------------------------------------------

// The file of a run: Calc_Options.ExportFilePrefix + Ending.
inline constexpr std::string_view RunParameterFileEnding = "___calc_param.csv";
// Creates FileName anew and writes Lines (CR LF each), flushed and closed;
// raises EInOutError.
void WriteRunParameterFile(const std::string& FileName, const std::vector<std::string>& Lines);

// N(x): the number in the general form with the run's decimal separator.
std::string RunNumber(double x);
// The run's CSV delimiter as a one-character text.
std::string RunDelimiter();

// The text after "is calculated " of an H2O-correction line: "using:" + DELIM +
// the correction of O. DefaultText is the text of the Default choice.
std::string H2OCorrectionText(const TMineralOptions& O, std::string_view DefaultText = "Kelvatun default settings");

// The D-table cell of model element E (1..51: traces 1..43, volatiles 44..51)
// in phase Phase (1..17) with model M and mineral options O: "n/a" when M
// counts the element among its own major components, M's short name for the
// method "Model", the partition coefficient for "Kd", else the method's text.
std::string DTableCell(int E, int Phase, const TModel* M, const TMineralOptions& O);

// The symbol of model element E as the D tables write it.
std::string_view ModelElementSymbol(int E);

// The model elements of the selected volatiles and then the selected traces,
// in the order of the selections.
std::vector<int> SelectedModelElements();

// True when the D table is written: something is selected, and it is not
// the volatile O alone unless a sulfide model takes part (SulfideModel).
bool DTableWritten(bool SulfideModel);

// The name of a model, empty when there is none.
std::string ModelName(const TBaseModel* M);

}  // namespace klv
