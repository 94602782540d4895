#pragma once
// Collecting the result files of a run into one workbook (.xlsx).
//
// The file set of a prefix (a path) is every regular file of the prefix's
// folder whose name begins with the prefix's file-name part and ends with
// ".csv", matched literally. Each file becomes one sheet: as a spreadsheet
// program would name a sheet opened from that file (the file name without its
// extension, cut to 31 characters; characters a sheet name cannot hold become
// "_"; a name already taken gets " (2)", " (3)" ...). Files are listed in name
// order and each sheet is put in front of the sheets before it, so the sheets
// stand in the reverse of that order. A field that reads whole as a number
// with the run's decimal separator is a numeric cell; any other field is text.
//
// The workbook replaces the one before as every file the program replaces
// whole (see text_file.h): it is written under a temporary name of its own
// beside it, takes its mode, is synced and is renamed over it once complete,
// so a failed export leaves the workbook before as it was. A link is
// followed and stays a link; no other file is touched.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace klv {

// True when a file name belongs to the file set of a prefix whose file-name
// part is PrefixName: it begins with PrefixName and ends with ".csv".
bool IsResultFileOfPrefix(std::string_view FileName, std::string_view PrefixName);

// The matching regular files, in name order.
std::vector<std::filesystem::path> ResultFilesOfPrefix(const std::string& Prefix);

// The sheet name of a result file (before making it unique).
std::string SheetNameOfFile(const std::filesystem::path& File);

// The cells of one row of a result file, read as CSV: a cell in double quotes
// may hold the delimiter, line breaks and doubled quotes ("" for ").
std::vector<std::string> SplitResultLine(std::string_view Line, char CsvDelimiter);
// False while Text ends inside a quoted cell (the row goes on in the next line).
bool ResultRecordComplete(std::string_view Text);

struct TWorkbookExport {
    std::string Workbook;             // Prefix + ".xlsx"; empty when no file matched
    std::vector<std::string> Sheets;  // sheet names in the workbook's order
};

// Writes Prefix + ".xlsx" from the file set of Prefix. Nothing is written when
// no file matches. Raises EInOutError when a file cannot be read or the
// workbook cannot be written.
TWorkbookExport ExportResultFilesToWorkbook(const std::string& Prefix, char DecimalSeparator, char CsvDelimiter);

// The prefix named by a result file chosen by the user: the path without its
// extension, less its last two characters (a run's main table is the prefix
// followed by "__"). The cut never reaches into the folder: a file name that
// is too short gives an empty prefix.
std::string PrefixOfChosenResultFile(const std::string& FileName);

}  // namespace klv
