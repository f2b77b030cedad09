// zlib_ceiling: the body compressor alone, as a filter from standard input to
// standard output, so that whole-process timings have a ceiling to compare
// with. Also writes the texts that the timings use.
//
//   zlib_ceiling prose BYTES          prose text of that length
//   zlib_ceiling repetitive BYTES     the licence texts, repeated
//   zlib_ceiling deflate [PIECE]      one zlib stream, sync flush per piece
//   zlib_ceiling pdeflate [PIECE]     the same through ParallelDeflate, tuned
//                                     as the cipher engine tunes it
//   zlib_ceiling inflate              back to the text (window bits 9)
//
// PIECE defaults to 4096 bytes, the engine's chunk.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ProseText.h"
#include "bench/RepetitiveText.h"
#include "cipher/ParallelDeflate.h"

namespace {

using kalmo::ParallelDeflate;

bool Write(const std::string& bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size(); }

// Reads standard input a piece at a time; the last piece is the one that
// meets end of file (possibly empty).
template <typename OnPiece>
bool ForEachPiece(std::size_t pieceBytes, OnPiece onPiece) {
    std::string piece(pieceBytes, '\0');
    for (;;) {
        const std::size_t n = std::fread(piece.data(), 1, pieceBytes, stdin);
        if (std::ferror(stdin)) return false;
        const bool last = n < pieceBytes && std::feof(stdin);
        if (!onPiece(std::string_view(piece.data(), n), last)) return false;
        if (last) return true;
    }
}

int Deflate(std::size_t pieceBytes) {
    z_stream z{};
    if (deflateInit2(&z, ParallelDeflate::kLevel, Z_DEFLATED, ParallelDeflate::kWindowBits, ParallelDeflate::kMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return 1;
    std::string buf(1 << 16, '\0');
    const bool ok = ForEachPiece(pieceBytes, [&](std::string_view piece, bool last) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = static_cast<uInt>(buf.size());
            rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
            if (!Write(buf.substr(0, buf.size() - z.avail_out))) return false;
        } while (z.avail_out == 0 && rc != Z_STREAM_END);
        return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
    });
    deflateEnd(&z);
    return ok ? 0 : 1;
}

int ParallelDeflateFilter(std::size_t pieceBytes) {
    ParallelDeflate deflater(0, 0, ParallelDeflate::kMessageTuning);
    std::string out, error;
    const bool ok = ForEachPiece(pieceBytes, [&](std::string_view piece, bool last) {
        out.clear();
        return deflater.Add(piece, last, out, error) && Write(out);
    });
    if (!ok && !error.empty()) std::fprintf(stderr, "zlib_ceiling: %s\n", error.c_str());
    return ok ? 0 : 1;
}

int Inflate() {
    z_stream z{};
    if (inflateInit2(&z, ParallelDeflate::kWindowBits) != Z_OK) return 1;
    std::string buf(1 << 16, '\0');
    int rc = Z_OK;
    const bool ok = ForEachPiece(1 << 16, [&](std::string_view piece, bool) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        while (z.avail_in != 0 && rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = static_cast<uInt>(buf.size());
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR) rc = Z_OK;
            if (!Write(buf.substr(0, buf.size() - z.avail_out))) return false;
        }
        return rc == Z_OK || rc == Z_STREAM_END;
    });
    inflateEnd(&z);
    return ok && rc == Z_STREAM_END ? 0 : 1;
}

int Usage() {
    std::fputs("usage: zlib_ceiling prose BYTES | repetitive BYTES | deflate [PIECE] | pdeflate [PIECE] | inflate\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    const std::size_t number = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 4096;
    if (mode == "prose" && argc == 3) return Write(kalmo::bench::ProseText(number)) ? 0 : 1;
    if (mode == "repetitive" && argc == 3) {
        const std::string text = kalmo::bench::RepetitiveText(number);
        if (text.empty() && number != 0) {
            std::fprintf(stderr, "zlib_ceiling: no licence texts in %s\n", kalmo::bench::kLicenceFolder);
            return 1;
        }
        return Write(text) ? 0 : 1;
    }
    if (number == 0 || argc > 3) return Usage();
    if (mode == "deflate") return Deflate(number);
    if (mode == "pdeflate") return ParallelDeflateFilter(number);
    if (mode == "inflate" && argc == 2) return Inflate();
    return Usage();
}
