// Raw message bytes through the cipher engine's decryption, cut at
// input-chosen places (also inside a preamble entry or a body block), and
// compared with the same bytes handed over in one final call; the cut run
// once more with the inflating thread, handed over at an input-chosen size.
// The report of the preamble's entries and the bytes after the stream are
// told alike however the bytes were cut.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "cipher/KalmoCipher.h"

namespace kalmo::fuzz {

namespace {

struct EngineRun {
    std::string text;                        // every call's text, joined
    CipherStatus status = CipherStatus::Ok;  // of the final call
    std::string report;                      // of every preamble entry
    bool textAfterEnd = false;               // bytes after the stream's last block
};

// The report without its timing lines, which tell how long each RSA step took.
std::string WithoutTimings(std::string report) {
    constexpr std::string_view lead = "\r\nDecrypted in ";
    constexpr std::string_view tail = " seconds";
    for (std::size_t at; (at = report.find(lead)) != std::string::npos;) {
        const std::size_t end = report.find(tail, at + lead.size());
        report.erase(at, end == std::string::npos ? std::string::npos : end + tail.size() - at);
    }
    return report;
}

// handOver 0: one thread.
EngineRun Decrypt(const std::vector<std::string_view>& pieces, std::size_t handOver = 0) {
    EngineRun run;
    KalmoCipher cipher;
    cipher.SetKeychain(&FuzzKeychain());
    if (handOver != 0) cipher.SetParallelDecompression(true, handOver);
    FuzzCheck(cipher.StartDecrypt() == CipherStatus::Ok, "StartDecrypt with a keychain");
    std::string info, piece;
    const TextSink gather = [&piece](std::string_view text) {
        piece.append(text);
        return true;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        piece.clear();
        run.status = cipher.DecryptInto(pieces[i], i + 1 == pieces.size(), gather, info);
        FuzzCheck(run.status != CipherStatus::ExceptionInDecrypt, "DecryptInto never ends in an exception");
        FuzzCheck(piece.empty() || IsOk(run.status) || run.status == CipherStatus::DecompressionError,
                  "DecryptInto gives text only with Ok, or before a damaged stream");
        FuzzCheck(run.status != CipherStatus::NoKey || piece.empty(), "without our key no text is given");
        run.text += piece;
    }
    run.report = WithoutTimings(cipher.PreambleReport());
    run.textAfterEnd = cipher.TextAfterEnd();
    return run;
}

}  // namespace

void DecryptBytes(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    const std::uint8_t head = in.Byte();
    std::vector<std::size_t> lengths(head % 16);
    const std::size_t handOver = std::size_t{16} << (head >> 4) % 10;  // 16 B to 8 KiB
    for (std::size_t& n : lengths) n = in.Word();
    const std::string_view message = in.Rest();

    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    for (const std::size_t n : lengths) {
        const std::string_view piece = message.substr(at, n);
        at += piece.size();
        pieces.push_back(piece);
    }
    pieces.push_back(message.substr(at));

    const EngineRun cut = Decrypt(pieces);
    const EngineRun aside = Decrypt(pieces, handOver);
    const EngineRun whole = Decrypt({message});

    // The report of the entries does not depend on where the bytes were cut,
    // unless an entry of ours failed: the one call stops there, while the
    // calls after it in pieces go on with the next entry.
    const bool resumable = whole.status == CipherStatus::BadRsaKeySize || whole.status == CipherStatus::BadSessionKey ||
                           whole.status == CipherStatus::TwofishInitializationError;
    FuzzCheck(resumable || (cut.report == whole.report && aside.report == whole.report),
              "the report is the same however cut");
    if (whole.status == CipherStatus::Ok) {
        FuzzCheck(cut.textAfterEnd == whole.textAfterEnd && aside.textAfterEnd == whole.textAfterEnd,
                  "bytes after the stream are told however cut");
        FuzzCheck(IsOk(cut.status), "a message that decrypts whole decrypts in pieces");
        FuzzCheck(cut.text == whole.text, "pieces and whole give the same text");
        FuzzCheck(aside.status == cut.status, "the inflating thread ends as one thread does");
        FuzzCheck(aside.text == whole.text, "the inflating thread gives the same text");
    }
    if (whole.status == CipherStatus::NoKey) {
        FuzzCheck(whole.text.empty() && cut.text.empty() && aside.text.empty(), "without our key no text is given");
    }
}

}  // namespace kalmo::fuzz
