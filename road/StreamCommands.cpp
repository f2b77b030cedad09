#include "road/StreamCommands.h"

#include <algorithm>
#include <thread>

#include "armour/ArmouredBlock.h"
#include "armour/LineCleaner.h"
#include "armour/MessageParser.h"
#include "cipher/RecipientKeys.h"
#include "cipher/RecipientList.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"
#include "random/Stir.h"
#include "road/Cleartext.h"
#include "road/EngineStatus.h"
#include "road/StreamPieces.h"

namespace kalmo {
namespace {

// The most armour a decrypt reads while the preamble is still open. The
// engine keeps every byte of a preamble entry until it is whole, so an
// entry that never closes (a huge length, no "]") would make it hold the
// whole input. No real preamble comes near this much (260 recipients with
// 32 KiB moduli).
constexpr std::size_t kMaxPreambleArmour = 16u << 20;

// The armour of a preamble of this many bytes laid out in lines of width
// characters and a CR LF, with the begin line's line end and one chunk of
// the reader more: what the reader has been fed when the preamble closes.
constexpr std::size_t ArmourFedFor(std::size_t bytes, std::size_t width) {
    const std::size_t chars = (bytes + 2) / 3 * 4;
    return chars + (chars + width - 1) / width * 2 + 2 + kRoadChunkSize;
}
// The writer's limit leaves room for mail that wraps the lines at 40
// characters instead of our 76.
static_assert(ArmourFedFor(kMaxPreambleBytes, 40) <= kMaxPreambleArmour, "a reader takes every preamble we write");

// The refusals before a message is started, in their order: an empty text,
// the subject's (Cleartext.h), a keychain without public keys.
RoadMessage EncryptRefusal(const Keychain& keychain, bool textEmpty, std::string_view subject) {
    if (textEmpty) return RoadMessage::EnterMessage;
    if (const RoadMessage refusal = SubjectRefusal(subject); refusal != RoadMessage::None) return refusal;
    if (!HasPublicKey(keychain)) return RoadMessage::NoPublicKeys;
    return RoadMessage::None;
}

RecipientList Recipients(const std::vector<std::string>& addresses) {
    RecipientList recipients;
    for (const std::string& a : addresses) recipients.Add(a);
    return recipients;
}

// Judges the keys the engine will wrap the message key with, before anything
// is drawn: first whether the reader would take their entries at all; then
// each key, in list order. A key that cannot carry the message key refuses
// the run, with the recipient and the reason named in detail (the engine
// would pass it over without a word, or fail); a weak one is noted in
// warnings.
RoadMessage JudgeRecipientKeys(const Keychain& keychain, const std::vector<std::string>& addresses, std::string& detail,
                               std::vector<std::string>& warnings) {
    const std::vector<RecipientKey> keys = ResolveRecipientKeys(keychain, Recipients(addresses));
    if (PreambleBytes(keys) > kMaxPreambleBytes) {
        detail = std::to_string(keys.size());
        return RoadMessage::TooManyRecipients;
    }
    for (const RecipientKey& key : keys) {
        const KeyRecord* record = key.record;
        std::string named = key.recipient;
        if (!EqualsAsciiNoCase(record->address, key.recipient)) named += " (key " + record->address + ")";
        const RsaKeyFault fault = CheckRsaPublicKey(record->key.get(), RsaCheckAt::Use);
        if (fault != RsaKeyFault::None) {
            detail = named + ": the key " + RsaKeyFaultText(fault);
            return RoadMessage::RecipientKeyUnfit;
        }
        const KeyFitness fitness = JudgeKey(record->key.get());
        if (fitness == KeyFitness::Sound) continue;
        named += ", " + std::to_string(KeyBits(record->key.get())) + " bits";
        if (fitness == KeyFitness::Unusable) {
            detail = std::move(named);
            return RoadMessage::RecipientKeyUnusable;
        }
        warnings.push_back(kMsgWeakRecipientKey + named);
    }
    return RoadMessage::None;
}

// What a start refused with, and the words that follow its text.
struct Refusal {
    RoadMessage message = RoadMessage::None;
    std::string named;
};

// Starts one message on a fresh parser: the engine gets the global generator
// and the keychain, the recipients in list order and parallel compression
// for long texts; once the message's keys are drawn the generator is stirred
// with the ticks. False when no message was started, with what the user is
// told (nothing for no addresses): a preamble a reader would refuse, or a
// generator that cannot vouch for its words, is refused before anything is
// drawn or wrapped. info takes the engine's report.
bool StartEncryptMessage(MessageParser& parser, Keychain& keychain, CIsaac& global,
                         const std::vector<std::string>& addresses, const std::vector<std::uint32_t>& ticks,
                         std::string& info, Refusal& refused) {
    parser.Cipher().SetGenerator(&global);
    std::string status;
    if (!parser.Init(&keychain, status)) {
        refused.message = RoadMessage::UnableToInitialize;
        return false;
    }
    if (addresses.empty()) return false;
    const RecipientList recipients = Recipients(addresses);
    const std::vector<RecipientKey> keys = ResolveRecipientKeys(keychain, recipients);
    if (PreambleBytes(keys) > kMaxPreambleBytes) {
        refused = {RoadMessage::TooManyRecipients, std::to_string(keys.size())};
        return false;
    }
    // Texts from 16 KiB on are compressed on every core; shorter ones keep
    // the single stream, byte for byte.
    parser.Cipher().SetParallelCompression(std::max(1u, std::thread::hardware_concurrency()));
    std::string report;
    if (!parser.StartEncrypt(recipients, status, report)) {
        if (parser.Cipher().LastStatus() == CipherStatus::GeneratorFailed) {
            refused = {RoadMessage::GeneratorUnusable, GeneratorStateText(global.State())};
        } else {
            refused.message = RoadMessage::ErrorInitializing;
        }
        return false;
    }
    info = std::move(report);
    // After StartEncrypt: this message's keys are drawn already, so the
    // user's timing only bears on later messages and the seed file.
    StirWithTicks(global, ticks);
    return true;
}

// Starts reading one message on a fresh parser: the engine gets the global
// generator and the keychain, and inflates long messages on a second thread.
// False when it could not start, with the engine's status and what the user
// is told.
bool StartDecryptMessage(MessageParser& parser, Keychain& keychain, CIsaac& global, std::string& status,
                         RoadMessage& message) {
    parser.Cipher().SetGenerator(&global);
    // Inflating, the larger half of the work, goes on beside the decoding
    // and deciphering of the next stretch; the text and the verdict are the
    // same.
    parser.Cipher().SetParallelDecompression(true);
    if (!parser.Init(&keychain, status)) {
        message = RoadMessage::UnableToInitialize;
        return false;
    }
    if (!parser.StartDecrypt(status)) {
        message = RoadMessage::ErrorInitializing;
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- encrypt --

StreamEncryptOutcome EncryptStream(Keychain& keychain, CIsaac& global, const StreamEncryptRequest& request,
                                   const StreamReader& read, const StreamWriter& write) {
    StreamEncryptOutcome outcome;
    std::string start;
    try {
        const std::string subject = TrimSubject(request.subject);
        // The first read, behind the cleartext head, tells an empty text
        // before anything else is done.
        start = BuildCleartext(MakeFiller(request.fillerSeed), subject, "");
        const std::size_t head = start.size();
        start.resize(head + kStreamPieceSize);
        std::size_t got = 0;
        if (!read(start.data() + head, kStreamPieceSize, got)) {
            SecureWipe(start);
            outcome.fault = StreamFault::Read;
            return outcome;
        }
        start.resize(head + std::min(got, kStreamPieceSize));
        Tell(outcome, EncryptRefusal(keychain, got == 0, subject));
        std::string named;
        std::vector<std::string> warnings;
        if (outcome.message == RoadMessage::None) {
            const RoadMessage judged = JudgeRecipientKeys(keychain, request.addresses, named, warnings);
            Tell(outcome, judged, named);
        }
        if (outcome.message == RoadMessage::None) {
            outcome = EncryptCleartextStream(keychain, global, request.addresses, start, request.ticks, read, write,
                                             request.generatorDone);
            outcome.warnings = std::move(warnings);
        }
        SecureWipe(start);
        return outcome;
    } catch (...) {
        SecureWipe(start);
        outcome = StreamEncryptOutcome{};
        Tell(outcome, RoadMessage::EncryptionError);
        return outcome;
    }
}

StreamEncryptOutcome EncryptCleartextStream(Keychain& keychain, CIsaac& global,
                                            const std::vector<std::string>& addresses, std::string_view head,
                                            const std::vector<std::uint32_t>& ticks, const StreamReader& read,
                                            const StreamWriter& write, const std::function<void()>& generatorDone) {
    StreamEncryptOutcome outcome;
    try {
        // A chunk is cut only once the byte after it is in, so that the last
        // chunk of the joined cleartext is the one flagged final.
        InputWindow clear(read, std::max(head.size(), kRoadChunkSize + 1));
        clear.Prime(head);
        MessageParser parser;
        Refusal refused;
        if (!StartEncryptMessage(parser, keychain, global, addresses, ticks, outcome.info, refused)) {
            Tell(outcome, refused.message, refused.named);
            return outcome;
        }
        if (generatorDone) generatorDone();
        std::string status;

        Gather out(write);
        BeginArmour(out.Area());
        bool anyArmour = false;
        bool bodyEndsLine = false;
        for (bool final = false; !final;) {
            while (!clear.AtEnd() && clear.Size() <= kRoadChunkSize) {
                if (!clear.More()) {
                    outcome.fault = StreamFault::Read;
                    return outcome;
                }
            }
            final = clear.AtEnd() && clear.Size() <= kRoadChunkSize;
            const std::string_view chunk = clear.View().substr(0, kRoadChunkSize);
            // An empty cleartext has nothing to encrypt: no armour.
            if (chunk.empty()) break;
            const std::string armour = parser.Scramble(chunk, final, status);
            clear.Drop(chunk.size());
            if (!ScrambleOk(parser)) {
                Tell(outcome, RoadMessage::EncryptionError);
                return outcome;
            }
            if (!armour.empty()) {
                anyArmour = true;
                bodyEndsLine = armour.back() == '\n';
            }
            if (!out.Append(armour)) {
                outcome.fault = StreamFault::Write;
                return outcome;
            }
        }
        if (!anyArmour) {
            Tell(outcome, RoadMessage::EncryptionError);
            return outcome;
        }
        EndArmour(out.Area(), bodyEndsLine);
        if (!out.Flush()) {
            outcome.fault = StreamFault::Write;
            return outcome;
        }
        outcome.ok = true;
        return outcome;
    } catch (...) {
        outcome = StreamEncryptOutcome{};
        Tell(outcome, RoadMessage::EncryptionError);
        return outcome;
    }
}

// ---------------------------------------------------------------- decrypt --

namespace {

enum class Seek { BeginMarker, BeginLineRest, BeginLineEnd, Body, Done };

static_assert(kMaxUndecided + kBeginMarkerTail < kRoadChunkSize, "the input window keeps what is not yet judged");

// One decrypt run: the block search over the input window, the body handed
// to the parser in chunks, and the cleartext split into subject and body.
class DecryptRun {
public:
    DecryptRun(Keychain& keychain, CIsaac& global, const StreamReader& read, const StreamWriter& write,
               StreamDecryptOutcome& outcome)
        : keychain(keychain),
          global(global),
          input(read, kRoadChunkSize + kArmourEndLine.size()),
          out(write),
          clear(out),
          outcome(outcome) {}

    void Run() {
        if (!input.More()) return Fault(StreamFault::Read);
        // An empty text is left alone before the parser is even made.
        if (input.AtEnd()) return;
        RoadMessage refused = RoadMessage::None;
        if (!StartDecryptMessage(parser, keychain, global, status, refused)) {
            Tell(outcome, refused);
            KeepStatus();
            return;
        }
        for (;;) {
            if (!Scan() || outcome.fault != StreamFault::None) return;
            if (seek == Seek::Done) break;
            // An input that ends before the end line holds no block: no
            // message, whatever the engine made of the body so far; a begin
            // line without an end line is told as a block cut short.
            if (input.AtEnd()) {
                if (seek == Seek::Body && cleaner.BrokenEndLine() != 0) {
                    TellDetail(outcome, RoadDetail::EndLineBroken, cleaner.BrokenEndLine());
                } else if (seek != Seek::BeginMarker) {
                    TellDetail(outcome, RoadDetail::EndLineMissing);
                }
                return;
            }
            if (!input.More()) return Fault(StreamFault::Read);
        }
        outcome.foundBlock = true;
        KeepStatus();
        outcome.info = parser.Cipher().PreambleReport();
        DecryptVerdict verdict = JudgeDecrypt(parser);
        // A message whose head names no one lost its head to damage: there
        // is no one to name, and the detail says where the damage lies.
        headLost = verdict.message == RoadMessage::RecipientReport && parser.Cipher().PreambleEntries() == 0;
        if (headLost) verdict.message = RoadMessage::None;
        Tell(outcome, verdict.message, outcome.info);
        if (!verdict.complete || !clear.HasBody()) return TellDamage();
        if (!out.Flush()) return Fault(StreamFault::Write);
        outcome.subject = clear.TakeSubject();
        outcome.hasSubject = !outcome.subject.empty();
        outcome.textAfterEnd = HeldMoreThanTheMessage();
        outcome.recipients = parser.Cipher().EntryAddresses();
        outcome.ok = true;
    }

private:
    // Works through what the window holds; false once the run has failed.
    bool Scan() {
        for (;;) {
            const std::string_view view = input.View();
            switch (seek) {
                case Seek::BeginMarker: {
                    const ArmourMarker marker = FindBeginMarker(view);
                    // Without one, keep what could be the start of a marker cut by the read.
                    Pass(marker.found ? marker.at + marker.size
                                      : view.size() - std::min(view.size(), kBeginMarkerTail));
                    if (!marker.found) return true;
                    seek = Seek::BeginLineRest;
                    break;
                }
                case Seek::BeginLineRest: {
                    std::size_t at = 0;
                    const BeginLineRest rest = ReadBeginLineRest(view, input.AtEnd(), at);
                    if (rest == BeginLineRest::NeedMore) return true;
                    Pass(at);
                    if (rest == BeginLineRest::Body) StartBody();
                    seek = rest == BeginLineRest::Body       ? Seek::Body
                           : rest == BeginLineRest::ToLineEnd ? Seek::BeginLineEnd
                                                              : Seek::BeginMarker;
                    break;
                }
                case Seek::BeginLineEnd: {
                    // The rest of the begin line is passed over up to its
                    // line end, where the body starts (a CR LF's LF).
                    std::size_t end = 0;
                    const MarkerMatch found = LineEndAt(view, input.AtEnd(), end);
                    Pass(end);
                    if (found != MarkerMatch::Yes) return true;
                    StartBody();
                    seek = Seek::Body;
                    break;
                }
                case Seek::Body: {
                    const CleanStep step = cleaner.Next(view, input.AtEnd());
                    if (step.kind == CleanStep::NeedMore) return true;
                    if (step.kind == CleanStep::EndLine) {
                        seek = Seek::Done;
                        return Descramble(cleaned, true);
                    }
                    if (step.kind == CleanStep::Keep && !Take(view.substr(0, step.size))) return false;
                    input.Drop(step.size);
                    break;
                }
                case Seek::Done: return true;
            }
        }
    }

    // Text before the block, counted for the line numbers of the detail.
    void Pass(std::size_t n) {
        lines.Add(input.View().substr(0, n));
        input.Drop(n);
    }

    // The body starts at the front of the input, on the line after the line
    // ends passed so far.
    void StartBody() { cleaner = LineCleaner(lines.Ends() + 1); }

    // Cleaned body text into chunks of kRoadChunkSize, each handed to the
    // parser once more text is sure to follow it (the last one goes final
    // at the end line); a long stretch of clean lines goes over uncopied.
    bool Take(std::string_view text) {
        while (!text.empty()) {
            if (cleaned.size() == kRoadChunkSize) {
                if (!Descramble(cleaned, false)) return false;
                cleaned.clear();
            }
            if (cleaned.empty() && text.size() > kRoadChunkSize) {
                if (!Descramble(text.substr(0, kRoadChunkSize), false)) return false;
                text.remove_prefix(kRoadChunkSize);
                continue;
            }
            const std::size_t n = std::min(text.size(), kRoadChunkSize - cleaned.size());
            cleaned.append(text.substr(0, n));
            text.remove_prefix(n);
        }
        return true;
    }

    // A block that gave its whole text held nothing else: no characters
    // outside Base64 after cleaning, no Base64 the decoding dropped (after
    // the final "=" group, or a group left open), and no bytes after the
    // compressed stream's last block.
    bool HeldMoreThanTheMessage() const {
        const std::uint64_t bytes = parser.Cipher().BytesReceived();
        return cleaner.ForeignLine() != 0 || cleaner.Base64Chars() != (bytes + 2) / 3 * 4 ||
               parser.Cipher().TextAfterEnd();
    }

    // What the pasted text shows of why a complete block failed: never
    // nothing, for a block whose text could not be read.
    void TellDamage() {
        if (outcome.message == RoadMessage::RecipientReport || outcome.message == RoadMessage::PrivateKeyNotLoaded)
            return;
        if (cleaner.ForeignLine() != 0) return TellDetail(outcome, RoadDetail::ForeignLine, cleaner.ForeignLine());
        if (headLost) return TellDetail(outcome, RoadDetail::HeadLost, cleaner.FirstBase64Line());
        if (cleaner.Base64Chars() % 4 != 0 || cleaner.Base64Chars() == 0)
            return TellDetail(outcome, RoadDetail::CutShort);
        // Where the engine gave up depends on how far the inflating thread
        // had come, and the damage may lie anywhere before it: no line is named.
        TellDetail(outcome, RoadDetail::Changed);
    }

    // One chunk of the body; its text goes to the splitter as the engine
    // makes it. After a status that ends the run the rest of the body is
    // only looked through for the end line.
    bool Descramble(std::string_view chunk, bool final) {
        if (stopped) return true;
        parser.DescrambleInto(chunk, final, feed, status, info);
        if (writeFailed) {
            if (clear.LineTooLong() == 0) {
                Fault(StreamFault::Write);
            } else {
                // Nothing of the text was written: the head comes first.
                KeepStatus();
                Tell(outcome, clear.LineTooLong() == kCleartextHeadLines ? RoadMessage::SubjectLineTooLong
                                                                         : RoadMessage::HeadLineTooLong);
            }
            return false;
        }
        armourFed += chunk.size();
        // Past the preamble's limit the run ends where the engine stands, as
        // if the block had ended there.
        if (armourFed > kMaxPreambleArmour && PreambleOpen(parser)) stopped = true;
        if (EndsDecryptRun(parser)) stopped = true;
        return true;
    }

    void KeepStatus() {
        outcome.status = status;
        outcome.parserStatus = parser.LastStatus();
        outcome.engineStatus = parser.Cipher().LastStatus();
        outcome.cutAtNul = parser.Cipher().CutAtNul();
    }

    void Fault(StreamFault fault) {
        outcome = StreamDecryptOutcome{};
        outcome.fault = fault;
    }

    // The text of the body, straight from the engine to the splitter.
    bool Feed(std::string_view text) {
        if (clear.Feed(text)) return true;
        writeFailed = true;
        return false;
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
    LineCount lines;      // line ends before the body
    LineCleaner cleaner;  // the body's lines, from the begin line's end on
    std::string cleaned;  // body text cleaned but not yet handed to the parser
    bool stopped = false;
    bool headLost = false;  // the message's head named no one: it was damaged
    bool writeFailed = false;  // the writer refused the text: the engine stopped
    std::size_t armourFed = 0;
    const TextSink feed = [this](std::string_view text) { return Feed(text); };
};

}  // namespace

StreamDecryptOutcome DecryptStream(Keychain& keychain, CIsaac& global, const StreamReader& read,
                                   const StreamWriter& write) {
    StreamDecryptOutcome outcome;
    try {
        (void)keychain.TakeNamedLocked();  // what an earlier run left
        DecryptRun run(keychain, global, read, write, outcome);
        run.Run();
        if (outcome.fault == StreamFault::None) outcome.lockedKeys = keychain.TakeNamedLocked();
        return outcome;
    } catch (...) {
        StreamDecryptOutcome failed;
        failed.foundBlock = outcome.foundBlock;
        Tell(failed, RoadMessage::DecryptionError);
        return failed;
    }
}

}  // namespace kalmo
