/*
 * Takes a whole workbook as a byte string and answers from memory, without touching the disk. The
 * constructor walks the zip directory once and keeps only where each member lies; contents are
 * unpacked anew at every request. Sheet names and cells are then picked out of the unpacked XML by
 * plain text search, not by an XML parser, so they rely on the exact spelling of the tags. Bad
 * signatures, absent members and failed inflation end in exceptions.
 */
#pragma once
// A small reader of .xlsx files for tests: the zip container's members
// (stored or deflated, found through the central directory) and, from the
// workbook XML, the sheet names in order and each sheet's cells as texts
// (numbers as written, shared strings resolved, "n:" or "s:" before each).

#include <zlib.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace klv::test {

class XlsxReader {
public:
    explicit XlsxReader(std::string bytes) : bytes_(std::move(bytes)) { ReadDirectory(); }

    bool Has(const std::string& name) const { return members_.count(name) != 0; }

    std::string Member(const std::string& name) const {
        const auto it = members_.find(name);
        if (it == members_.end()) throw std::runtime_error("no member " + name);
        const Entry& e = it->second;
        const std::size_t local = e.offset;
        if (U32(local) != 0x04034b50u) throw std::runtime_error("bad local header");
        // The data follow the 30 fixed bytes of the local header, the name and the extra field.
        // Both lengths are read here and not from the directory, whose extra field may differ.
        // With a 15-byte name and no extra field, the data begin at local + 45.
        const std::size_t data = local + 30 + U16(local + 26) + U16(local + 28);
        const std::string packed = bytes_.substr(data, e.packed);
        if (e.method == 0) return packed;
        std::string out(e.size, '\0');
        z_stream z{};
        // Negative window bits select raw deflate: zip members carry no zlib header or checksum
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        // One call must finish the stream, as the output already has the size the directory gives;
        // a stream needing more room does not reach Z_STREAM_END. The state is freed before the
        // check, so the throw leaks nothing.
        const int r = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (r != Z_STREAM_END) throw std::runtime_error("inflate " + name);
        return out;
    }

    // Sheet names in the workbook's order.
    std::vector<std::string> SheetNames() const {
        std::vector<std::string> names;
        const std::string wb = Member("xl/workbook.xml");
        std::size_t pos = 0;
        // The space after the tag name keeps the enclosing <sheets> element from matching.
        while ((pos = wb.find("<sheet ", pos)) != std::string::npos) {
            const std::size_t a = wb.find("name=\"", pos) + 6;
            names.push_back(Unescape(wb.substr(a, wb.find('"', a) - a)));
            pos = a;
        }
        return names;
    }

    // Cells of sheet n (1-based), row by row: "n:<number>" or "s:<text>".
    std::vector<std::vector<std::string>> Cells(int n) const {
        std::vector<std::string> shared;
        if (Has("xl/sharedStrings.xml")) {
            const std::string ss = Member("xl/sharedStrings.xml");
            std::size_t pos = 0;
            while ((pos = ss.find("<t", pos)) != std::string::npos) {
                // Skips longer tag names that begin with t; each text kept takes the next index,
                // which the cells refer to.
                if (ss[pos + 2] != '>' && ss[pos + 2] != ' ') { pos += 2; continue; }
                const std::size_t a = ss.find('>', pos) + 1;
                shared.push_back(Unescape(ss.substr(a, ss.find("</t>", a) - a)));
                pos = a;
            }
        }
        const std::string sh = Member("xl/worksheets/sheet" + std::to_string(n) + ".xml");
        std::vector<std::vector<std::string>> rows;
        std::size_t pos = 0;
        while ((pos = sh.find("<row ", pos)) != std::string::npos) {
            const std::size_t end = sh.find("</row>", pos);
            std::vector<std::string> row;
            std::size_t c = pos;
            // The bound on the row's end keeps the next row's cells out of this one.
            while ((c = sh.find("<c ", c)) != std::string::npos && c < end) {
                const std::size_t close = sh.find("</c>", c);
                const std::string cell = sh.substr(c, close - c);
                const bool isShared = cell.find("t=\"s\"") != std::string::npos;
                const std::size_t v = cell.find("<v>") + 3;
                const std::string value = cell.substr(v, cell.find("</v>") - v);
                row.push_back(isShared ? "s:" + shared.at(std::stoul(value)) : "n:" + value);
                c = close;
            }
            rows.push_back(row);
            pos = end;
        }
        return rows;
    }

private:
    struct Entry {
        std::size_t offset = 0, packed = 0, size = 0;
        int method = 0;
    };

    // Little-endian: bytes 50 4b give 0x4b50. A position past the end throws through at().
    std::uint32_t U16(std::size_t at) const {
        return static_cast<unsigned char>(bytes_.at(at)) | static_cast<unsigned char>(bytes_.at(at + 1)) << 8;
    }
    std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }

    void ReadDirectory() {
        if (bytes_.size() < 22) throw std::runtime_error("not a zip file");
        // The end record is at least 22 bytes long and may be followed by a comment, so the search
        // starts at the last possible place and steps back.
        std::size_t end = bytes_.size() - 22;
        while (U32(end) != 0x06054b50u) {
            if (end == 0) throw std::runtime_error("no end of central directory");
            --end;
        }
        const std::size_t count = U16(end + 10);
        std::size_t p = U32(end + 16);
        for (std::size_t i = 0; i < count; ++i) {
            if (U32(p) != 0x02014b50u) throw std::runtime_error("bad central directory");
            Entry e;
            e.method = static_cast<int>(U16(p + 10));
            e.packed = U32(p + 20);
            e.size = U32(p + 24);
            const std::size_t nameLen = U16(p + 28), extra = U16(p + 30), comment = U16(p + 32);
            e.offset = U32(p + 42);
            members_[bytes_.substr(p + 46, nameLen)] = e;
            p += 46 + nameLen + extra + comment;
        }
    }

    static std::string Unescape(std::string s) {
        // The ampersand comes last, so that "&amp;lt;" becomes "&lt;" and is not decoded twice.
        const std::pair<const char*, const char*> entities[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
        for (const auto& [from, to] : entities) {
            std::size_t pos = 0;
            const std::string f = from;
            while ((pos = s.find(f, pos)) != std::string::npos) {
                s.replace(pos, f.size(), to);
                pos += 1;
            }
        }
        return s;
    }

    std::string bytes_;
    std::map<std::string, Entry> members_;
};

}  // namespace klv::test
