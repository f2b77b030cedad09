#include "road/Commands.h"

#include <algorithm>
#include <thread>

#include "armour/ArmouredBlock.h"
#include "armour/Base64Cipher.h"
#include "armour/LineCleaner.h"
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
#include "road/PartedBlock.h"
#include "road/SignedHead.h"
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
// the run, named in outcome.key (the engine would pass it over without a
// word, or fail); a weak one is noted in outcome.weakKeys.
void JudgeRecipientKeys(const Keychain& keychain, const std::vector<std::string>& addresses, EncryptOutcome& outcome) {
    const std::vector<RecipientKey> keys = ResolveRecipientKeys(keychain, Recipients(addresses));
    if (PreambleBytes(keys) > kMaxPreambleBytes) {
        outcome.recipientKeys = keys.size();
        outcome.message = RoadMessage::TooManyRecipients;
        return;
    }
    for (const RecipientKey& key : keys) {
        const KeyRecord* record = key.record;
        RecipientKeyFacts facts{key.recipient, {}, 0, CheckRsaPublicKey(record->key.get(), RsaCheckAt::Use)};
        if (!EqualsAsciiNoCase(record->address, key.recipient)) facts.keyAddress = record->address;
        const KeyFitness fitness = facts.fault == RsaKeyFault::None ? JudgeKey(record->key.get()) : KeyFitness::Sound;
        if (facts.fault == RsaKeyFault::None && fitness == KeyFitness::Sound) continue;
        if (facts.fault == RsaKeyFault::None) facts.bits = KeyBits(record->key.get());
        if (facts.fault == RsaKeyFault::None && fitness == KeyFitness::Weak) {
            outcome.weakKeys.push_back(std::move(facts));
            continue;
        }
        outcome.message =
            facts.fault != RsaKeyFault::None ? RoadMessage::RecipientKeyUnfit : RoadMessage::RecipientKeyUnusable;
        outcome.key = std::move(facts);
        return;
    }
}

// Starts one message on a fresh stage: the recipients in list order and
// parallel compression for long texts; once the message's keys are drawn the
// generator is stirred with the ticks. False when no message was started,
// with what the user is told in outcome (nothing for no addresses): a
// preamble a reader would refuse, or a generator that cannot vouch for its
// words, is refused before anything is drawn or wrapped. outcome.info takes
// the engine's report.
bool StartEncryptMessage(Base64Cipher& stage, Keychain& keychain, CIsaac& global,
                         const std::vector<std::string>& addresses, const std::vector<std::uint32_t>& ticks,
                         EncryptOutcome& outcome) {
    if (addresses.empty()) return false;
    const RecipientList recipients = Recipients(addresses);
    const std::vector<RecipientKey> keys = ResolveRecipientKeys(keychain, recipients);
    if (PreambleBytes(keys) > kMaxPreambleBytes) {
        outcome.message = RoadMessage::TooManyRecipients;
        outcome.recipientKeys = keys.size();
        return false;
    }
    // Texts from 16 KiB on are compressed on every core; shorter ones keep
    // the single stream, byte for byte.
    stage.SetParallelCompression(std::max(1u, std::thread::hardware_concurrency()));
    std::string report;
    const CipherStatus started = stage.StartEncrypt(recipients, report);
    if (started != CipherStatus::Started) {
        outcome.message =
            started == CipherStatus::GeneratorFailed ? RoadMessage::GeneratorUnusable : RoadMessage::ErrorInitializing;
        outcome.generator = global.State();
        return false;
    }
    outcome.info = std::move(report);
    // After StartEncrypt: this message's keys are drawn already, so the
    // user's timing only bears on later messages and the seed file.
    StirWithTicks(global, ticks);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- encrypt --

namespace {

// The cleartext's first line: a filler, or the signature of the text, read
// once for it and set back. False when the run ends here, outcome saying why.
bool MakeFirstLine(const Keychain& keychain, const EncryptRequest& request, std::string_view subject,
                   const StreamReader& read, std::string& line, TextDigest& digest, EncryptOutcome& outcome) {
    if (request.signer == nullptr) {
        if (request.filler == Filler::Random) line = MakeFiller(request.fillerSeed);
        return true;
    }
    SignedHead head =
        SignText(*request.signer, keychain, request.addresses, subject, read, request.rewind, request.fillerSeed,
                 request.filler);
    if (head.fault == SignedHeadFault::Read) outcome.fault = StreamFault::Read;
    if (head.fault == SignedHeadFault::Signing) outcome.message = RoadMessage::SigningFailed;
    if (head.fault != SignedHeadFault::None) return false;
    line = std::move(head.line);
    digest = head.digest;
    return true;
}

}  // namespace

EncryptOutcome EncryptStream(Keychain& keychain, CIsaac& global, const EncryptRequest& request,
                             const StreamReader& read, const StreamWriter& write) {
    EncryptOutcome outcome;
    std::string start;
    try {
        const std::string subject = TrimSubject(request.subject);
        std::string firstLine;
        TextDigest signedDigest{};
        if (!MakeFirstLine(keychain, request, subject, read, firstLine, signedDigest, outcome)) return outcome;
        // A signed text is digested again as the message reads it: one that
        // changed between the two reads is refused.
        TextDigester secondPass;
        const StreamReader checked = [&](char* buf, std::size_t size, std::size_t& got) {
            if (!read(buf, size, got)) return false;
            secondPass.Add(std::string_view(buf, std::min(got, size)));
            return true;
        };
        const StreamReader& text = request.signer != nullptr ? checked : read;
        // The first read, behind the cleartext head, tells an empty text
        // before anything else is done.
        start = BuildCleartext(firstLine, subject, "");
        SecureWipe(firstLine);
        const std::size_t head = start.size();
        start.resize(head + kStreamPieceSize);
        std::size_t got = 0;
        if (!text(start.data() + head, kStreamPieceSize, got)) {
            SecureWipe(start);
            outcome.fault = StreamFault::Read;
            return outcome;
        }
        start.resize(head + std::min(got, kStreamPieceSize));
        outcome.message = EncryptRefusal(keychain, got == 0, subject);
        if (outcome.message == RoadMessage::None) JudgeRecipientKeys(keychain, request.addresses, outcome);
        if (outcome.message == RoadMessage::None) {
            std::vector<RecipientKeyFacts> weakKeys = std::move(outcome.weakKeys);
            outcome = EncryptCleartextStream(keychain, global, request.addresses, start, request.ticks, text, write,
                                             request.generatorDone);
            outcome.weakKeys = std::move(weakKeys);
            if (outcome.ok && request.signer != nullptr) {
                outcome.signedBy = secondPass.Finish() == signedDigest;
                if (!outcome.signedBy) {
                    outcome.ok = false;
                    outcome.message = RoadMessage::TextChangedWhileSigning;
                }
            }
        }
        SecureWipe(start);
        return outcome;
    } catch (...) {
        SecureWipe(start);
        outcome = EncryptOutcome{};
        outcome.message = RoadMessage::EncryptionError;
        return outcome;
    }
}

EncryptOutcome EncryptCleartextStream(Keychain& keychain, CIsaac& global, const std::vector<std::string>& addresses,
                                      std::string_view head, const std::vector<std::uint32_t>& ticks,
                                      const StreamReader& read, const StreamWriter& write,
                                      const std::function<void()>& generatorDone) {
    EncryptOutcome outcome;
    try {
        // A chunk is cut only once the byte after it is in, so that the last
        // chunk of the joined cleartext is the one flagged final.
        InputWindow clear(read, std::max(head.size(), kRoadChunkSize + 1));
        clear.Prime(head);
        Base64Cipher stage(keychain, global);
        if (!StartEncryptMessage(stage, keychain, global, addresses, ticks, outcome)) return outcome;
        if (generatorDone) generatorDone();
        std::string armour;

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
            const CipherStatus status = stage.EncryptToBase64(chunk, final, armour);
            clear.Drop(chunk.size());
            if (!IsEncrypted(status)) {
                outcome.message = RoadMessage::EncryptionError;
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
            outcome.message = RoadMessage::EncryptionError;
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
        outcome = EncryptOutcome{};
        outcome.message = RoadMessage::EncryptionError;
        return outcome;
    }
}

// ---------------------------------------------------------------- decrypt --

namespace {

enum class Seek { BeginMarker, BeginLineRest, BeginLineEnd, Body, Done };

static_assert(kMaxUndecided + kBeginMarkerTail < kRoadChunkSize, "the input window keeps what is not yet judged");

// Sets what a failed decrypt adds of the pasted text, and the line it names.
void TellDetail(DecryptOutcome& outcome, RoadDetail detail, std::size_t line = 0) {
    outcome.detail = detail;
    outcome.detailLine = line;
}

// The recipients whose private key is here but stayed locked are told as such.
void MarkLocked(std::vector<MessageRecipient>& recipients, const std::vector<LockedKey>& locked) {
    for (MessageRecipient& recipient : recipients) {
        if (recipient.found != RecipientFound::NoKey) continue;
        for (const LockedKey& key : locked) {
            if (EqualsAsciiNoCase(key.address, recipient.address)) recipient.found = RecipientFound::Locked;
        }
    }
}

// One decrypt run, a chain that runs one way: the block search over the
// input window, the body's lines cleaned, handed to the Base64 stage (and so
// to the engine) in chunks, and the cleartext split into subject and body.
class DecryptRun {
public:
    DecryptRun(Keychain& keychain, CIsaac& global, const StreamReader& read, const StreamWriter& write,
               DecryptOutcome& outcome)
        : keychain(keychain),
          input(read, kRoadChunkSize + kArmourEndLine.size()),
          out(write),
          clear(out),
          outcome(outcome),
          stage(keychain, global) {}

    void Run() {
        if (!input.More()) return Fault(StreamFault::Read);
        // An empty text is left alone before the message is even started.
        if (input.AtEnd()) return;
        // Inflating, the larger half of the work, goes on beside the decoding
        // and deciphering of the next stretch; the text and the verdict are
        // the same.
        stage.SetParallelDecompression(true);
        if (stage.StartDecrypt() != CipherStatus::Ok) {
            outcome.message = RoadMessage::ErrorInitializing;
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
        facts = stage.Facts();
        outcome.cutAtNul = facts.cutAtNul;
        outcome.info = facts.preambleReport;
        outcome.recipients = std::move(facts.recipients);
        DecryptVerdict verdict = JudgeDecrypt(lastStatus);
        // A message whose head names no one lost its head to damage: there
        // is no one to name, and the detail says where the damage lies.
        headLost = verdict.message == RoadMessage::RecipientReport && facts.preambleEntries == 0;
        if (headLost) verdict.message = RoadMessage::None;
        outcome.message = verdict.message;
        if (!verdict.complete || !clear.HasBody()) return TellDamage();
        if (!out.Flush()) return Fault(StreamFault::Write);
        outcome.subject = clear.TakeSubject();
        outcome.hasSubject = !outcome.subject.empty();
        outcome.entryNames = std::move(facts.entryNames);
        outcome.signature = clear.Signature().Finish(keychain, outcome.entryNames, outcome.subject);
        outcome.textAfterEnd = HeldMoreThanTheMessage();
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
                    seek = rest == BeginLineRest::Body        ? Seek::Body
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
                        return ToStage(cleaned, true);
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
    // stage once more text is sure to follow it (the last one goes final
    // at the end line); a long stretch of clean lines goes over uncopied.
    bool Take(std::string_view text) {
        while (!text.empty()) {
            if (cleaned.size() == kRoadChunkSize) {
                if (!ToStage(cleaned, false)) return false;
                cleaned.clear();
            }
            if (cleaned.empty() && text.size() > kRoadChunkSize) {
                if (!ToStage(text.substr(0, kRoadChunkSize), false)) return false;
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
        const std::uint64_t bytes = facts.bytesReceived;
        return cleaner.ForeignLine() != 0 || cleaner.Base64Chars() != (bytes + 2) / 3 * 4 || facts.textAfterEnd;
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
    bool ToStage(std::string_view chunk, bool final) {
        if (stopped) return true;
        lastStatus = stage.DecryptBase64Into(chunk, final, feed);
        if (writeFailed) {
            if (clear.LineTooLong() == 0) {
                Fault(StreamFault::Write);
            } else {
                // Nothing of the text was written: the head comes first.
                outcome.message = (clear.LineTooLong() == kCleartextHeadLines ? RoadMessage::SubjectLineTooLong
                                                                              : RoadMessage::HeadLineTooLong);
            }
            return false;
        }
        armourFed += chunk.size();
        // Past the preamble's limit the run ends where the engine stands, as
        // if the block had ended there.
        if (armourFed > kMaxPreambleArmour && PreambleOpen(lastStatus)) stopped = true;
        if (EndsDecryptRun(lastStatus)) stopped = true;
        return true;
    }

    void Fault(StreamFault fault) {
        outcome = DecryptOutcome{};
        outcome.fault = fault;
    }

    // The text of the body, straight from the engine to the splitter.
    bool Feed(std::string_view text) {
        if (clear.Feed(text)) return true;
        writeFailed = true;
        return false;
    }

    const Keychain& keychain;  // its keys check a signature
    InputWindow input;
    Gather out;
    CleartextSplitter clear;
    DecryptOutcome& outcome;
    Base64Cipher stage;
    CipherStatus lastStatus = CipherStatus::Ok;  // of the last chunk handed to the stage
    MessageFacts facts;                          // what the engine learnt, once the block ended
    Seek seek = Seek::BeginMarker;
    LineCount lines;      // line ends before the body
    LineCleaner cleaner;  // the body's lines, from the begin line's end on
    std::string cleaned;  // body text cleaned but not yet handed to the stage
    bool stopped = false;
    bool headLost = false;     // the message's head named no one: it was damaged
    bool writeFailed = false;  // the writer refused the text: the engine stopped
    std::size_t armourFed = 0;
    const TextSink feed = [this](std::string_view text) { return Feed(text); };
};

}  // namespace

DecryptOutcome DecryptStream(Keychain& keychain, CIsaac& global, const StreamReader& read, const StreamWriter& write) {
    DecryptOutcome outcome;
    try {
        (void)keychain.TakeNamedLocked();  // what an earlier run left
        PartedInput input(read);
        if (!input.Look()) {
            outcome.fault = StreamFault::Read;
            return outcome;
        }
        if (input.Refuse(outcome)) return outcome;
        DecryptRun run(keychain, global, input.Reader(), write, outcome);
        run.Run();
        input.MapDetail(outcome);
        if (outcome.fault == StreamFault::None) {
            outcome.lockedKeys = keychain.TakeNamedLocked();
            MarkLocked(outcome.recipients, outcome.lockedKeys);
        }
        return outcome;
    } catch (...) {
        DecryptOutcome failed;
        failed.foundBlock = outcome.foundBlock;
        failed.message = RoadMessage::DecryptionError;
        return failed;
    }
}

}  // namespace kalmo
