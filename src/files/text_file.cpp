#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace klv {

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

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when the bytes
// there do not form one.
std::size_t ValidSequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t n;
    unsigned cp;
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
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return n;
}

// A size for messages: whole megabytes as "N MB", else bytes.
std::string SizeText(std::uint64_t bytes) {
    if (bytes >= 1'000'000 && bytes % 1'000'000 == 0) return std::to_string(bytes / 1'000'000) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// Text saved without a byte-order mark. UTF-8 text holds no zero bytes.
//
// UTF-32 has zero bytes in every unit of four: a block whose every unit of
// four bytes is a code point in one byte order, with a line end or delimiter
// among them, is UTF-32 of that order.
//
// UTF-16 text of the Latin range has one zero byte in every unit, on the high
// side: the second byte in little-endian order, the first in big-endian. A
// character of another range may have a zero low byte instead (U+0100,
// U+3000, U+4E00), and a text whose lines carry long notes in CJK has few
// zero bytes at all, so neither the share nor the side of the zero bytes
// decides. The line ends and delimiters (Tab, LF, CR, blank, comma,
// semicolon, vertical bar), which a data file has on every line, do: in
// UTF-16 each stands beside a zero byte, on the high side of its order. The
// order in which more of them stand so is the text's order, unless they are
// far outnumbered by those bytes in the same place of a unit without a zero
// byte, or the line ends, when that place holds any, do not stand so (a
// UTF-8 text with a few stray zero bytes has nearly all of its line ends and
// delimiters without one; a CJK character has such a low byte only now and
// then). The first block decides.
TTextFileReader::TEncoding TTextFileReader::GuessEncoding(std::string_view bytes) {
    const auto separates = [](unsigned char c) {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';' || c == '|';
    };
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };

    // UTF-32: every unit a code point (at most U+10FFFF, no surrogate).
    const std::size_t quads = bytes.size() / 4;
    if (quads >= 2) {
        bool little = true, big = true;
        bool markLE = false, markBE = false;
        for (std::size_t i = 0; i < quads * 4 && (little || big); i += 4) {
            const std::uint32_t le = byteAt(i) | (byteAt(i + 1) << 8) | (byteAt(i + 2) << 16) |
                                     (static_cast<std::uint32_t>(byteAt(i + 3)) << 24);
            const std::uint32_t be = byteAt(i + 3) | (byteAt(i + 2) << 8) | (byteAt(i + 1) << 16) |
                                     (static_cast<std::uint32_t>(byteAt(i)) << 24);
            const auto scalar = [](std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); };
            little = little && scalar(le);
            big = big && scalar(be);
            markLE = markLE || (le < 0x80 && separates(static_cast<unsigned char>(le)));
            markBE = markBE || (be < 0x80 && separates(static_cast<unsigned char>(be)));
        }
        if (little && markLE && !(big && markBE)) return TEncoding::Utf32LE;
        if (big && markBE && !(little && markLE)) return TEncoding::Utf32BE;
    }

    const std::size_t units = bytes.size() / 2;
    if (units < 2) return TEncoding::Utf8;
    std::size_t evenZeros = 0, oddZeros = 0;  // zero bytes at even and odd offsets
    std::size_t highLE = 0, highBE = 0;       // units with one zero byte, on the high side of that order
    std::size_t marksLE = 0, marksBE = 0;     // line ends and delimiters beside a zero high byte
    std::size_t straysLE = 0, straysBE = 0;   // line-end and delimiter bytes in the low place of a unit
                                              // whose high byte is not zero
    std::size_t endsLE = 0, endsBE = 0;       // of the marks, line ends
    std::size_t strayEndsLE = 0, strayEndsBE = 0;  // of the strays, line ends
    const auto ends = [](unsigned char c) { return c == '\n' || c == '\r'; };
    for (std::size_t i = 0; i < units * 2; i += 2) {
        const unsigned char a = byteAt(i), b = byteAt(i + 1);
        if (a == 0) ++evenZeros;
        if (b == 0) ++oddZeros;
        if (a != 0 && b == 0) {
            ++highLE;
            if (separates(a)) ++marksLE;
            if (ends(a)) ++endsLE;
        } else if (a == 0 && b != 0) {
            ++highBE;
            if (separates(b)) ++marksBE;
            if (ends(b)) ++endsBE;
        }
        if (b != 0 && separates(a)) ++straysLE;
        if (b != 0 && ends(a)) ++strayEndsLE;
        if (a != 0 && separates(b)) ++straysBE;
        if (a != 0 && ends(b)) ++strayEndsBE;
    }
    if (evenZeros + oddZeros == 0) return TEncoding::Utf8;
    // Bytes that are no UTF-8 at all (a CJK text read as UTF-8 almost never
    // is) need no guard against stray zero bytes: their marks alone tell the
    // order, however long the lines of non-Latin text between them.
    bool utf8 = true;
    for (std::size_t i = 0; i < bytes.size() && utf8;) {
        const std::size_t n = ValidSequenceLength(bytes, i);
        // A sequence cut by the block's end is no fault of the text.
        if (n == 0 && bytes.size() - i < 4 && static_cast<unsigned char>(bytes[i]) >= 0xC2) break;
        utf8 = n != 0;
        i += n;
    }
    const auto sided = [utf8](std::size_t marks, std::size_t otherMarks, std::size_t strays, std::size_t lineEnds,
                              std::size_t strayEnds) {
        if (!(marks > otherMarks)) return false;
        if (!utf8) return true;
        return marks * 4 > strays && (lineEnds + strayEnds == 0 || lineEnds * 4 > strayEnds);
    };
    if (sided(marksLE, marksBE, straysLE, endsLE, strayEndsLE)) return TEncoding::Utf16LE;
    if (sided(marksBE, marksLE, straysBE, endsBE, strayEndsBE)) return TEncoding::Utf16BE;
    // Without line ends or delimiters: zero bytes in at least half of the
    // units, all on the same side.
    if (evenZeros == 0 && oddZeros * 2 >= units) return TEncoding::Utf16LE;
    if (oddZeros == 0 && evenZeros * 2 >= units) return TEncoding::Utf16BE;
    // Most units with a zero byte on one side or the other: UTF-16 whose byte
    // order cannot be told. Reading it either way would mangle its fields.
    if ((highLE + highBE) * 2 > units) return TEncoding::Unknown;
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
    if (IsAscii(bytes)) return std::string(bytes);
    std::string out;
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
    return out;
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

// Turns UTF-16 bytes into UTF-8 at the end of the buffer. A unit cut by the
// block's end, or a high surrogate at it, waits for the next block; at the end
// of the file each becomes U+FFFD, as does any surrogate without its partner.
void TTextFileReader::AppendUtf16(std::string_view bytes) {
    constexpr std::uint32_t Replacement = 0xFFFD;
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
            if (pendingHigh_ != 0) AppendCodePoint(Replacement);
            pendingHigh_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (pendingHigh_ != 0)
                AppendCodePoint(0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00));
            else
                AppendCodePoint(Replacement);
            pendingHigh_ = 0;
        } else {
            if (pendingHigh_ != 0) AppendCodePoint(Replacement);
            pendingHigh_ = 0;
            AppendCodePoint(unit);
        }
    }
    if (atEnd_) {
        if (pendingHigh_ != 0) AppendCodePoint(Replacement);
        if (pendingByte_ >= 0) AppendCodePoint(Replacement);
        pendingHigh_ = 0;
        pendingByte_ = -1;
    }
}

// Turns UTF-32 bytes into UTF-8 at the end of the buffer. A unit cut by the
// block's end waits for the next block; at the end of the file it becomes
// U+FFFD, as does a unit that is no code point.
void TTextFileReader::AppendUtf32(std::string_view bytes) {
    constexpr std::uint32_t Replacement = 0xFFFD;
    const bool little = encoding_ == TEncoding::Utf32LE;
    buffer_.reserve(buffer_.size() + bytes.size() + 8);
    for (char c : bytes) {
        pendingUnit_.push_back(c);
        if (pendingUnit_.size() < 4) continue;
        std::uint32_t cp = 0;
        for (int k = 0; k < 4; ++k)
            cp = (cp << 8) | static_cast<unsigned char>(pendingUnit_[static_cast<std::size_t>(little ? 3 - k : k)]);
        pendingUnit_.clear();
        AppendCodePoint(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF) ? cp : Replacement);
    }
    if (atEnd_ && !pendingUnit_.empty()) {
        AppendCodePoint(Replacement);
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
            Line = DecodeTextBytes(raw);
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
            Line = DecodeTextBytes(raw);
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

// ---- writing -----------------------------------------------------------------------

TTextFileWriter::TTextFileWriter(const std::filesystem::path& FileName, TWriteMode Mode)
    : target_(FileName), working_(FileName), mode_(Mode) {
    if (Mode != TWriteMode::ReplaceViaTemporary) {
        file_ = std::fopen(target_.c_str(), Mode == TWriteMode::Append ? "ab" : "wb");
        if (file_ == nullptr) RaiseIo(target_.string(), "cannot open the file for writing", errno);
        return;
    }
    // Replace the file a symbolic link points to, not the link.
    std::error_code ec;
    if (std::filesystem::is_symlink(target_, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    std::filesystem::path folder = target_.parent_path();
    const std::string base = target_.filename().string();
    std::random_device rd;
    std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ static_cast<std::uint64_t>(::getpid()));
    int fd = -1;
    int code = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string suffix;
        std::uint64_t r = gen();
        for (int k = 0; k < 8; ++k, r >>= 4) suffix.push_back(hex[r & 15u]);
        working_ = folder / ("." + base + "." + suffix + ".tmp");
        fd = ::open(working_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        code = errno;
        if (fd < 0 && code != EEXIST) break;
    }
    if (fd < 0) RaiseIo(target_.string(), "cannot create a temporary file beside the file", code);
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        code = errno;
        ::close(fd);
        ::unlink(working_.c_str());
        RaiseIo(target_.string(), "cannot open the file for writing", code);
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
    RaiseIo(target_.string(), what, code);
}

void TTextFileWriter::Write(std::string_view Text) {
    if (file_ == nullptr) RaiseIo(target_.string(), "the file is not open", EBADF);
    if (Text.empty()) return;
    errno = 0;
    if (std::fwrite(Text.data(), 1, Text.size(), file_) != Text.size()) Fail("cannot write to the file", errno);
}

void TTextFileWriter::WriteLine(std::string_view Line) {
    Write(Line);
    Write("\r\n");
}

void TTextFileWriter::Flush() {
    if (file_ == nullptr) RaiseIo(target_.string(), "the file is not open", EBADF);
    errno = 0;
    if (std::fflush(file_) != 0) Fail("cannot write to the file", errno);
}

void TTextFileWriter::Close() {
    if (file_ == nullptr) RaiseIo(target_.string(), "the file is not open", EBADF);
    Flush();
    if (mode_ == TWriteMode::ReplaceViaTemporary) {
        if (::fsync(::fileno(file_)) != 0 && errno != EINVAL) Fail("cannot write to the file", errno);
    }
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(f) != 0) {
        const int code = errno;
        if (mode_ == TWriteMode::ReplaceViaTemporary) ::unlink(working_.c_str());
        RaiseIo(target_.string(), "cannot close the file", code);
    }
    if (mode_ == TWriteMode::ReplaceViaTemporary) {
        if (std::rename(working_.c_str(), target_.c_str()) != 0) {
            const int code = errno;
            ::unlink(working_.c_str());
            RaiseIo(target_.string(), "cannot replace the file", code);
        }
    }
}

void SaveTextFileLines(const std::filesystem::path& FileName, const std::vector<std::string>& Lines) {
    TTextFileWriter writer(FileName, TWriteMode::ReplaceViaTemporary);
    for (const std::string& line : Lines) writer.WriteLine(line);
    writer.Close();
}

}  // namespace klv
