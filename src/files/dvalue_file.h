#pragma once
// The D-value set file: the partition coefficient D of every mineral 1..17 and
// model element 1..51 (the trace elements, then the volatiles) and the way D is
// obtained ("Kd": the constant; "Model": the mineral's chosen model; else the
// 8-character short name of a trace partition model), as tab-separated text:
//
//   line 1      "Mineral" and the 51 element names
//   lines 2-18  per mineral its short name and the 51 D values
//   line 19     41 hyphens
//   line 20     the header again
//   lines 21-37 per mineral its short name and the 51 methods ("M:" and the
//               model's short name for "Model")
//
// Both routines run on the window's thread and report their failures
// themselves (information box, debug pane).

#include <functional>
#include <string>

#include "core/checked_array.h"
#include "core/declarations.h"
#include "core/program_state.h"

namespace klv {

// The method of every mineral 1..17 and model element 1..51.
using TD_Methods = RArray2<std::string, 1, MineralsNo, 1, ModelElementsNo>;

// The current methods, from SetofMineralOptions[p].TraceCalcMethod.
TD_Methods CurrentDMethods();
// Puts Methods back into SetofMineralOptions.
void SetCurrentDMethods(const TD_Methods& Methods);

// The main window's label that names the D-value set in force. The window
// installs a function that sets it; without one the text is dropped.
using TLabelSetter = std::function<void(const std::string& Text)>;
// Installs Setter (empty: none) and returns the one installed before.
TLabelSetter InstallDValuesLabel(TLabelSetter Setter);

// Writes the set into FileName (through a temporary file renamed over it, so a
// failed save leaves an existing file as it was). A "Model" method is written
// as "M:" and the short name of the mineral's entry in Models; a mineral
// without one gets "Kd" there. True on success, and then
// Options.FileWith_D_Values is FileName; on an input/output error the
// information box says so and the result is false.
bool SaveDValuesFile(const std::string& FileName, const TD_Methods& Methods, const TD_Values& D,
                     const TFractionationModels& Models);
// The same with the program's chosen models, Fractionation_Models.
bool SaveDValuesFile(const std::string& FileName, const TD_Methods& Methods, const TD_Values& D);

// Reads FileName into the three tables, changing them in place as it goes (on
// a false result they keep what was read so far; the caller holds the copy to
// go back to). True on success: Options.FileWith_D_Values := FileName, the
// label names the file and the debug pane gets a line. False after an
// input/output error or a malformed file, each with its information box.
// A D value that does not read whole, or lies outside 0..1E8, is read as its
// longest leading number clamped to those bounds (an unreadable one as 0),
// and a line in the debug pane names it. Every cell is matched without the
// blanks around it, of any kind (no-break and other Unicode spaces too), so a
// method cell "Kd" followed by blanks reads as "Kd".
bool LoadDValuesFile(const std::string& FileName, TD_Methods& Methods, TD_Values& D, TFractionationModels& Models);

}  // namespace klv
