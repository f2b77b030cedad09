#include "cipher/KalmoCipher.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <openssl/evp.h>

#include "cipher/BodyCipher.h"
#include "cipher/BodyDeflater.h"
#include "cipher/BodyInflater.h"
#include "cipher/CipherTexts.h"
#include "cipher/EntryReport.h"
#include "cipher/PadStream.h"
#include "cipher/Preamble.h"
#include "cipher/RecipientKeys.h"
#include "cipher/RsaOaep.h"
#include "keys/Keychain.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"

namespace kalmo {

namespace {

// ---------------------------------------------------------------------------
// Fixed parameters of the message format
// ---------------------------------------------------------------------------

constexpr int kCompressionLevel = 1;
constexpr int kWindowBits = 9;  // 512-byte window, zlib header
constexpr int kMemoryLevel = 9;
constexpr std::size_t kOtpMaskOffset = 0;
constexpr std::size_t kPadSeedOffset = 8;
constexpr std::size_t kSessionKeyOffset = 16;
constexpr std::size_t kOaepMinModulus = 90;  // 48 bytes + 2 * SHA-1 + 2
static_assert(BodyCipher::kBlockSize == KalmoCipher::kBlockSize && BodyInflater::kBlockSize == KalmoCipher::kBlockSize);
static_assert(PadStream::kOtpMaskSize == kPadSeedOffset - kOtpMaskOffset &&
              PadStream::kPadSeedSize == kSessionKeyOffset - kPadSeedOffset &&
              BodyCipher::kKeySize == KalmoCipher::kSessionBlockSize - kSessionKeyOffset);

// Thrown inside an operation when a step that cannot fail by contract does;
// the operation's catch-all turns it into the exception status.
struct InternalFailure {};

// Wipes the whole buffer of s, past its size too, and empties it.
void WipeCapacity(std::string& s) noexcept {
    s.resize(s.capacity());
    SecureWipe(s);
}

// Deciphered body bytes inflated at a time on the caller's thread.
constexpr std::size_t kStagingSize = std::size_t{16} << 10;

}  // namespace

// ---------------------------------------------------------------------------
// Message state
// ---------------------------------------------------------------------------

struct KalmoCipher::State {
    std::uint8_t sessionBlock[kSessionBlockSize] = {};  // otp mask | pad seed | session key
    BodyCipher body;
    BodyDeflater deflater;
    BodyInflater inflater;
    std::uint64_t textIn = 0;    // text handed to Encrypt so far
    std::uint64_t received = 0;  // bytes handed to Decrypt so far
    std::uint64_t bodyIn = 0;    // whole body blocks' bytes taken so far
    bool partialAtEnd = false;   // the final call left bytes short of a block

    std::string pending;   // compressed bytes short of a block / received bytes not yet used
    std::string preamble;  // built by StartEncrypt, handed out by the next Encrypt
    PreambleReader reader;
    EntryReport report;  // the entries met, over every call of the message
    // Every address the recipient entries name, each once, however many
    // there are: a signature covers them all.
    std::vector<std::string> entryNames;
    std::unordered_set<std::string> entryNamesSeen;  // the same, in lower case
    bool keyReady = false;
    bool preambleClosed = false;
    bool decrypting = false;  // StartDecrypt succeeded for this message
    bool refused = false;     // the sink refused the text: the message is done
    std::string staging;      // a run of body blocks, kept for its capacity

    ~State() { Release(); }

    void Release() noexcept {
        deflater.Release();
        inflater.Release();
        body.Release();
        SecureWipe(sessionBlock, sizeof sessionBlock);
        // Compressed or masked text may linger in these, also past their
        // size (body bytes in pending are text only while encrypting, but the
        // two are not told apart here).
        WipeCapacity(pending);
        WipeCapacity(staging);
        preamble.clear();
        reader.Reset();
        report.Reset();
        entryNames.clear();
        entryNamesSeen.clear();
        textIn = 0;
        received = 0;
        bodyIn = 0;
        partialAtEnd = false;
        keyReady = false;
        preambleClosed = false;
        decrypting = false;
        refused = false;
    }

    // Keys the body cipher from the session block: Ok, or the failure of the
    // step that refused.
    CipherStatus KeyBody(bool enciphering, CipherStatus modeRefused, CipherStatus keyRefused) {
        switch (body.Key(sessionBlock + kOtpMaskOffset, sessionBlock + kPadSeedOffset, sessionBlock + kSessionKeyOffset,
                         enciphering)) {
            case BodyCipher::Keying::Ready: return CipherStatus::Ok;
            case BodyCipher::Keying::ModeRefused: return modeRefused;
            case BodyCipher::Keying::KeyRefused: return keyRefused;
            case BodyCipher::Keying::SeedRefused: break;
        }
        throw InternalFailure{};
    }

    // Deciphers n blocks from cipher into plain.
    void Decipher(const std::uint8_t* cipher, std::size_t n, std::uint8_t* plain) {
        if (!body.Decipher(cipher, n, plain)) throw InternalFailure{};
    }

    [[nodiscard]] CipherStatus OpenEncryption(CIsaac& generator);
    [[nodiscard]] bool WriteEntry(const KeyRecord& record, const std::string& address, std::string& info);
    [[nodiscard]] CipherStatus EncipherPending(bool final, std::string& out);
    [[nodiscard]] bool ReadPreamble(Keychain& keychain, CipherStatus& status, std::string& info);
    [[nodiscard]] bool TakeEntry(Keychain& keychain, const PreambleStep& step, CipherStatus& status, std::string& info);
    [[nodiscard]] CipherStatus OpenSession(EVP_PKEY* key, std::string_view payload, std::string& info);
    [[nodiscard]] bool DecryptBody(std::string_view run, bool final, const TextSink& sink, CipherStatus& status);
    [[nodiscard]] InflateOutcome DecryptBlocks(const std::uint8_t* run, std::size_t runBytes, bool final,
                                               const TextSink& sink);
    [[nodiscard]] InflateOutcome InflateHere(const std::uint8_t* run, std::size_t runBytes, bool final,
                                             const TextSink& sink);
    [[nodiscard]] InflateOutcome InflateAside(const std::uint8_t* run, std::size_t runBytes, bool final,
                                              const TextSink& sink);
};

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

KalmoCipher::KalmoCipher() : state(std::make_unique<State>()) {}

KalmoCipher::~KalmoCipher() = default;

void KalmoCipher::SetKeychain(Keychain* chain) {
    keychain = chain;
    ResetState();
}

void KalmoCipher::SetGenerator(CIsaac* shared) { generator = shared; }

void KalmoCipher::SetParallelCompression(unsigned threads, std::size_t fromText) {
    parallelThreads = threads;
    parallelFromText = fromText;
}

void KalmoCipher::SetParallelDecompression(bool on, std::size_t handOver) {
    inflateHandOver = on ? std::max(handOver, kBlockSize) : 0;
}

void KalmoCipher::ResetState() { state->Release(); }

// ---------------------------------------------------------------------------
// Encryption
// ---------------------------------------------------------------------------

CipherStatus KalmoCipher::StartEncrypt(RecipientList recipients, std::string& info) {
    try {
        info.clear();
        return StartEncrypting(std::move(recipients), info);
    } catch (...) {
        return CipherStatus::ExceptionInStartEncrypt;
    }
}

CipherStatus KalmoCipher::StartEncrypting(RecipientList recipients, std::string& info) {
    ResetState();
    if (keychain == nullptr) return CipherStatus::KeychainNotLoaded;
    if (generator == nullptr) throw InternalFailure{};
    const CipherStatus opened = state->OpenEncryption(*generator);
    if (opened != CipherStatus::Ok) return opened;

    bool wroteEntry = false;
    for (const RecipientKey& key : ResolveRecipientKeys(*keychain, std::move(recipients))) {
        if (state->WriteEntry(*key.record, key.entryName, info)) wroteEntry = true;
    }
    if (!wroteEntry) return CipherStatus::NoRecipientKey;
    ClosePreamble(state->preamble);
    return CipherStatus::Started;
}

// Opens the compressor, draws the session block from the shared generator
// and keys the pad stream and Twofish with it.
CipherStatus KalmoCipher::State::OpenEncryption(CIsaac& generator) {
    if (!deflater.Open(kCompressionLevel, kWindowBits, kMemoryLevel)) return CipherStatus::CompressorInitFailed;

    // The shared generator is drawn in this order: otp mask, pad seed,
    // session key. A generator that cannot vouch for its words gives none:
    // the message is not made.
    std::uint32_t words[kSessionBlockSize / 4];
    const bool drawn = generator.Draw(words, std::size(words));
    for (std::size_t i = 0; drawn && i < std::size(words); ++i) StoreLe(sessionBlock + 4 * i, words[i]);
    SecureWipe(words, sizeof words);
    if (!drawn) return CipherStatus::GeneratorFailed;
    return KeyBody(true, CipherStatus::TwofishInitFailed, CipherStatus::TwofishKeyFailed);
}

// Appends the entry that wraps the session block for the recipient's key;
// false, with nothing appended, when the key cannot wrap it.
bool KalmoCipher::State::WriteEntry(const KeyRecord& record, const std::string& address, std::string& info) {
    const int modulus = EVP_PKEY_get_size(record.key.get());
    if (modulus <= 0 || static_cast<std::size_t>(modulus) > kMaxRsaSize) return false;
    // Too short for the OAEP encoding of the session block: the encryption
    // would be refused anyway.
    if (static_cast<std::size_t>(modulus) < kOaepMinModulus) return false;

    std::vector<std::uint8_t> wrapped(static_cast<std::size_t>(modulus), 0);
    const std::uint32_t t0 = GetTickCount();
    const long n = RsaOaepEncrypt(record.key.get(), sessionBlock, kSessionBlockSize, wrapped.data(), wrapped.size());
    const std::uint32_t t1 = GetTickCount();
    if (n < 0) return false;
    if (t1 > t0) info += FormatCipherInfo(kCipherInfoEncryptedToFormat, address, (t1 - t0) * 0.001);
    AppendPreambleEntry(preamble, static_cast<std::size_t>(modulus), address,
                        std::string_view(reinterpret_cast<const char*>(wrapped.data()), static_cast<std::size_t>(n)));
    return true;
}

CipherStatus KalmoCipher::Encrypt(std::string_view text, std::string& out, bool final) {
    try {
        return EncryptPiece(text, out, final);
    } catch (...) {
        return CipherStatus::ExceptionInEncrypt;
    }
}

CipherStatus KalmoCipher::EncryptPiece(std::string_view text, std::string& out, bool final) {
    State& s = *state;
    out.clear();
    out.swap(s.preamble);

    if (text.size() > kMaxPiece) return CipherStatus::NoData;
    if (!s.deflater.IsOpen() || !s.body.IsKeyed()) return CipherStatus::CompressionError;
    if (!s.deflater.IsParallel() && parallelThreads != 0 && s.textIn >= parallelFromText &&
        !s.deflater.SwitchToParallel(parallelThreads))
        throw InternalFailure{};

    const std::size_t pendingBefore = s.pending.size();
    if (!s.deflater.Add(text, final, s.pending)) return CipherStatus::CompressionError;
    s.textIn += text.size();
    if (s.pending.size() == pendingBefore) return CipherStatus::ZeroYield;
    if (s.pending.size() < kBlockSize && !final) return CipherStatus::ZeroYield;
    return s.EncipherPending(final, out);
}

// Masks and enciphers the whole blocks of pending onto out, in place; the
// final call fills the last block first. The bytes short of a block move to
// the front; the masked text behind them is written over as the message goes
// on, and wiped when it is released.
CipherStatus KalmoCipher::State::EncipherPending(bool final, std::string& out) {
    std::size_t runBytes = pending.size() / kBlockSize * kBlockSize;
    if (final && runBytes < pending.size()) {
        // Fill bytes follow the stream's end and are never read, so any
        // generator serves.
        std::minstd_rand fill(GetTickCount());
        while (pending.size() % kBlockSize != 0) pending.push_back(static_cast<char>(fill() & 0xFF));
        runBytes = pending.size();
    }
    const std::size_t head = out.size();
    out.resize(head + runBytes);
    const bool enciphered = body.Encipher(reinterpret_cast<std::uint8_t*>(pending.data()), runBytes / kBlockSize,
                                          reinterpret_cast<std::uint8_t*>(out.data() + head));
    const std::size_t rest = pending.size() - runBytes;
    std::memmove(pending.data(), pending.data() + runBytes, rest);
    pending.resize(rest);
    if (!enciphered) {
        out.resize(head);
        return CipherStatus::TwofishEncryptionFailure;
    }
    return CipherStatus::Ok;
}

// ---------------------------------------------------------------------------
// Decryption
// ---------------------------------------------------------------------------

CipherStatus KalmoCipher::StartDecrypt() {
    try {
        return StartDecrypting();
    } catch (...) {
        return CipherStatus::ExceptionInStartDecrypt;
    }
}

CipherStatus KalmoCipher::StartDecrypting() {
    if (keychain == nullptr) return CipherStatus::KeychainNotLoaded;
    ResetState();
    if (!state->inflater.Open(kWindowBits, inflateHandOver)) return CipherStatus::CompressorInitFailed;
    state->decrypting = true;
    return CipherStatus::Ok;
}

CipherStatus KalmoCipher::DecryptInto(std::string_view bytes, bool final, const TextSink& sink, std::string& info) {
    try {
        info.clear();
        CipherStatus status = CipherStatus::Ok;
        DecryptRun(bytes, final, sink, status, info);
        return status;
    } catch (...) {
        return CipherStatus::ExceptionInDecrypt;
    }
}

bool KalmoCipher::CutAtNul() const { return state->inflater.CutAtNul(); }

std::string KalmoCipher::PreambleReport() const { return state->report.Whole(); }
std::size_t KalmoCipher::PreambleEntries() const { return state->report.Entries(); }

std::vector<MessageRecipient> KalmoCipher::Recipients() const { return state->report.Recipients(); }

const std::vector<std::string>& KalmoCipher::EntryAddresses() const { return state->entryNames; }

std::uint64_t KalmoCipher::BytesReceived() const { return state->received; }

bool KalmoCipher::TextAfterEnd() const {
    const State& s = *state;
    if (!s.inflater.Ended()) return false;
    const std::uint64_t streamBlocks = (s.inflater.StreamBytes() + kBlockSize - 1) / kBlockSize;
    return s.partialAtEnd || s.bodyIn > streamBlocks * kBlockSize;
}

void KalmoCipher::DecryptRun(std::string_view bytes, bool final, const TextSink& sink, CipherStatus& status,
                             std::string& info) {
    State& s = *state;
    if (!s.decrypting || keychain == nullptr) {
        status = keychain == nullptr ? CipherStatus::KeychainNotLoaded : CipherStatus::DecompressionError;
        return;
    }
    if (s.refused) {
        status = CipherStatus::TextRefused;
        return;
    }

    // A message cut short must not pass as a shorter message: once the last
    // run is handled, the zlib stream has to have ended. The check is for
    // calls that found nothing wrong so far.
    auto finish = [&] {
        if (final && s.keyReady && !s.inflater.Ended() && (IsOk(status) || status == CipherStatus::WaitingForPreamble))
            status = CipherStatus::DecompressionError;
        if (final && s.preambleClosed && !s.pending.empty()) s.partialAtEnd = true;
    };
    s.received += bytes.size();

    if (bytes.empty() && s.pending.empty()) {
        status = CipherStatus::OkNoData;
        // The last call may bring nothing: what the thread still has, and
        // the deciphered blocks not yet handed over, are due.
        if (final && s.inflater.Aside() && !s.DecryptBody({}, true, sink, status)) return;
        return finish();
    }

    // Body bytes are deciphered where the caller holds them; only what is
    // short of a block waits in pending for the next call.
    std::string_view body = bytes;
    if (!s.preambleClosed) {
        s.pending.append(bytes);
        body = {};
        s.report.Begin(info);
        if (!s.ReadPreamble(*keychain, status, info) || !s.preambleClosed) return finish();
    }

    if (s.keyReady) {
        if (!s.DecryptBody(body, final, sink, status)) return;
        status = CipherStatus::Ok;
        return finish();
    }

    // No entry had a key of ours: the bytes go nowhere.
    s.pending.clear();
}

// Reads the entries at the front of pending until the preamble closes (true)
// or an entry is not usable yet or at all (false, with the reason in status).
// An entry that was read whole stays taken whatever it held.
bool KalmoCipher::State::ReadPreamble(Keychain& keychain, CipherStatus& status, std::string& info) {
    while (!preambleClosed && !pending.empty()) {
        const PreambleStep step = reader.Next(pending);
        switch (step.verdict) {
            case PreambleVerdict::End:
                preambleClosed = true;
                if (!keyReady) status = CipherStatus::NoKey;
                pending.erase(0, step.size);
                return true;
            case PreambleVerdict::NeedHeader:
                status = CipherStatus::OkWaitingForPreamble;  // nothing else has been said in this call
                return false;
            case PreambleVerdict::Corrupt: status = CipherStatus::PreambleCorrupt; return false;
            case PreambleVerdict::NeedPayload:
            case PreambleVerdict::BadLength:
            case PreambleVerdict::Entry: break;
        }
        report.Lead(info, step.name);
        if (step.verdict == PreambleVerdict::NeedPayload) {
            status = CipherStatus::WaitingForPreamble;
            return false;
        }
        if (step.verdict == PreambleVerdict::BadLength) {
            status = CipherStatus::BadRsaKeySize;
            return false;
        }
        if (!TakeEntry(keychain, step, status, info)) return false;
    }
    return true;
}

// Takes the whole entry of step off the front of pending and opens the
// session with it when it is the first one for a private key of ours (a
// locked one is unlocked now, the message naming it).
bool KalmoCipher::State::TakeEntry(Keychain& keychain, const PreambleStep& step, CipherStatus& status,
                                   std::string& info) {
    const std::string name(step.name);
    const std::string payload(step.payload);
    pending.erase(0, step.size);

    if (name.find('@') == std::string::npos) {
        report.Vendor(info);
        return true;
    }
    report.Taken();
    if (entryNamesSeen.insert(AsciiLowerText(name)).second) entryNames.push_back(name);
    if (keyReady) {
        report.Found(info, RecipientFound::NotTried);
        return true;
    }
    const KeyRecord* record = keychain.UnlockPrivateKey(name);
    if (record == nullptr) {
        report.Found(info, RecipientFound::NoKey);
        return true;
    }
    if (EVP_PKEY_get_size(record->key.get()) != step.length || static_cast<std::size_t>(step.length) >= kMaxRsaSize) {
        status = CipherStatus::BadRsaKeySize;
        return false;
    }
    const CipherStatus opened = OpenSession(record->key.get(), payload, info);
    if (opened != CipherStatus::Ok) status = opened;
    return opened == CipherStatus::Ok;
}

// Unwraps the session block from the payload of our entry and keys the pad
// stream and Twofish with it.
CipherStatus KalmoCipher::State::OpenSession(EVP_PKEY* key, std::string_view payload, std::string& info) {
    // OAEP never yields more than the modulus length, which the payload's
    // length is, so an area of that size is enough.
    std::vector<std::uint8_t> unwrapped(payload.size(), 0);
    const std::uint32_t t0 = GetTickCount();
    const long r = RsaOaepDecrypt(key, reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                                  unwrapped.data(), unwrapped.size());
    const std::uint32_t t1 = GetTickCount();
    if (r != static_cast<long>(kSessionBlockSize) && r != static_cast<long>(kSessionBlockSize) + 1) {
        SecureWipe(unwrapped.data(), unwrapped.size());
        return CipherStatus::BadSessionKey;
    }
    std::memcpy(sessionBlock, unwrapped.data(), kSessionBlockSize);
    SecureWipe(unwrapped.data(), unwrapped.size());
    if (KeyBody(false, CipherStatus::TwofishInitializationError, CipherStatus::TwofishInitializationError) !=
        CipherStatus::Ok) {
        SecureWipe(sessionBlock, sizeof sessionBlock);
        body.Release();
        return CipherStatus::TwofishInitializationError;
    }
    keyReady = true;
    report.Found(info, RecipientFound::KeyHere);
    if (t1 > t0) report.Say(info, FormatCipherInfo(kCipherInfoDecryptedInFormat, {}, (t1 - t0) * 0.001));
    return CipherStatus::Ok;
}

// Deciphers the whole blocks of the body bytes in pending followed by run and
// inflates them, handing the text to sink; the bytes short of a block stay
// in pending. False when the stream is damaged or the sink refused the text
// (status says which).
bool KalmoCipher::State::DecryptBody(std::string_view run, bool final, const TextSink& sink, CipherStatus& status) {
    // The body's first bytes came with the preamble: they are the run.
    std::string carried;
    if (pending.size() >= kBlockSize) {
        carried.swap(pending);
        run = carried;
    }
    // The block begun in an earlier call, completed from the run.
    if (!pending.empty()) {
        const std::size_t take = std::min(run.size(), kBlockSize - pending.size());
        pending.append(run.substr(0, take));
        run.remove_prefix(take);
    }
    const std::size_t whole = run.size() / kBlockSize * kBlockSize;
    const bool block = pending.size() == kBlockSize;
    // The second thread takes over from the first run that is not the last,
    // so a message that comes in one call never starts it.
    if (!final && (block || whole > 0)) inflater.StartAside();
    InflateOutcome outcome = InflateOutcome::Ok;
    if (block) {
        outcome =
            DecryptBlocks(reinterpret_cast<const std::uint8_t*>(pending.data()), kBlockSize, final && whole == 0, sink);
        pending.clear();
    }
    // With final, the thread's last hand-over is due even without blocks.
    if (outcome == InflateOutcome::Ok && (whole > 0 || (final && !block && inflater.Aside())))
        outcome = DecryptBlocks(reinterpret_cast<const std::uint8_t*>(run.data()), whole, final, sink);
    if (outcome == InflateOutcome::Ok) {
        pending.append(run.substr(whole));
        return true;
    }
    // The thread could not go on (memory): no verdict on the message.
    if (outcome == InflateOutcome::Failed) throw InternalFailure{};
    if (outcome == InflateOutcome::Refused) refused = true;
    status = outcome == InflateOutcome::Refused ? CipherStatus::TextRefused : CipherStatus::DecompressionError;
    return false;
}

InflateOutcome KalmoCipher::State::DecryptBlocks(const std::uint8_t* run, std::size_t runBytes, bool final,
                                                 const TextSink& sink) {
    bodyIn += runBytes;
    return inflater.Aside() ? InflateAside(run, runBytes, final, sink) : InflateHere(run, runBytes, final, sink);
}

// Deciphered into the staging area a stretch at a time and inflated here.
InflateOutcome KalmoCipher::State::InflateHere(const std::uint8_t* run, std::size_t runBytes, bool final,
                                               const TextSink& sink) {
    if (staging.size() < kStagingSize) staging.resize(kStagingSize);
    auto* plain = reinterpret_cast<std::uint8_t*>(staging.data());
    // Once the stream has ended, the rest (fill bytes) carries nothing.
    for (std::size_t used = 0; used < runBytes && !inflater.Ended();) {
        const std::size_t n = std::min(kStagingSize, runBytes - used);
        Decipher(run + used, n / kBlockSize, plain);
        std::size_t taken = 0;
        const InflateOutcome outcome =
            inflater.Inflate(plain, n / kBlockSize, final && used + n == runBytes, sink, taken);
        if (outcome != InflateOutcome::Ok) return outcome;
        used += n;
    }
    return InflateOutcome::Ok;
}

// Deciphered into the run the thread gets next, handed over as it fills.
InflateOutcome KalmoCipher::State::InflateAside(const std::uint8_t* run, std::size_t runBytes, bool final,
                                                const TextSink& sink) {
    InflateOutcome outcome = InflateOutcome::Ok;
    std::size_t used = 0;
    do {
        if (used < runBytes) {
            std::size_t got = 0;
            std::uint8_t* room = inflater.Gather(runBytes - used, got);
            Decipher(run + used, got / kBlockSize, room);
            used += got;
        }
        outcome = inflater.HandOver(final && used == runBytes, sink);
    } while (outcome == InflateOutcome::Ok && used < runBytes);
    return outcome;
}

}  // namespace kalmo
