// Raw message bytes through the cipher engine's decryption, cut at
// input-chosen places (also inside a preamble entry or a body block), and
// compared with the same bytes handed over in one final call; the cut run
// once more with the inflating thread, handed over at an input-chosen size.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "cipher/CipherTexts.h"
#include "cipher/KalmoCipher.h"

namespace kalmo::fuzz {

namespace {

struct EngineRun {
    std::string text;   // every call's result, joined
    std::string error;  // of the final call, and its typed form
    CipherStatus status = CipherStatus::Ok;
};

// handOver 0: one thread.
EngineRun Decrypt(const std::vector<std::string_view>& pieces, std::size_t handOver = 0) {
    EngineRun run;
    KalmoCipher cipher;
    cipher.SetKeychain(&FuzzKeychain());
    if (handOver != 0) cipher.SetParallelDecompression(true, handOver);
    FuzzCheck(cipher.StartDecrypt(run.error), "StartDecrypt with a keychain");
    std::string info;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string piece = cipher.Decrypt(pieces[i], i + 1 == pieces.size(), run.error, info);
        run.status = cipher.LastStatus();
        FuzzCheck(run.error == CipherStatusText(run.status), "Decrypt's error text is its typed status's");
        FuzzCheck(run.status != CipherStatus::ExceptionInDecrypt, "Decrypt never ends in an exception");
        FuzzCheck(piece.empty() || IsOk(run.status) || run.status == CipherStatus::NoKey,
                  "Decrypt gives text only with Ok or No Key");
        run.text += piece;
    }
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

    if (whole.status == CipherStatus::Ok) {
        FuzzCheck(IsOk(cut.status), "a message that decrypts whole decrypts in pieces");
        FuzzCheck(cut.text == whole.text, "pieces and whole give the same text");
        FuzzCheck(aside.status == cut.status, "the inflating thread ends as one thread does");
        FuzzCheck(aside.text == whole.text, "the inflating thread gives the same text");
    }
    if (whole.status == CipherStatus::NoKey) {
        // Without our key the bytes come back as they came, less the line
        // feed that closed the preamble.
        FuzzCheck(cut.text == whole.text, "pieces and whole pass the same bytes through");
        FuzzCheck(aside.text == whole.text, "the inflating thread passes the same bytes through");
        const std::size_t p = message.size() - whole.text.size();
        FuzzCheck(p <= 1, "the pass-through drops at most the terminator");
        if (p == 1) {
            const std::string_view passed = whole.text;
            std::size_t lf = 0;
            while (lf < passed.size() && passed[lf] == message[lf]) ++lf;
            FuzzCheck(message[lf] == '\n' && message.substr(lf + 1) == passed.substr(lf),
                      "the pass-through drops only the terminating line feed");
        } else {
            FuzzCheck(whole.text == message, "the pass-through keeps every byte");
        }
    }
}

}  // namespace kalmo::fuzz
