#include "road/Commands.h"

#include <algorithm>
#include <random>
#include <thread>

#include "armour/MessageParser.h"
#include "armour/MimeTokenTable.h"
#include "cipher/CipherTexts.h"
#include "cipher/RecipientList.h"
#include "keys/Keychain.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"
#include "random/Stir.h"

namespace kalmo {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::size_t kMaxFiller = 511;

bool HasPublicKey(const Keychain& keychain) {
    const auto& records = keychain.Records();
    return std::any_of(records.begin(), records.end(), [](const KeyRecord& r) { return !r.isPrivate; });
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Drops the filler, content type and transfer encoding lines and splits the
// subject from the body; the body keeps clear's buffer, so a long text is not
// copied once more. False when clear has fewer than four line ends.
bool SplitCleartext(std::string& clear, std::string& subject, std::string& body) {
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line) {
        const std::size_t lf = clear.find('\n', at);
        if (lf == std::string::npos) return false;
        at = lf + 1;
    }
    const std::size_t lf = clear.find('\n', at);
    if (lf == std::string::npos) return false;
    subject.assign(clear, at, lf - at);
    SecureWipe(clear.data(), lf + 1);
    clear.erase(0, lf + 1);
    body = std::move(clear);
    clear = std::string();
    return true;
}

}  // namespace

bool StartEncryptMessage(MessageParser& parser, Keychain& keychain, CIsaac& global,
                         const std::vector<std::string>& addresses, const std::vector<std::uint32_t>& ticks,
                         std::string& info, std::string& userMessage) {
    parser.Cipher().SetGenerator(&global);
    std::string status;
    if (!parser.Init(&keychain, status)) {
        userMessage = kMsgUnableToInitialize;
        return false;
    }
    if (addresses.empty()) return false;
    RecipientList recipients;
    for (const std::string& a : addresses) recipients.Add(a);
    // Texts from 1 MiB on are compressed on every core; shorter ones keep
    // the single stream, byte for byte.
    parser.Cipher().SetParallelCompression(std::max(1u, std::thread::hardware_concurrency()));
    std::string report;
    if (!parser.StartEncrypt(recipients, status, report)) {
        userMessage = kMsgErrorInitializing;
        return false;
    }
    info = std::move(report);
    // After StartEncrypt: this message's keys are drawn already, so the
    // user's timing only bears on later messages and the seed file.
    StirWithTicks(global, ticks);
    return true;
}

std::string EncryptRefusal(const Keychain& keychain, bool textEmpty, std::string_view trimmedSubject) {
    if (textEmpty) return kMsgEnterMessage;
    if (trimmedSubject.find_first_of("\r\n") != std::string_view::npos) return kMsgSubjectLineBreak;
    if (!HasPublicKey(keychain)) return kMsgNoPublicKeys;
    return {};
}

bool StartDecryptMessage(MessageParser& parser, Keychain& keychain, CIsaac& global, std::string& status,
                         std::string& userMessage) {
    parser.Cipher().SetGenerator(&global);
    // Inflating, the larger half of the work, goes on beside the decoding
    // and deciphering of the next stretch; the text and the verdict are the
    // same.
    parser.Cipher().SetParallelDecompression(true);
    if (!parser.Init(&keychain, status)) {
        userMessage = kMsgUnableToInitialize;
        return false;
    }
    if (!parser.StartDecrypt(status)) {
        userMessage = kMsgErrorInitializing;
        return false;
    }
    return true;
}

bool EndsDecryptRun(const std::string& status) {
    return status == kCipherNoKey || status == kCipherDecompressionError || status == kCipherExceptionInDecrypt ||
           StartsWith(status, "Message Parser: ");
}

std::string DecryptVerdict(const std::string& status, const std::string& info, bool& complete) {
    complete = false;
    if (status == kCipherNoKey) return info;
    if (status == kCipherDecompressionError) return kMsgDecryptionError;
    if (status == kCipherExceptionInDecrypt) return kMsgPrivateKeyNotLoaded;
    complete = StartsWith(status, kCipherOk);
    return {};
}

std::string TrimSubject(std::string_view subject) {
    const std::size_t first = subject.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = subject.find_last_not_of(kBlanks);
    return std::string(subject.substr(first, last - first + 1));
}

std::string MakeFiller(std::uint32_t seed) {
    // Any generator will do: the filler only varies the cleartext's length
    // and first bytes, and every reader skips it unread.
    std::mt19937 rng(seed);
    const std::size_t length = rng() & kMaxFiller;
    std::string filler;
    filler.reserve(length);
    while (filler.size() < length) {
        const auto byte = static_cast<unsigned char>(rng() & 0xFF);
        if (byte != 0x00 && byte != 0x0A) filler.push_back(static_cast<char>(byte));
    }
    return filler;
}

std::string BuildCleartext(std::string_view filler, std::string_view subject, std::string_view text) {
    static const MimeTokenTable tokens;
    static const std::string contentType = tokens.Tokenise(std::string(kContentTypeLine));
    static const std::string transferEncoding = tokens.Tokenise(std::string(kTransferEncodingLine));
    const std::string trimmed = TrimSubject(subject);

    std::string clear;
    clear.reserve(filler.size() + contentType.size() + transferEncoding.size() + trimmed.size() + text.size() + 4);
    clear.append(filler).append(1, '\n');
    clear.append(contentType).append(1, '\n');
    clear.append(transferEncoding).append(1, '\n');
    clear.append(trimmed).append(1, '\n');
    clear.append(text);
    return clear;
}

EncryptOutcome EncryptCleartext(Keychain& keychain, CIsaac& global, const std::vector<std::string>& addresses,
                                std::string_view head, std::string_view text,
                                const std::vector<std::uint32_t>& ticks) {
    EncryptOutcome outcome;
    try {
        MessageParser parser;
        if (!StartEncryptMessage(parser, keychain, global, addresses, ticks, outcome.info, outcome.userMessage))
            return outcome;
        std::string status;

        // Base64 of a compressed letter is well under the text's size; the
        // block is built in place so that no copy of it is made at the end.
        const std::size_t total = head.size() + text.size();
        std::string block;
        block.reserve(total / 2 + 1024);
        BeginArmour(block);
        const std::size_t bodyStart = block.size();
        std::string straddle;  // the one chunk that holds the end of head
        for (std::size_t at = 0; at < total;) {
            const std::size_t n = std::min(kRoadChunkSize, total - at);
            std::string_view chunk;
            if (at + n <= head.size()) {
                chunk = head.substr(at, n);
            } else if (at >= head.size()) {
                chunk = text.substr(at - head.size(), n);
            } else {
                straddle.assign(head.substr(at));
                straddle.append(text.substr(0, n - straddle.size()));
                chunk = straddle;
            }
            at += n;
            block += parser.Scramble(chunk, at >= total, status);
            if (status != kParserOk) {
                SecureWipe(straddle);
                outcome.userMessage = kMsgEncryptionError;
                return outcome;
            }
        }
        SecureWipe(straddle);
        if (block.size() == bodyStart) {
            outcome.userMessage = kMsgEncryptionError;
            return outcome;
        }
        EndArmour(block);
        outcome.armour = std::move(block);
        outcome.ok = true;
        return outcome;
    } catch (...) {
        outcome = EncryptOutcome{};
        outcome.userMessage = kMsgEncryptionError;
        return outcome;
    }
}

EncryptOutcome EncryptText(Keychain& keychain, CIsaac& global, const EncryptRequest& request) {
    EncryptOutcome outcome;
    try {
        const std::string subject = TrimSubject(request.subject);
        outcome.userMessage = EncryptRefusal(keychain, request.text.empty(), subject);
        if (!outcome.userMessage.empty()) return outcome;
        if (request.addresses.empty()) return outcome;

        const std::string head = BuildCleartext(MakeFiller(GetTickCount()), subject, "");
        outcome = EncryptCleartext(keychain, global, request.addresses, head, request.text, request.ticks);
        return outcome;
    } catch (...) {
        outcome = EncryptOutcome{};
        outcome.userMessage = kMsgEncryptionError;
        return outcome;
    }
}

DecryptOutcome DecryptText(Keychain& keychain, CIsaac& global, std::string_view pasted) {
    DecryptOutcome outcome;
    try {
        if (pasted.empty()) return outcome;
        MessageParser parser;
        std::string status;
        if (!StartDecryptMessage(parser, keychain, global, status, outcome.userMessage)) {
            outcome.status = status;
            return outcome;
        }
        const std::string_view body = ArmouredBody(pasted);
        outcome.foundBlock = FindArmouredBlock(pasted).found;
        if (!outcome.foundBlock) return outcome;

        // The pieces are joined once their sum is known: a string grown
        // piece by piece would at times hold three times the text while it
        // moves to a doubled buffer.
        struct Pieces {
            std::vector<std::string> list;
            ~Pieces() {
                for (std::string& piece : list) SecureWipe(piece);
            }
        } pieces;
        std::size_t total = 0;
        std::string info;
        for (std::size_t at = 0; at < body.size();) {
            const std::string_view chunk = body.substr(at, kRoadChunkSize);
            at += chunk.size();
            const bool final = at >= body.size();
            std::string piece = parser.Descramble(chunk, final, status, info);
            if (!piece.empty()) {
                total += piece.size();
                pieces.list.push_back(std::move(piece));
            }
            if (EndsDecryptRun(status)) break;
        }
        outcome.status = status;
        outcome.info = info;
        std::string clear;
        clear.reserve(total);
        for (std::string& piece : pieces.list) {
            clear += piece;
            SecureWipe(piece);
            piece.shrink_to_fit();
        }

        bool complete = false;
        outcome.userMessage = DecryptVerdict(status, info, complete);
        if (complete && SplitCleartext(clear, outcome.subject, outcome.body)) {
            outcome.hasSubject = !outcome.subject.empty();
            outcome.ok = true;
        }
        SecureWipe(clear);
        return outcome;
    } catch (...) {
        DecryptOutcome failed;
        failed.foundBlock = outcome.foundBlock;
        failed.userMessage = kMsgDecryptionError;
        return failed;
    }
}

}  // namespace kalmo
