// Writes the random typed data files of a range of seeds (the generator of
// typed_files_generator.h) into one pack file that kelvatun_reader_dump reads,
// and their models, one JSON object a line, into a second file: every row's
// analysis, cells, text and line end, so that what a reader loaded can be
// judged against what each row holds (compare_readers.py).
//
//   kelvatun_typed_pack FIRST_SEED COUNT PACK_FILE MODELS_FILE

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "typed_files_generator.h"

using namespace klv::test::typed;

namespace {

std::string Json(std::string_view Text) {
    std::string out = "\"";
    for (const char ch : Text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string Json(const std::vector<std::string>& Texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < Texts.size(); ++i) out += (i ? "," : "") + Json(Texts[i]);
    return out + "]";
}

const char* KindName(TColumnKind K) {
    return K == TColumnKind::Name ? "name" : K == TColumnKind::Value ? "value" : "text";
}

// What a row's model tells beside its cells, where the generator keeps it:
// the name as meant, whether a cell was left out or typed in, and the
// analyses pasted into its notes.
template <class Row>
std::string Told(const Row& R) {
    std::string out;
    if constexpr (requires { R.name; }) out += ",\"name\":" + Json(R.name);
    if constexpr (requires { R.change; }) out += ",\"change\":" + std::to_string(R.change);
    if constexpr (requires { R.pasted; }) {
        out += ",\"pasted\":[";
        for (std::size_t k = 0; k < R.pasted.size(); ++k)
            out += std::string(k ? "," : "") + "[" + std::to_string(R.pasted[k].first) + "," + Json(R.pasted[k].second) + "]";
        out += "]";
    }
    return out;
}

std::string Model(std::uint64_t Seed, const TFile& F, std::size_t Bytes) {
    std::string out = "{\"seed\":" + std::to_string(Seed) + ",\"delimiter\":" + Json(std::string(1, F.delimiter)) +
                      ",\"csv\":" + Json(std::string(1, F.csvDelimiter)) + ",\"encoding\":" +
                      Json(EncodingName(F.encoding)) + ",\"bytes\":" + std::to_string(Bytes) + ",\"columns\":[";
    for (std::size_t c = 0; c < F.columns.size(); ++c)
        out += std::string(c ? "," : "") + "[" + Json(F.columns[c].header) + ",\"" + KindName(F.columns[c].kind) + "\"]";
    const std::vector<TColumn> headerColumns(F.columns.size());
    out += "],\"header\":" + Json(F.headerCells) + ",\"headerSheet\":" + (F.headerSheet ? "true" : "false") +
           ",\"quoteText\":" + (F.quoteText ? "true" : "false") + ",\"headerText\":" +
           Json(RenderCells(F.headerCells, headerColumns, F.headerSheet, F.quoteText, F.delimiter)) +
           ",\"headerEnd\":" + Json(F.headerEnd) + ",\"rows\":[";
    for (std::size_t i = 0; i < F.rows.size(); ++i) {
        const TRow& r = F.rows[i];
        const std::string text =
            r.blank ? r.cells.front() : RenderCells(r.cells, F.columns, r.sheet, F.quoteText, F.delimiter);
        out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(r.id) + ",\"blank\":" +
               (r.blank ? "true" : "false") + ",\"sheet\":" + (r.sheet ? "true" : "false") +
               ",\"cells\":" + Json(r.cells) + ",\"text\":" + Json(text) + ",\"end\":" + Json(r.end) + Told(r) + "}";
    }
    return out + "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: kelvatun_typed_pack FIRST_SEED COUNT PACK_FILE MODELS_FILE\n";
        return 2;
    }
    const TFileKind kind = KindFromEnvironment();
    const std::uint64_t first = std::strtoull(argv[1], nullptr, 10);
    const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
    std::ofstream pack(argv[3], std::ios::binary | std::ios::trunc);
    std::ofstream models(argv[4], std::ios::binary | std::ios::trunc);
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const TFile f = Generate(seed, kind);
        const std::string bytes = Encode(RenderText(f), f.encoding);
        pack << "@@ seed-" << seed << " " << static_cast<int>(f.csvDelimiter) << " " << static_cast<int>('.') << " "
             << bytes.size() << "\n";
        pack.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        pack << "\n";
        models << Model(seed, f, bytes.size());
    }
    pack.close();
    models.close();
    if (!pack || !models) {
        std::cerr << "cannot write the pack or the models\n";
        return 1;
    }
    return 0;
}
