// Messages made around a zlib stream of the test's choosing, as anyone
// holding a recipient's public key can make them: a bomb (a small stream of
// a huge text), text with NUL bytes, a stream zlib's own compressor would
// never write. The body is enciphered exactly as the engine does it, under
// a fixed session block wrapped for the recipient's key.
//
// Also the text by definition, for comparing: the stream inflated one
// 16-byte block per step, each step's output cut at its first NUL.
//
// For tests, fuzz targets and benchmarks only; failures of the libraries
// end in empty results.
#pragma once

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "armour/ArmouredBlock.h"
#include "cipher/BodyCipher.h"
#include "cipher/Preamble.h"
#include "cipher/RsaOaep.h"
#include "support/Base64Text.h"
#include "support/HeapInUse.h"

namespace kalmo::test {

inline constexpr std::size_t kCraftBlock = 16;

// A head as the cleartext has it (filler, two content lines, subject), for a
// stream whose text should decrypt to a subject and a text.
inline constexpr std::string_view kCraftedHead = "f\nContent-Type: text/plain\nContent-Transfer-Encoding: 8bit\nBomb\n";

// A zlib stream with the format's window (9 bits) of head followed by count
// copies of letter, run-length coded: about a thousandth of the text, made
// in a few milliseconds whatever its length. Each MiB of letters after the
// first comes out of the compressor as the same bytes once a sync flush has
// aligned it, so that stretch is repeated as often as needed and the check
// value put together from its parts. (A small memory level keeps zlib from
// sweeping a large hash table each time its small window slides; the reader
// never sees it.)
// tail, when given, follows the letters (a line end and the rest of a head,
// say), so that the run of letters can stand anywhere in the cleartext.
inline std::string BombStream(std::string_view head, char letter, std::uint64_t count, std::string_view tail = {}) {
    constexpr std::size_t kStretch = std::size_t{1} << 20;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 9, 3, Z_RLE) != Z_OK) return {};
    const std::string run(kStretch, letter);
    std::string area(1 << 16, '\0');
    auto deflated = [&](std::string_view in, int flush) {
        std::string out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(area.data());
            z.avail_out = static_cast<uInt>(area.size());
            deflate(&z, flush);
            out.append(area.data(), area.size() - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    std::string stream = deflated(head, Z_NO_FLUSH);
    std::uint64_t left = count;
    if (left > 3 * kStretch) {
        stream += deflated(run, Z_SYNC_FLUSH);
        const std::string stretch = deflated(run, Z_SYNC_FLUSH);
        if (deflated(run, Z_SYNC_FLUSH) != stretch) return {};
        left -= 3 * kStretch;
        stream += stretch;
        stream += stretch;
        const uLong runCheck = adler32(1, reinterpret_cast<const Bytef*>(run.data()), static_cast<uInt>(kStretch));
        uLong check = adler32(1, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
        for (int i = 0; i < 3; ++i) check = adler32_combine(check, runCheck, static_cast<z_off_t>(kStretch));
        for (; left > kStretch; left -= kStretch) {
            stream += stretch;
            check = adler32_combine(check, runCheck, static_cast<z_off_t>(kStretch));
        }
        const std::string_view last = std::string_view(run).substr(0, static_cast<std::size_t>(left));
        stream += deflated(last, Z_NO_FLUSH);
        stream += deflated(tail, Z_FINISH);
        for (const std::string_view part : {last, tail}) {
            const uLong partCheck =
                adler32(1, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size()));
            check = adler32_combine(check, partCheck, static_cast<z_off_t>(part.size()));
        }
        for (int i = 0; i < 4; ++i) stream[stream.size() - 4 + i] = static_cast<char>(check >> (24 - 8 * i));
    } else {
        for (; left > kStretch; left -= kStretch) stream += deflated(run, Z_NO_FLUSH);
        stream += deflated(std::string_view(run).substr(0, static_cast<std::size_t>(left)), Z_NO_FLUSH);
        stream += deflated(tail, Z_FINISH);
    }
    deflateEnd(&z);
    return stream;
}

// Tallies the text of a bomb as a sink or a writer gets it: the bytes, the
// largest piece, whether every byte is the letter, and the most heap in use
// meanwhile beyond what was in use when the tally began.
struct BombTally {
    explicit BombTally(char letter) : letter(letter), before(HeapInUse()), peak(before) {}
    bool Take(std::string_view bytes) {
        total += bytes.size();
        largest = std::max(largest, bytes.size());
        sameLetter = sameLetter && bytes.find_first_not_of(letter) == std::string_view::npos;
        peak = std::max(peak, HeapInUse());
        return true;
    }
    std::size_t HeapGrowth() const { return peak - std::min(peak, before); }

    char letter;
    std::size_t before;
    std::size_t peak;
    std::uint64_t total = 0;
    std::size_t largest = 0;
    bool sameLetter = true;
};

// A zlib stream of text as the engine compresses it (level 1, window and
// memory as the format has them), in one piece.
inline std::string PlainStream(std::string_view text) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 9, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The binary message for the holder of key (address) whose body is stream,
// filled up to whole blocks.
inline std::string MessageWithBody(EVP_PKEY* key, std::string_view address, std::string_view stream) {
    std::uint8_t session[48];
    for (std::size_t i = 0; i < sizeof session; ++i) session[i] = static_cast<std::uint8_t>(37 * i + 11);
    const int modulus = EVP_PKEY_get_size(key);
    if (modulus <= 0) return {};
    std::vector<std::uint8_t> wrapped(static_cast<std::size_t>(modulus));
    const long n = RsaOaepEncrypt(key, session, sizeof session, wrapped.data(), wrapped.size());
    if (n < 0) return {};
    std::string message;
    AppendPreambleEntry(message, static_cast<std::size_t>(modulus), address,
                        std::string_view(reinterpret_cast<const char*>(wrapped.data()), static_cast<std::size_t>(n)));
    ClosePreamble(message);

    BodyCipher cipher;
    if (cipher.Key(session, session + 8, session + 16, true) != BodyCipher::Keying::Ready) return {};
    std::string blocks(stream);
    blocks.resize((blocks.size() + kCraftBlock - 1) / kCraftBlock * kCraftBlock, '\x5a');
    const std::size_t bytes = blocks.size();
    std::string body(bytes, '\0');
    if (!cipher.Encipher(reinterpret_cast<std::uint8_t*>(blocks.data()), bytes / kCraftBlock,
                         reinterpret_cast<std::uint8_t*>(body.data())))
        return {};
    return message + body;
}

// Preamble entries for keys nobody here holds: one per name, each with a
// payload of length bytes. Put before a message's own preamble, they stand
// for more recipients of it.
inline std::string ForeignEntries(const std::vector<std::string>& names, std::size_t length) {
    std::string entries;
    for (const std::string& name : names) {
        AppendPreambleEntry(entries, length, name, std::string(length, static_cast<char>(name.size() * 29 + 3)));
    }
    return entries;
}

// The armoured block of a binary message.
inline std::string Armoured(std::string_view message) { return WrapArmour(Base64Of(message)); }

// The text of stream by definition, handed to step one step at a time: each
// 16-byte block inflated on its own (the last with Z_FINISH), its output cut
// at its first NUL. Returns whether the stream ended; cut tells whether any
// step held a NUL, and streamBytes (when given) how many bytes of the input
// the stream took up to its end.
inline bool InflateStepByStep(std::string_view stream, const std::function<void(std::string_view)>& step, bool& cut,
                              std::size_t* streamBytes = nullptr) {
    z_stream z{};
    if (inflateInit2(&z, 9) != Z_OK) return false;
    std::string padded(stream);
    padded.resize((padded.size() + kCraftBlock - 1) / kCraftBlock * kCraftBlock, '\x5a');
    std::string area(1 << 16, '\0');
    cut = false;
    bool ended = false;
    for (std::size_t at = 0; at < padded.size() && !ended; at += kCraftBlock) {
        z.next_in = reinterpret_cast<Bytef*>(padded.data() + at);
        z.avail_in = kCraftBlock;
        const int flush = at + kCraftBlock == padded.size() ? Z_FINISH : Z_NO_FLUSH;
        bool stepCut = false;
        int ret = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(area.data());
            z.avail_out = static_cast<uInt>(area.size());
            ret = inflate(&z, flush);
            std::string_view out(area.data(), area.size() - z.avail_out);
            if (stepCut) continue;
            const std::size_t nul = out.find('\0');
            if (nul != std::string_view::npos) {
                out = out.substr(0, nul);
                stepCut = cut = true;
            }
            step(out);
        } while (ret != Z_STREAM_END && (ret == Z_OK || ret == Z_BUF_ERROR) && (z.avail_in != 0 || z.avail_out == 0));
        if (ret == Z_STREAM_END) {
            ended = true;
            if (streamBytes != nullptr) *streamBytes = z.total_in;
        }
        if (ret != Z_OK && ret != Z_STREAM_END && !(ret == Z_BUF_ERROR && flush == Z_NO_FLUSH)) break;
    }
    inflateEnd(&z);
    return ended;
}

}  // namespace kalmo::test
