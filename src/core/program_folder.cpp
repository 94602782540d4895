/*
 * Chooses the first writable folder among the working directory and a per-user data folder, and
 * keeps one path for the whole process. DetermineProgramFolder stores nothing, so ProgramFolder
 * stays empty until its result is passed to SetProgramFolder.
 */
#include "core/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace klv {

namespace {

std::string TheProgramFolder;

std::string WithTrailingSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

// With the error code a missing or unreadable path gives false instead of an exception.
bool WritableFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}


}  // namespace

std::string DetermineProgramFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec && WritableFolder(cwd)) return WithTrailingSlash(cwd.string());

    fs::path base;
    // Relative or empty values are passed over. With no usable XDG_DATA_HOME, HOME=/home/u gives
    // /home/u/.local/share/Kelvatun/.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = fs::path(home) / ".local" / "share";
    }
    if (!base.empty()) {
        const fs::path folder = base / "Kelvatun";
        fs::create_directories(folder, ec);
        if (WritableFolder(folder)) return WithTrailingSlash(folder.string());
    }
    return ec || cwd.empty() ? std::string() : WithTrailingSlash(cwd.string());
}

const std::string& ProgramFolder() { return TheProgramFolder; }

void SetProgramFolder(std::string Folder) { TheProgramFolder = std::move(Folder); }

}  // namespace klv
