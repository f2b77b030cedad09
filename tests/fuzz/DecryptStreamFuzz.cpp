// The streaming road on a message crafted around an input-chosen zlib stream,
// as anyone with the recipient's public key can craft one: the body is the
// stream, enciphered for the fuzz key. The road must hold a bounded amount of
// memory whatever the stream inflates to (a few KB can be hundreds of MiB of
// text), and write exactly the stream's text by definition: inflated one
// 16-byte block per step, each step cut at its first NUL, after the four
// head lines of the cleartext; a head line past the cap ends the run with
// nothing written, and blocks after the stream's end are told.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "keys/Keychain.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "support/CraftedMessage.h"

namespace kalmo::fuzz {

namespace {

// Heap the road may hold beyond what was in use when it started.
constexpr std::size_t kHeapBound = std::size_t{8} << 20;

// Counts and hashes (FNV-1a) the bytes of a text given in pieces.
struct TextPrint {
    std::uint64_t size = 0;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    void Add(std::string_view bytes) {
        size += bytes.size();
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    bool operator==(const TextPrint&) const = default;
};

// What the road should write: the text after the fourth line feed.
struct Expected {
    TextPrint text;
    bool ended = false;     // the stream ends (a valid stream)
    bool cut = false;       // a step held a NUL
    int lineEnds = 0;       // of the head, up to four
    int lineTooLong = 0;    // the head line (1 to 4) that runs past the cap, or 0
    bool afterEnd = false;  // whole blocks follow the block the stream ends in
};

Expected Reference(std::string_view stream) {
    Expected e;
    std::size_t lineBytes = 0;
    std::size_t streamBytes = 0;
    e.ended = test::InflateStepByStep(
        stream,
        [&e, &lineBytes](std::string_view step) {
            while (e.lineEnds < kCleartextHeadLines && e.lineTooLong == 0 && !step.empty()) {
                const std::size_t lf = step.find('\n');
                lineBytes += std::min(lf, step.size());
                if (lineBytes > kMaxHeadLineBytes) e.lineTooLong = e.lineEnds + 1;
                if (lf == std::string_view::npos || e.lineTooLong != 0) return;
                ++e.lineEnds;
                lineBytes = 0;
                step.remove_prefix(lf + 1);
            }
            if (e.lineTooLong == 0) e.text.Add(step);
        },
        e.cut, &streamBytes);
    const std::size_t block = test::kCraftBlock;
    e.afterEnd = e.ended && stream.size() > (streamBytes + block - 1) / block * block;
    return e;
}

}  // namespace

void DecryptStream(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    const std::size_t readSize = std::size_t{1} + in.Byte() * 257u;
    const std::string_view stream = in.Rest();

    const KeyRecord* carol = FuzzKeychain().FindPrivateKey("carol@example.net");
    FuzzCheck(carol != nullptr, "the fuzz keychain holds carol's key");
    const std::string block = test::Armoured(test::MessageWithBody(carol->key.get(), "carol@example.net", stream));
    FuzzCheck(!block.empty(), "a crafted message is made");
    const Expected expected = Reference(stream);

    std::size_t at = 0;
    const std::size_t before = test::HeapInUse();
    std::size_t peak = before;
    const StreamReader read = [&](char* buf, std::size_t room, std::size_t& got) {
        peak = std::max(peak, test::HeapInUse());
        got = std::min({room, readSize, block.size() - at});
        std::copy_n(block.data() + at, got, buf);
        at += got;
        return true;
    };
    TextPrint written;
    const StreamWriter write = [&](std::string_view bytes) {
        peak = std::max(peak, test::HeapInUse());
        FuzzCheck(bytes.size() <= 2 * kStreamPieceSize, "the road writes in bounded pieces");
        written.Add(bytes);
        return true;
    };
    const DecryptOutcome outcome = DecryptStream(FuzzKeychain(), FuzzGenerator(), read, write);

    FuzzCheck(peak - before < kHeapBound, "the streaming road holds a bounded amount of memory");
    FuzzCheck(outcome.message != RoadMessage::PrivateKeyNotLoaded, "the run ends in no exception");
    if (expected.lineTooLong != 0) {
        const RoadMessage told = expected.lineTooLong == kCleartextHeadLines ? RoadMessage::SubjectLineTooLong
                                                                             : RoadMessage::HeadLineTooLong;
        // Damage after the long line may come first: its text is dropped
        // with the damage, before the road sees the line.
        FuzzCheck(!outcome.ok &&
                      (outcome.message == told || (!expected.ended && outcome.message == RoadMessage::DecryptionError)),
                  "a head line past the cap ends the run, named");
        FuzzCheck(written.size == 0, "a head line past the cap leaves nothing written");
        return;
    }
    FuzzCheck(outcome.fault == StreamFault::None && outcome.foundBlock, "the crafted block is found and read");
    const bool decrypts = expected.ended && expected.lineEnds == kCleartextHeadLines;
    FuzzCheck(outcome.ok == decrypts, "the road decrypts exactly the streams that end, with a whole head");
    if (outcome.ok) {
        FuzzCheck(written == expected.text, "the road writes the stream's text, step by step");
        FuzzCheck(outcome.cutAtNul == expected.cut, "cutAtNul tells whether a step was cut at a NUL");
        FuzzCheck(outcome.subject.size() <= kMaxHeadLineBytes, "the subject stays within the cap");
        FuzzCheck(outcome.textAfterEnd == expected.afterEnd, "textAfterEnd tells whether blocks follow the stream");
    }
}

}  // namespace kalmo::fuzz
