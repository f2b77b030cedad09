#include "road/StreamCommands.h"

#include <algorithm>
#include <cstring>

#include "road/Commands.h"
#include "armour/ArmouredBlock.h"
#include "armour/MessageParser.h"
#include "cipher/CipherTexts.h"
#include "cipher/RecipientList.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"

namespace kalmo {
namespace {

// Output gathered into pieces of about kStreamPieceSize, so that the writer
// sees few large writes rather than one per chunk.
class Gather {
public:
    explicit Gather(const StreamWriter& write) : write(write) { pending.reserve(kStreamPieceSize + kRoadChunkSize * 2); }
    ~Gather() { SecureWipe(pending); }
    Gather(const Gather&) = delete;
    Gather& operator=(const Gather&) = delete;

    std::string& Area() { return pending; }
    [[nodiscard]] bool Append(std::string_view bytes) {
        pending.append(bytes);
        return pending.size() < kStreamPieceSize || Flush();
    }
    [[nodiscard]] bool Flush() {
        if (pending.empty()) return true;
        const bool written = write(pending);
        SecureWipe(pending.data(), pending.size());
        pending.clear();
        return written;
    }

private:
    const StreamWriter& write;
    std::string pending;
};

// The input in a buffer of fixed size: [lo, hi) is read but not yet used.
// When the room behind them runs short the unused bytes (a chunk at most) move
// to the front, so the buffer never grows and never leaves copies of the text
// in freed memory, and a reader that gives a byte at a time does not cost a
// move per byte.
class InputWindow {
public:
    InputWindow(const StreamReader& read, std::size_t keep) : read(read), buf(keep + kStreamPieceSize, '\0') {}
    ~InputWindow() { SecureWipe(buf.data(), buf.size()); }
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    // Puts bytes ahead of anything read (the cleartext head); only before the
    // first read.
    void Prime(std::string_view bytes) {
        if (buf.size() < bytes.size() + kStreamPieceSize) buf.resize(bytes.size() + kStreamPieceSize);
        std::memcpy(buf.data(), bytes.data(), bytes.size());
        hi = bytes.size();
    }
    // One read; false on a read error. Sets atEnd when the reader is done.
    [[nodiscard]] bool More() {
        if (lo > 0 && buf.size() - hi < kStreamPieceSize / 4) {
            std::memmove(buf.data(), buf.data() + lo, hi - lo);
            hi -= lo;
            lo = 0;
        }
        std::size_t got = 0;
        const std::size_t room = std::min(kStreamPieceSize, buf.size() - hi);
        if (!read(buf.data() + hi, room, got)) return false;
        got = std::min(got, room);
        hi += got;
        atEnd = got == 0;
        return true;
    }
    std::size_t Size() const { return hi - lo; }
    std::string_view View() const { return {buf.data() + lo, hi - lo}; }
    void Drop(std::size_t n) { lo += n; }
    bool AtEnd() const { return atEnd; }

private:
    const StreamReader& read;
    std::string buf;
    std::size_t lo = 0;
    std::size_t hi = 0;
    bool atEnd = false;
};

// The cleartext after decryption, split as it arrives: three lines skipped,
// the fourth kept as the subject, the rest written as the body.
class CleartextSplitter {
public:
    explicit CleartextSplitter(Gather& body) : body(body) {}

    [[nodiscard]] bool Feed(std::string_view piece) {
        std::size_t at = 0;
        while (lineEnds < kHeadLines && at < piece.size()) {
            const std::size_t lf = piece.find('\n', at);
            const std::size_t stop = lf == std::string_view::npos ? piece.size() : lf;
            if (lineEnds == kHeadLines - 1) subject.append(piece.substr(at, stop - at));
            if (lf == std::string_view::npos) return true;
            ++lineEnds;
            at = lf + 1;
        }
        return at >= piece.size() || body.Append(piece.substr(at));
    }
    bool HasBody() const { return lineEnds == kHeadLines; }

    std::string subject;

private:
    // Filler, content type, transfer encoding and subject each end in an LF.
    static constexpr int kHeadLines = 4;
    Gather& body;
    int lineEnds = 0;
};

}  // namespace

// ---------------------------------------------------------------- encrypt --

StreamEncryptOutcome EncryptStream(Keychain& keychain, CIsaac& global, const StreamEncryptRequest& request,
                                   const StreamReader& read, const StreamWriter& write) {
    StreamEncryptOutcome outcome;
    try {
        const std::string subject = TrimSubject(request.subject);
        std::string head = BuildCleartext(MakeFiller(request.fillerSeed), subject, "");
        // A chunk is cut only once the byte after it is in, so that the last
        // chunk of the joined cleartext is the one flagged final.
        InputWindow clear(read, std::max(head.size(), kRoadChunkSize + 1));
        clear.Prime(head);
        SecureWipe(head);
        if (!clear.More()) {
            outcome.fault = StreamFault::Read;
            return outcome;
        }
        outcome.userMessage = EncryptRefusal(keychain, clear.AtEnd(), subject);
        if (!outcome.userMessage.empty()) return outcome;
        MessageParser parser;
        if (!StartEncryptMessage(parser, keychain, global, request.addresses, request.ticks, outcome.info,
                                 outcome.userMessage))
            return outcome;
        if (request.generatorDone) request.generatorDone();
        std::string status;

        Gather out(write);
        BeginArmour(out.Area());
        bool anyArmour = false;
        for (bool final = false; !final;) {
            while (!clear.AtEnd() && clear.Size() <= kRoadChunkSize) {
                if (!clear.More()) {
                    outcome.fault = StreamFault::Read;
                    return outcome;
                }
            }
            final = clear.AtEnd() && clear.Size() <= kRoadChunkSize;
            const std::string_view chunk = clear.View().substr(0, kRoadChunkSize);
            const std::string armour = parser.Scramble(chunk, final, status);
            clear.Drop(chunk.size());
            if (status != kParserOk) {
                outcome.userMessage = kMsgEncryptionError;
                return outcome;
            }
            anyArmour = anyArmour || !armour.empty();
            if (!out.Append(armour)) {
                outcome.fault = StreamFault::Write;
                return outcome;
            }
        }
        if (!anyArmour) {
            outcome.userMessage = kMsgEncryptionError;
            return outcome;
        }
        EndArmour(out.Area());
        if (!out.Flush()) {
            outcome.fault = StreamFault::Write;
            return outcome;
        }
        outcome.ok = true;
        return outcome;
    } catch (...) {
        outcome = StreamEncryptOutcome{};
        outcome.userMessage = kMsgEncryptionError;
        return outcome;
    }
}

// ---------------------------------------------------------------- decrypt --

namespace {

enum class Seek { BeginMarker, BeginLineEnd, Body, Done };

constexpr std::size_t kMaxPreambleArmour = 16u << 20;

// The engine is still reading (or stuck in) the preamble.
bool PreambleOpen(const std::string& status) {
    return status.find(kCipherWaitingForPreamble) != std::string::npos || status == kCipherPreambleCorrupt ||
           status == kCipherBadRsaKeySize;
}

// One decrypt run: the block search over the input window, the body handed
// to the parser in chunks, and the cleartext split into subject and body.
class DecryptRun {
public:
    DecryptRun(Keychain& keychain, CIsaac& global, const StreamReader& read, const StreamWriter& write,
               StreamDecryptOutcome& outcome)
        : keychain(keychain), global(global), input(read, kRoadChunkSize + kArmourEndLine.size()), out(write),
          clear(out), outcome(outcome) {}

    void Run() {
        if (!input.More()) return Fault(StreamFault::Read);
        // An empty text is left alone before the parser is even made.
        if (input.AtEnd()) return;
        if (!StartDecryptMessage(parser, keychain, global, status, outcome.userMessage)) {
            outcome.status = status;
            return;
        }
        for (;;) {
            if (!Scan() || outcome.fault != StreamFault::None) return;
            if (seek == Seek::Done) break;
            // An input that ends before the end line holds no block: nothing
            // is told, whatever the engine made of the body so far.
            if (input.AtEnd()) return;
            if (!input.More()) return Fault(StreamFault::Read);
        }
        outcome.foundBlock = true;
        outcome.status = status;
        outcome.info = info;
        bool complete = false;
        outcome.userMessage = DecryptVerdict(status, info, complete);
        if (!complete || !clear.HasBody()) return;
        if (!out.Flush()) return Fault(StreamFault::Write);
        outcome.subject = std::move(clear.subject);
        clear.subject = std::string();
        outcome.hasSubject = !outcome.subject.empty();
        outcome.ok = true;
    }

    ~DecryptRun() { SecureWipe(clear.subject); }

private:
    // Works through what the window holds; false once the run has failed.
    bool Scan() {
        for (;;) {
            const std::string_view view = input.View();
            switch (seek) {
                case Seek::BeginMarker: {
                    const std::size_t at = view.find(kArmourBeginMarker);
                    if (at == std::string_view::npos) {
                        // Keep what could be the start of a marker cut by the read.
                        input.Drop(view.size() - std::min(view.size(), kArmourBeginMarker.size() - 1));
                        return true;
                    }
                    input.Drop(at + kArmourBeginMarker.size());
                    seek = Seek::BeginLineEnd;
                    break;
                }
                case Seek::BeginLineEnd: {
                    const std::size_t lf = view.find('\n');
                    if (lf == std::string_view::npos) {
                        input.Drop(view.size());
                        return true;
                    }
                    // The body starts at this LF, as the whole-text road has it.
                    input.Drop(lf);
                    seek = Seek::Body;
                    searched = 0;
                    break;
                }
                case Seek::Body: {
                    const std::size_t end = view.find(kArmourEndLine, searched);
                    const bool found = end != std::string_view::npos;
                    // Body characters known not to start the end line.
                    const std::size_t known =
                        found ? end : view.size() - std::min(view.size(), kArmourEndLine.size() - 1);
                    searched = known;
                    // Whole chunks while more body is sure to follow them.
                    std::size_t used = 0;
                    while (known - used > kRoadChunkSize || (found && used < known)) {
                        const std::size_t n = std::min(kRoadChunkSize, known - used);
                        const bool final = found && used + n == known;
                        if (!Descramble(view.substr(used, n), final)) return false;
                        used += n;
                    }
                    input.Drop(used);
                    searched -= used;
                    if (!found) return true;
                    seek = Seek::Done;
                    return true;
                }
                case Seek::Done: return true;
            }
        }
    }

    // One chunk of the body. After a status that ends the run the rest of the
    // body is only looked through for the end line.
    bool Descramble(std::string_view chunk, bool final) {
        if (stopped) return true;
        std::string piece = parser.Descramble(chunk, final, status, info);
        armourFed += chunk.size();
        // The engine keeps every byte of a preamble entry until it is whole, so
        // an entry that never closes (a huge length, no "]") would make it hold
        // the whole input. No real preamble comes near this much armour (260
        // recipients with 32 KiB moduli); past it the run ends where the engine
        // stands, as if the block had ended there.
        if (armourFed > kMaxPreambleArmour && PreambleOpen(status)) stopped = true;
        if (stopped || EndsDecryptRun(status)) {
            stopped = true;
            SecureWipe(piece);
            return true;
        }
        const bool fed = clear.Feed(piece);
        SecureWipe(piece);
        if (!fed) Fault(StreamFault::Write);
        return fed;
    }

    void Fault(StreamFault fault) {
        outcome = StreamDecryptOutcome{};
        outcome.fault = fault;
    }

    Keychain& keychain;
    CIsaac& global;
    InputWindow input;
    Gather out;
    CleartextSplitter clear;
    StreamDecryptOutcome& outcome;
    MessageParser parser;
    std::string status;
    std::string info;
    Seek seek = Seek::BeginMarker;
    std::size_t searched = 0;  // where the end-line search goes on in the window
    bool stopped = false;
    std::size_t armourFed = 0;
};

}  // namespace

StreamDecryptOutcome DecryptStream(Keychain& keychain, CIsaac& global, const StreamReader& read,
                                   const StreamWriter& write) {
    StreamDecryptOutcome outcome;
    try {
        DecryptRun run(keychain, global, read, write, outcome);
        run.Run();
        return outcome;
    } catch (...) {
        StreamDecryptOutcome failed;
        failed.foundBlock = outcome.foundBlock;
        failed.userMessage = kMsgDecryptionError;
        return failed;
    }
}

}  // namespace kalmo
