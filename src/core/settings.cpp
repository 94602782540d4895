#include "core/settings.h"

#include <cstdlib>

namespace klv {

std::optional<std::string> DeveloperAccessCode() {
    const char* code = std::getenv(DeveloperCodeVariable);
    if (code == nullptr || *code == '\0') return std::nullopt;
    return std::string(code);
}

bool DeveloperAccessCodeMatches(std::string_view typed) {
    const std::optional<std::string> code = DeveloperAccessCode();
    if (!code) return false;
    // Compare every character whatever the first difference, so the time taken
    // does not tell how much of a guess was right.
    unsigned diff = typed.size() == code->size() ? 0u : 1u;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = i < code->size() ? (*code)[i] : '\0';
        diff |= static_cast<unsigned char>(typed[i] ^ c);
    }
    return diff == 0;
}

}  // namespace klv
