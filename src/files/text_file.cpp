#include "files/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

namespace klv {

TUtf8Char DecodeUtf8At(std::string_view Text, std::size_t Pos) {
    const auto b0 = static_cast<unsigned char>(Text[Pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n;
    std::uint32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07u;
    } else {
        return {};
    }
    if (Pos + n > Text.size()) return {};
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(Text[Pos + k]);
        if ((b & 0xC0u) != 0x80u) return {};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return {};
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return {};
    return {cp, n};
}

namespace {

constexpr std::size_t BlockSize = 64 * 1024;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string ErrorText(int code) { return std::generic_category().message(code); }

[[noreturn]] void RaiseIo(const std::string& path, std::string_view what, int code) {
    std::string message = path;
    message += ": ";
    message += what;
    if (code != 0) {
        message += ": ";
        message += ErrorText(code);
    }
    throw EInOutError(message, code);
}

// The length of the valid UTF-8 sequence that starts at s[i], or 0 when the
// bytes there do not form one.
std::size_t ValidSequenceLength(std::string_view s, std::size_t i) { return DecodeUtf8At(s, i).Length; }

// A size for messages: whole megabytes as "N MB", else bytes.
std::string SizeText(std::uint64_t bytes) {
    if (bytes >= 1'000'000 && bytes % 1'000'000 == 0) return std::to_string(bytes / 1'000'000) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

namespace {

bool IsLineEndByte(unsigned char c) { return c == '\n' || c == '\r'; }

// The delimiters files of fields use: Tab, blank, comma, semicolon and
// vertical bar. Another one (a data file's configured delimiter may be any
// character) counts as any other character of the Latin range.
bool IsDelimiterByte(unsigned char c) { return c == '\t' || c == ' ' || c == ',' || c == ';' || c == '|'; }

// What the units of one width (2 or 4 bytes) and byte order show of a block.
// A unit's low byte is its first in little-endian order, its last in
// big-endian; its top byte the other end. A mark is a line-end or delimiter
// byte in a unit's low byte with every other byte of the unit zero: a line end
// or delimiter of text in that width and order.
struct TUnitTally {
    std::size_t units = 0;
    std::size_t lfMarks = 0, crMarks = 0;  // marks of LF and of CR
    std::size_t delimiterMarks = 0;        // marks of delimiters
    std::size_t reverseMarks = 0;          // a line-end or delimiter byte in the top byte, every other byte
                                           // zero: a mark of the reverse order
    std::size_t strays = 0;                // a line-end or delimiter byte in the low byte of a unit whose
                                           // other bytes are not all zero
    std::size_t endStrays = 0;             // of the strays, line ends
    std::size_t endsElsewhere = 0;         // line-end bytes in a unit's other bytes
    std::size_t lowZeros = 0, otherZeros = 0;  // zero bytes in the low byte, and in the others
    std::size_t latin = 0;                 // units whose low byte alone is not zero: characters below U+0100
    std::size_t nonScalars = 0;            // units of four bytes that are no code point
};

TUnitTally TallyUnits(std::string_view bytes, std::size_t width, bool little) {
    TUnitTally t;
    t.units = bytes.size() / width;
    unsigned char b[4];
    for (std::size_t u = 0; u < t.units; ++u) {
        for (std::size_t k = 0; k < width; ++k)
            b[k] = static_cast<unsigned char>(bytes[u * width + (little ? k : width - 1 - k)]);
        const unsigned char low = b[0], top = b[width - 1];
        bool restZero = true, belowTopZero = low == 0;
        for (std::size_t k = 1; k < width; ++k) {
            restZero = restZero && b[k] == 0;
            if (k + 1 < width) belowTopZero = belowTopZero && b[k] == 0;
            if (IsLineEndByte(b[k])) ++t.endsElsewhere;
            if (b[k] == 0) ++t.otherZeros;
        }
        if (low == 0) ++t.lowZeros;
        if (low != 0 && restZero) ++t.latin;
        const bool end = IsLineEndByte(low), delimiter = IsDelimiterByte(low);
        if (end || delimiter) {
            if (!restZero) {
                ++t.strays;
                if (end) ++t.endStrays;
            } else if (low == '\n') {
                ++t.lfMarks;
            } else if (low == '\r') {
                ++t.crMarks;
            } else {
                ++t.delimiterMarks;
            }
        }
        if (belowTopZero && (IsLineEndByte(top) || IsDelimiterByte(top))) ++t.reverseMarks;
        if (width == 4) {
            const std::uint32_t cp = (static_cast<std::uint32_t>(b[3]) << 24) | (static_cast<std::uint32_t>(b[2]) << 16) |
                                     (static_cast<std::uint32_t>(b[1]) << 8) | b[0];
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ++t.nonScalars;
        }
    }
    return t;
}

// True when the units read as text of their width and order (see
// GuessEncoding). CouldBeUtf8: the block is valid UTF-8 as it stands.
bool ReadsAsUnits(const TUnitTally& t, std::size_t width, bool couldBeUtf8) {
    const std::size_t endMarks = t.lfMarks + t.crMarks;
    const std::size_t marks = endMarks + t.delimiterMarks;
    if (marks == 0) return false;
    // Zero bytes on both sides of the line ends and delimiters.
    if (t.reverseMarks * 8 > marks) return false;
    // Line-end bytes in the low place, none beside a zero byte.
    if (t.endStrays != 0 && endMarks == 0) return false;
    // Zero bytes beside the line ends and hardly any other character: a text
    // of one byte a character with a zero byte after its line ends. Text in
    // units has at least one more character of the Latin range a line (a
    // delimiter, a digit), however many others it holds.
    if (t.latin - endMarks < std::max(t.lfMarks, t.crMarks)) return false;
    // Valid UTF-8 with a few stray zero bytes: nearly every line end and
    // delimiter stands without one.
    if (couldBeUtf8 && !(marks * 4 > t.strays && (endMarks + t.endStrays == 0 || endMarks * 4 > t.endStrays)))
        return false;
    // A line-end byte in a unit's other bytes. In UTF-32 it is part of a
    // letter, as a line end is a unit of three zero bytes and its own. In
    // UTF-16 it is a letter U+0A00-U+0AFF or U+0D00-U+0DFF (Gurmukhi,
    // Malayalam) only when the line ends and delimiters show the order: one
    // at least, and nearly every one, of the line-end bytes in the low place
    // has its zero byte, as has nearly every delimiter, and the zero bytes
    // stand on the top side. In a text of one byte a character with stray
    // zero bytes, it is a line end, and most of its line ends and delimiters
    // stand without a zero byte, which stand on either side alike.
    if (width == 2 && t.endsElsewhere != 0) {
        const std::size_t delimiterStrays = t.strays - t.endStrays;
        if (endMarks * 4 <= t.endStrays) return false;
        if (t.delimiterMarks * 4 < delimiterStrays) return false;
        if (t.otherZeros < 8 * t.lowZeros) return false;
    }
    return true;
}

}  // namespace

// Text saved without a byte-order mark. UTF-8 text holds no zero bytes, and
// a block without any is UTF-8 (or Latin-1) at once. Otherwise the units of
// each width and order are tallied (TallyUnits): UTF-32, then UTF-16, of one
// order is taken when its line ends and delimiters stand beside zero bytes on
// the top side (ReadsAsUnits), and for UTF-32 when all but one unit in eight
// are code points (a damaged unit becomes U+FFFD, as with a mark). Else the
// block is UTF-8 or Latin-1, its zero bytes control characters, unless most
// of its units hold a zero byte on one side or the other: UTF-16 whose order
// cannot be told. The first block decides.
TTextFileReader::TEncoding TTextFileReader::GuessEncoding(std::string_view bytes) {
    if (bytes.find('\0') == std::string_view::npos) return TEncoding::Utf8;

    // Valid UTF-8, but for a sequence cut by the block's end.
    bool utf8 = true;
    for (std::size_t i = 0; i < bytes.size() && utf8;) {
        const std::size_t n = ValidSequenceLength(bytes, i);
        if (n == 0 && bytes.size() - i < 4 && static_cast<unsigned char>(bytes[i]) >= 0xC2) break;
        utf8 = n != 0;
        i += n;
    }

    if (bytes.size() >= 8) {
        const TUnitTally le = TallyUnits(bytes, 4, true), be = TallyUnits(bytes, 4, false);
        const bool little = ReadsAsUnits(le, 4, false) && le.nonScalars * 8 <= le.units;
        const bool big = ReadsAsUnits(be, 4, false) && be.nonScalars * 8 <= be.units;
        if (little && !big) return TEncoding::Utf32LE;
        if (big && !little) return TEncoding::Utf32BE;
    }

    if (bytes.size() < 4) return TEncoding::Utf8;
    const TUnitTally le = TallyUnits(bytes, 2, true), be = TallyUnits(bytes, 2, false);
    const bool little = ReadsAsUnits(le, 2, utf8), big = ReadsAsUnits(be, 2, utf8);
    if (little && !big) return TEncoding::Utf16LE;
    if (big && !little) return TEncoding::Utf16BE;
    // Without line ends or delimiters: zero bytes in at least half of the
    // units, all on the top side.
    if (le.lowZeros == 0 && le.endsElsewhere == 0 && le.otherZeros * 2 >= le.units) return TEncoding::Utf16LE;
    if (be.lowZeros == 0 && be.endsElsewhere == 0 && be.otherZeros * 2 >= be.units) return TEncoding::Utf16BE;
    // Most units with a zero byte on one side or the other: UTF-16 whose byte
    // order cannot be told. Reading it either way would mangle its fields.
    if ((le.latin + be.latin) * 2 > le.units) return TEncoding::Unknown;
    return TEncoding::Utf8;
}

namespace {

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// ---- decoding and line splitting -------------------------------------------------

std::string DecodeTextBytes(std::string_view bytes) {
    std::string out;
    DecodeTextBytesInto(bytes, out);
    return out;
}

void DecodeTextBytesInto(std::string_view bytes, std::string& out) {
    if (IsAscii(bytes)) {
        out.assign(bytes);
        return;
    }
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = ValidSequenceLength(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out.push_back(static_cast<char>(0xC0u | (b >> 6)));
            out.push_back(static_cast<char>(0x80u | (b & 0x3Fu)));
            ++i;
        }
    }
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = ValidSequenceLength(text, i);
        i += n > 0 ? n : 1;
        ++count;
    }
    return count;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t i = text.find_first_of("\r\n", pos);
        if (i == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, i - pos));
        pos = i + 1;
        if (text[i] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

// ---- reading -----------------------------------------------------------------------

ETextRefused::ETextRefused(const std::string& path, const std::string& reason, int code)
    : EInOutError(path + ": " + reason, code), Reason(reason) {}

ETextTooLarge::ETextTooLarge(const std::string& path, const std::string& reason) : ETextRefused(path, reason, EFBIG) {}

TTextFileReader::TTextFileReader(const std::filesystem::path& FileName, TTextLimits Limits)
    : path_(FileName.string()), limits_(Limits) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) RaiseIo(path_, "cannot open the file", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        RaiseIo(path_, "cannot open the file", code);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseIo(path_, "not a regular file", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    if (static_cast<std::uint64_t>(st.st_size) > limits_.MaxFileBytes) {
        ::close(fd);
        throw ETextTooLarge(path_, "it is larger than " + SizeText(limits_.MaxFileBytes));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file_ = ::fdopen(fd, "rb");
    if (file_ == nullptr) {
        const int code = errno;
        ::close(fd);
        RaiseIo(path_, "cannot open the file", code);
    }
}

TTextFileReader::~TTextFileReader() {
    if (file_ != nullptr) std::fclose(file_);
}

bool TTextFileReader::Fill() {
    if (atEnd_) return false;
    block_.resize(BlockSize);
    const std::size_t got = std::fread(block_.data(), 1, BlockSize, file_);
    block_.resize(got);
    if (got < BlockSize) {
        if (std::ferror(file_)) RaiseIo(path_, "cannot read the file", errno);
        atEnd_ = true;
    }
    bytesRead_ += got;
    // The file may have grown since it was opened.
    if (bytesRead_ > limits_.MaxFileBytes)
        throw ETextTooLarge(path_, "it is larger than " + SizeText(limits_.MaxFileBytes));
    std::string_view bytes(block_);
    if (encoding_ == TEncoding::Unknown) {
        // The first block decides; a file of fewer than two bytes is UTF-8.
        encoding_ = TEncoding::Utf8;
        if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
            encoding_ = TEncoding::Utf32LE;
            bytes.remove_prefix(4);
        } else if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
            encoding_ = TEncoding::Utf32BE;
            bytes.remove_prefix(4);
        } else if (bytes.starts_with("\xFF\xFE")) {
            encoding_ = TEncoding::Utf16LE;
            bytes.remove_prefix(2);
        } else if (bytes.starts_with("\xFE\xFF")) {
            encoding_ = TEncoding::Utf16BE;
            bytes.remove_prefix(2);
        } else if (bytes.starts_with(ByteOrderMark)) {
            // UTF-8 whatever zero bytes follow; the first line drops the mark.
        } else {
            encoding_ = GuessEncoding(bytes);
            if (encoding_ == TEncoding::Unknown)
                throw ETextRefused(path_, "it holds zero bytes but is not UTF-16 text whose byte order its line ends "
                                          "and delimiters show; save it as UTF-8 text or as Unicode text");
        }
    }
    if (encoding_ == TEncoding::Utf8)
        buffer_.append(bytes);
    else if (encoding_ == TEncoding::Utf32LE || encoding_ == TEncoding::Utf32BE)
        AppendUtf32(bytes);
    else
        AppendUtf16(bytes);
    return got > 0;
}

void TTextFileReader::AppendCodePoint(std::uint32_t cp) {
    if (cp < 0x80) {
        buffer_.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        buffer_.push_back(static_cast<char>(0xC0u | (cp >> 6)));
        buffer_.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else if (cp < 0x10000) {
        buffer_.push_back(static_cast<char>(0xE0u | (cp >> 12)));
        buffer_.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        buffer_.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else {
        buffer_.push_back(static_cast<char>(0xF0u | (cp >> 18)));
        buffer_.push_back(static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu)));
        buffer_.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        buffer_.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    }
}

void TTextFileReader::AppendReplacement() {
    ++replacements_;
    AppendCodePoint(0xFFFD);
}

// Turns UTF-16 bytes into UTF-8 at the end of the buffer. A unit cut by the
// block's end, or a high surrogate at it, waits for the next block; at the end
// of the file each becomes U+FFFD, as does any surrogate without its partner.
void TTextFileReader::AppendUtf16(std::string_view bytes) {
    const bool little = encoding_ == TEncoding::Utf16LE;
    buffer_.reserve(buffer_.size() + bytes.size() / 2 * 3 + 8);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (pendingByte_ < 0) {
            pendingByte_ = b;
            continue;
        }
        const auto first = static_cast<std::uint32_t>(pendingByte_);
        const std::uint32_t unit = little ? (static_cast<std::uint32_t>(b) << 8) | first : (first << 8) | b;
        pendingByte_ = -1;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (pendingHigh_ != 0) AppendReplacement();
            pendingHigh_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (pendingHigh_ != 0)
                AppendCodePoint(0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00));
            else
                AppendReplacement();
            pendingHigh_ = 0;
        } else {
            if (pendingHigh_ != 0) AppendReplacement();
            pendingHigh_ = 0;
            AppendCodePoint(unit);
        }
    }
    if (atEnd_) {
        if (pendingHigh_ != 0) AppendReplacement();
        if (pendingByte_ >= 0) AppendReplacement();
        pendingHigh_ = 0;
        pendingByte_ = -1;
    }
}

// Turns UTF-32 bytes into UTF-8 at the end of the buffer. A unit cut by the
// block's end waits for the next block; at the end of the file it becomes
// U+FFFD, as does a unit that is no code point.
void TTextFileReader::AppendUtf32(std::string_view bytes) {
    const bool little = encoding_ == TEncoding::Utf32LE;
    buffer_.reserve(buffer_.size() + bytes.size() + 8);
    for (char c : bytes) {
        pendingUnit_.push_back(c);
        if (pendingUnit_.size() < 4) continue;
        std::uint32_t cp = 0;
        for (int k = 0; k < 4; ++k)
            cp = (cp << 8) | static_cast<unsigned char>(pendingUnit_[static_cast<std::size_t>(little ? 3 - k : k)]);
        pendingUnit_.clear();
        if (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF))
            AppendCodePoint(cp);
        else
            AppendReplacement();
    }
    if (atEnd_ && !pendingUnit_.empty()) {
        AppendReplacement();
        pendingUnit_.clear();
    }
}

void TTextFileReader::LineTooLong() const {
    throw ETextTooLarge(path_, "line " + std::to_string(linesRead_ + 1) + " is longer than " +
                                   SizeText(limits_.MaxLineBytes));
}

bool TTextFileReader::ReadLine(std::string& Line) {
    Line.clear();
    if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    std::size_t searchFrom = pos_;
    for (;;) {
        const std::size_t i = buffer_.find_first_of("\r\n", searchFrom);
        if (i != std::string::npos) {
            // A CR at the end of the block may be the first half of CR LF.
            if (buffer_[i] == '\r' && i + 1 == buffer_.size() && !atEnd_) {
                Fill();
                continue;
            }
            if (i - pos_ > limits_.MaxLineBytes) LineTooLong();
            std::string_view raw(buffer_.data() + pos_, i - pos_);
            pos_ = i + 1;
            if (buffer_[i] == '\r' && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
            if (!started_ && raw.starts_with(ByteOrderMark)) raw.remove_prefix(ByteOrderMark.size());
            DecodeTextBytesInto(raw, Line);
            started_ = true;
            ++linesRead_;
            return true;
        }
        searchFrom = buffer_.size();
        if (buffer_.size() - pos_ > limits_.MaxLineBytes) LineTooLong();
        if (!atEnd_) {
            Fill();
            continue;
        }
        if (pos_ < buffer_.size()) {
            std::string_view raw(buffer_.data() + pos_, buffer_.size() - pos_);
            if (!started_ && raw.starts_with(ByteOrderMark)) raw.remove_prefix(ByteOrderMark.size());
            DecodeTextBytesInto(raw, Line);
            pos_ = buffer_.size();
            started_ = true;
            ++linesRead_;
            return true;
        }
        return false;
    }
}

bool TTextFileReader::Eof() {
    while (pos_ >= buffer_.size() && !atEnd_) Fill();
    return pos_ >= buffer_.size();
}

std::vector<std::string> ReadTextFileLines(const std::filesystem::path& FileName, TTextLimits Limits) {
    TTextFileReader reader(FileName, Limits);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    return lines;
}

// ---- file events -------------------------------------------------------------------

namespace {

std::mutex HookLock;
TFileEventHook Hook;
std::atomic<bool> HookSet{false};  // read first, so that an event without a hook costs no lock

int HookSays(TFileEvent Event, TFileStep Step, const std::filesystem::path& Path, const std::filesystem::path& To,
             const std::string& File) {
    if (!HookSet.load(std::memory_order_acquire)) return 0;
    TFileEventHook hook;
    {
        std::lock_guard<std::mutex> guard(HookLock);
        hook = Hook;
    }
    return hook ? hook(TFileEventInfo{Event, Step, Path.string(), To.string(), File}) : 0;
}

}  // namespace

void SetFileEventHook(TFileEventHook NewHook) {
    std::lock_guard<std::mutex> guard(HookLock);
    Hook = std::move(NewHook);
    HookSet.store(static_cast<bool>(Hook), std::memory_order_release);
}

int FileLock(int Fd, const std::filesystem::path& Path) {
    if (const int code = HookSays(TFileEvent::Lock, TFileStep::Other, Path, {}, {})) return code;
    return ::flock(Fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// ---- a write that fails at a chosen byte --------------------------------------------

namespace {

std::mutex FaultLock;
TWriteFault Fault;
std::atomic<bool> FaultArmed{false};

// The bytes of Size that a write to Fd (at Path) may make before the armed
// fault stops it (Size when it does not), and the fault's code; the fault is
// spent when it stops a write.
std::size_t FaultAllows(int Fd, const std::string& Path, std::size_t Size, int& Code) {
    std::lock_guard<std::mutex> guard(FaultLock);
    if (Fault.Name.empty()) return Size;
    const std::string name = std::filesystem::path(Path).filename().string();
    std::string stem;
    if (name != Fault.Name && !(ParseBesideName(name, stem) != TBesideName::None && stem == Fault.Name)) return Size;
    struct stat st {};
    if (::fstat(Fd, &st) != 0) return Size;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size + Size <= Fault.Byte) return Size;
    Code = Fault.Code;
    Fault.Name.clear();
    FaultArmed.store(false, std::memory_order_release);
    return size >= Fault.Byte ? 0 : static_cast<std::size_t>(Fault.Byte - size);
}

}  // namespace

void SetWriteFault(TWriteFault NewFault) {
    std::lock_guard<std::mutex> guard(FaultLock);
    Fault = std::move(NewFault);
    FaultArmed.store(!Fault.Name.empty(), std::memory_order_release);
}

int WriteRow(int Fd, std::string_view Line, const std::string& Path, std::size_t& Written) {
    static constexpr char LineEnd[] = "\r\n";
    const std::size_t total = Line.size() + 2;
    std::size_t allowed = total;
    int fault = 0;
    if (FaultArmed.load(std::memory_order_acquire)) allowed = FaultAllows(Fd, Path, total, fault);
    Written = 0;
    // The row and its line end in one call, so a row is never cut at its end.
    while (Written < allowed) {
        iovec parts[2];
        int count = 0;
        if (Written < Line.size()) {
            parts[count++] = {const_cast<char*>(Line.data()) + Written, std::min(Line.size(), allowed) - Written};
            if (allowed > Line.size()) parts[count++] = {const_cast<char*>(LineEnd), allowed - Line.size()};
        } else {
            parts[count++] = {const_cast<char*>(LineEnd) + (Written - Line.size()), allowed - Written};
        }
        const ssize_t n = ::writev(Fd, parts, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        Written += static_cast<std::size_t>(n);
    }
    return allowed < total ? fault : 0;
}

int FileRename(const std::filesystem::path& From, const std::filesystem::path& To, TFileStep Step,
               const std::string& File) {
    if (const int code = HookSays(TFileEvent::Rename, Step, From, To, File)) return code;
    return std::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

int FileLink(const std::filesystem::path& From, const std::filesystem::path& To, TFileStep Step,
             const std::string& File) {
    if (const int code = HookSays(TFileEvent::Link, Step, From, To, File)) return code;
    return ::link(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

int FileUnlink(const std::filesystem::path& Path, TFileStep Step, const std::string& File) {
    if (const int code = HookSays(TFileEvent::Unlink, Step, Path, {}, File)) return code;
    return ::unlink(Path.c_str()) == 0 ? 0 : errno;
}

int FileSync(int Fd, const std::filesystem::path& Path, TFileStep Step, const std::string& File) {
    if (const int code = HookSays(TFileEvent::Sync, Step, Path, {}, File)) return code;
    // A file system that cannot sync (EINVAL) has nothing to sync.
    return ::fsync(Fd) == 0 || errno == EINVAL ? 0 : errno;
}

int FileSyncPath(const std::filesystem::path& Path, TFileStep Step, const std::string& File) {
    const int fd = ::open(Path.empty() ? "." : Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    const int code = FileSync(fd, Path, Step, File);
    ::close(fd);
    return code;
}

// ---- replacing files ---------------------------------------------------------------

namespace {

constexpr std::size_t BesideDigits = 16;
constexpr std::string_view TemporaryEnding = ".klvtmp";
constexpr std::string_view KeptEnding = ".klvkept";
// The temporary files of older versions.
constexpr std::size_t OldDigits = 8;
constexpr std::string_view OldTemporaryEnding = ".tmp";
// "." before the name, then "." + the digits + the longer ending after it.
constexpr std::size_t BesideExtra = 1 + 1 + BesideDigits + KeptEnding.size();

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A new name beside File ending in Ending.
std::filesystem::path BesideName(const std::filesystem::path& File, std::string_view Ending, std::mt19937_64& Random) {
    const std::string name = File.filename().string();
    const std::size_t limit = FileNameLimit(File.parent_path());
    const std::size_t room = limit > BesideExtra ? limit - BesideExtra : 0;
    std::string beside(1, '.');  // built by appending: GCC 12 warns of an overlap in "." + text
    beside += name.substr(0, std::min(name.size(), room));
    beside += '.';
    static constexpr char hex[] = "0123456789abcdef";
    std::uint64_t r = Random();
    for (std::size_t k = 0; k < BesideDigits; ++k, r >>= 4) beside.push_back(hex[r & 15u]);
    beside += Ending;
    return File.parent_path() / beside;
}

std::mt19937_64 NewRandom() {
    std::random_device device;
    return std::mt19937_64((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           static_cast<std::uint64_t>(::getpid()));
}

// The digits and ending of Name from its end: true when they are Digits
// hexadecimal digits after a dot and then Ending, with at least one character
// of a stem before them.
bool EndsWithDigits(std::string_view Name, std::size_t Digits, std::string_view Ending, std::string& Stem) {
    if (Name.size() < 1 + 1 + 1 + Digits + Ending.size() || Name[0] != '.' || !Name.ends_with(Ending)) return false;
    const std::size_t digits = Name.size() - Ending.size() - Digits;
    if (Name[digits - 1] != '.') return false;
    for (std::size_t i = digits; i < digits + Digits; ++i)
        if (!IsHexDigit(Name[i])) return false;
    Stem = std::string(Name.substr(1, digits - 2));
    return true;
}

// Stem names the file Base: it is Base, or Base cut as BesideName cuts it.
bool StemOf(std::string_view Name, const std::string& Stem, std::string_view Base, std::size_t NameLimit) {
    return Stem == Base ||
           (CarriesCutName(Name, Stem, NameLimit) && Base.size() > Stem.size() && Base.starts_with(Stem));
}

}  // namespace

std::size_t FileNameLimit(const std::filesystem::path& Folder) {
    const long limit = ::pathconf(Folder.empty() ? "." : Folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

bool CarriesCutName(std::string_view Name, std::string_view Stem, std::size_t NameLimit) {
    // A temporary name, of a shorter ending, stays a byte short of the limit.
    return (NameLimit > BesideExtra && Stem.size() == NameLimit - BesideExtra) || Name.size() >= NameLimit;
}

std::filesystem::path ReplacedFile(const std::filesystem::path& Path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(Path, ec)) return Path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(Path, ec);
    return ec ? Path : resolved;
}

void CheckRegularFile(const std::string& Name, const std::filesystem::path& File) {
    // Only a regular file is replaced: a rename over a device, a pipe or a
    // folder would put a file in its place.
    struct stat st {};
    if (::stat(File.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
    // A folder: the system's own reason says it.
    if (S_ISDIR(st.st_mode)) RaiseIo(Name, "not a regular file", EISDIR);
    const char* kind = S_ISFIFO(st.st_mode)                         ? "a pipe"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "a special file";
    std::string text = Name + ": it is ";
    if (File.string() != Name) text += "a link to " + File.string() + ", ";
    text += kind;
    text += ", not a regular file";
    throw ENotRegularFile(text, ENOTSUP);
}

std::filesystem::path CreateReplacementTemporary(const std::filesystem::path& File, int& Fd,
                                                 const std::string& ReportAs) {
    const std::string name = ReportAs.empty() ? File.string() : ReportAs;
    CheckRegularFile(name, File);
    std::mt19937_64 random = NewRandom();
    int code = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary = BesideName(File, TemporaryEnding, random);
        Fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (Fd >= 0) return temporary;
        code = errno;
        if (code != EEXIST) break;
    }
    // Through a link, the folder that refused is the linked file's, which the name does not show.
    if (name != File.string()) {
        const std::filesystem::path folder = File.parent_path().empty() ? "." : File.parent_path();
        throw EFileNotReplaceable(name + ": it is a link to " + File.string() + ", and no file could be made in that "
                                          "file's folder " + folder.string() + ": " + ErrorText(code),
                                  code);
    }
    RaiseIo(name, "cannot create a temporary file beside the file", code);
}

void CommitReplacementTemporary(const std::filesystem::path& Temporary, int Fd, const std::filesystem::path& FileName) {
    const std::string name = FileName.string();
    const std::filesystem::path target = ReplacedFile(FileName);
    const auto fail = [&](std::string_view What, int Code) {
        ::close(Fd);
        ::unlink(Temporary.c_str());
        RaiseIo(target.string(), What, Code);
    };
    // The name must still hold the file made for it: the sync goes through Fd.
    struct stat held {}, named {};
    if (::fstat(Fd, &held) != 0) fail("cannot write to the file", errno);
    if (::lstat(Temporary.c_str(), &named) != 0) fail("cannot write to the file", errno);
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(Fd);
        RaiseIo(target.string(), "its temporary file " + Temporary.string() + " was replaced while it was written",
                EEXIST);
    }
    // The mode of the file replaced, set only now: a writer that opens the
    // file by its name could not open a read-only one.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(Fd, st.st_mode & 07777);
    if (const int code = FileSync(Fd, Temporary, TFileStep::SyncWhole, name)) fail("cannot write to the file", code);
    if (::close(Fd) != 0) {
        const int code = errno;
        ::unlink(Temporary.c_str());
        RaiseIo(target.string(), "cannot close the file", code);
    }
    if (const int code = FileRename(Temporary, target, TFileStep::ReplaceWhole, name)) {
        ::unlink(Temporary.c_str());
        RaiseIo(target.string(), "cannot replace the file", code);
    }
}

// Renames From to To unless a file of that name is there (then EEXIST).
int FileRenameNoReplace(const std::filesystem::path& From, const std::filesystem::path& To, TFileStep Step,
                        const std::string& File) {
    if (const int code = HookSays(TFileEvent::Rename, Step, From, To, File)) return code;
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system that cannot tell a rename not to replace: the name is
    // free (it was made of new random digits) unless a file stands there now.
    struct stat st {};
    if (::lstat(To.c_str(), &st) == 0) return EEXIST;
    return std::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

TKept KeepUnderOwnName(const std::filesystem::path& File, const std::string& ForFile) {
    std::mt19937_64 random = NewRandom();
    TKept kept;
    kept.Code = EEXIST;
    bool links = true;
    for (int attempt = 0; attempt < 100 && kept.Code == EEXIST; ++attempt) {
        const std::filesystem::path name = BesideName(File, KeptEnding, random);
        if (links) {
            kept.Code = FileLink(File, name, TFileStep::KeepOld, ForFile);
            if (kept.Code == 0) {
                kept.Path = name;
                return kept;
            }
            if (kept.Code == EEXIST) continue;
            // The folder refuses a second name: the file itself takes the kept one.
            links = false;
        }
        kept.Code = FileRenameNoReplace(File, name, TFileStep::KeepOld, ForFile);
        if (kept.Code == 0) {
            kept.Path = name;
            kept.Moved = true;
        }
    }
    return kept;
}

TBesideName ParseBesideName(std::string_view Name, std::string& Stem) {
    if (EndsWithDigits(Name, BesideDigits, TemporaryEnding, Stem)) return TBesideName::Temporary;
    if (EndsWithDigits(Name, BesideDigits, KeptEnding, Stem)) return TBesideName::Kept;
    if (EndsWithDigits(Name, OldDigits, OldTemporaryEnding, Stem)) return TBesideName::Temporary;
    Stem.clear();
    return TBesideName::None;
}

bool IsReplacementTemporaryName(std::string_view Name, std::string_view Base, std::size_t NameLimit) {
    std::string stem;
    return ParseBesideName(Name, stem) == TBesideName::Temporary && StemOf(Name, stem, Base, NameLimit);
}

bool IsKeptName(std::string_view Name, std::string_view Base, std::size_t NameLimit) {
    std::string stem;
    return ParseBesideName(Name, stem) == TBesideName::Kept && StemOf(Name, stem, Base, NameLimit);
}

// ---- writing -----------------------------------------------------------------------

TTextFileWriter::TTextFileWriter(const std::filesystem::path& FileName, TWriteMode Mode, const std::string& ReportAs)
    : name_(FileName.string()), target_(FileName), working_(FileName), mode_(Mode), reportAs_(ReportAs) {
    if (Mode != TWriteMode::ReplaceViaTemporary) {
        file_ = std::fopen(target_.c_str(), Mode == TWriteMode::Append ? "ab" : "wb");
        if (file_ == nullptr) RaiseIo(Shown(), "cannot open the file for writing", errno);
        return;
    }
    // Replace the file a symbolic link points to, not the link.
    target_ = ReplacedFile(target_);
    int fd = -1;
    working_ = CreateReplacementTemporary(target_, fd, name_);
    // Keep the permissions of the file being replaced (the descriptor stays
    // writable whatever they are).
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int code = errno;
        ::close(fd);
        ::unlink(working_.c_str());
        RaiseIo(Shown(), "cannot open the file for writing", code);
    }
}

TTextFileWriter::~TTextFileWriter() { Discard(); }

void TTextFileWriter::Discard() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
        if (mode_ == TWriteMode::ReplaceViaTemporary) ::unlink(working_.c_str());
    }
}

void TTextFileWriter::Fail(std::string_view what, int code) {
    Discard();
    RaiseIo(Shown(), what, code);
}

void TTextFileWriter::Write(std::string_view Text) {
    if (file_ == nullptr) RaiseIo(Shown(), "the file is not open", EBADF);
    if (Text.empty()) return;
    if (FaultArmed.load(std::memory_order_acquire)) {
        int code = 0;
        if (std::fflush(file_) != 0) Fail("cannot write to the file", errno);
        const std::size_t allowed = FaultAllows(::fileno(file_), working_.string(), Text.size(), code);
        if (allowed < Text.size()) {
            if (allowed > 0) std::fwrite(Text.data(), 1, allowed, file_);
            std::fflush(file_);
            Fail("cannot write to the file", code);
        }
    }
    errno = 0;
    if (std::fwrite(Text.data(), 1, Text.size(), file_) != Text.size()) Fail("cannot write to the file", errno);
}

void TTextFileWriter::WriteLine(std::string_view Line) {
    Write(Line);
    Write("\r\n");
}

void TTextFileWriter::Flush() {
    if (file_ == nullptr) RaiseIo(Shown(), "the file is not open", EBADF);
    errno = 0;
    if (std::fflush(file_) != 0) Fail("cannot write to the file", errno);
}

void TTextFileWriter::Close() {
    if (file_ == nullptr) RaiseIo(Shown(), "the file is not open", EBADF);
    Flush();
    if (mode_ == TWriteMode::ReplaceViaTemporary) {
        if (const int code = FileSync(::fileno(file_), working_, TFileStep::SyncWhole, name_))
            Fail("cannot write to the file", code);
    }
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(f) != 0) {
        const int code = errno;
        if (mode_ == TWriteMode::ReplaceViaTemporary) ::unlink(working_.c_str());
        RaiseIo(Shown(), "cannot close the file", code);
    }
    if (mode_ == TWriteMode::ReplaceViaTemporary) {
        if (const int code = FileRename(working_, target_, TFileStep::ReplaceWhole, name_)) {
            ::unlink(working_.c_str());
            RaiseIo(Shown(), "cannot replace the file", code);
        }
    }
}

void SaveTextFileLines(const std::filesystem::path& FileName, const std::vector<std::string>& Lines) {
    TTextFileWriter writer(FileName, TWriteMode::ReplaceViaTemporary);
    for (const std::string& line : Lines) writer.WriteLine(line);
    writer.Close();
}

}  // namespace klv
