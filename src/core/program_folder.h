#pragma once
// The folder of the program's own files.

#include <string>

namespace klv {

// The folder of the program's own files (Options.Initial_Dir of the program
// defaults), with a trailing '/': the working directory when it is writable,
// else the per-user data folder ($XDG_DATA_HOME or ~/.local/share, then
// "Kelvatun/"), created when missing; the working directory when neither can
// be had.
std::string DetermineProgramFolder();

// The value determined at start-up (empty before SetProgramFolder).
const std::string& ProgramFolder();
void SetProgramFolder(std::string Folder);

}  // namespace klv
