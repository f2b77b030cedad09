#include "cipher/KalmoCipher.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <random>
#include <vector>

#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include "cipher/CipherTexts.h"
#include "cipher/PadStream.h"
#include "cipher/Preamble.h"
#include "cipher/ParallelDeflate.h"
#include "keys/Keychain.h"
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
// Output area of one deflate or inflate step. A piece of at most kMaxPiece
// bytes deflates into far less; one 16-byte block inflates to at most ~23 KB
// (a 258-byte match per two bits, plus bits held over from earlier blocks).
constexpr std::size_t kZlibArea = 32768;
constexpr std::size_t kOtpMaskOffset = 0;
constexpr std::size_t kPadSeedOffset = 8;
constexpr std::size_t kSessionKeyOffset = 16;
constexpr std::size_t kSessionKeySize = 32;
constexpr std::size_t kOaepMinModulus = 90;  // 48 bytes + 2 * SHA-1 + 2
// Bytes of text reserved per byte of a body run: prose inflates to two or
// three times its compressed size; more only grows the result as usual.
constexpr std::size_t kRunTextRoom = 4;

// A damaged stream: the text of the call is dropped, wiped. Always false.
bool DecompressionFailed(std::string& result, CipherStatus& status)
{
    SecureWipe(result.data(), result.size());
    result.clear();
    status = CipherStatus::DecompressionError;
    return false;
}

// Thrown inside an operation when a step that cannot fail by contract does;
// the operation's catch-all turns it into the exception text.
struct InternalFailure {};

void InitGcryptOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only Twofish is used from this library; its key schedule is wiped by
        // gcry_cipher_close, so the secure heap is not needed.
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Fills "%s" and "%.2f" of an info format. Built by hand rather than with
// printf so that the decimal point stays "." whatever locale the window layer
// has set.
std::string FormatInfo(const char* format, std::string_view name, double seconds)
{
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (std::strncmp(p, "%s", 2) == 0) {
            out.append(name);
            ++p;
        } else if (std::strncmp(p, "%.2f", 4) == 0) {
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 2);
            out.append(buf, res.ptr);
            p += 3;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// RSA-OAEP (SHA-1, MGF1 with SHA-1, empty label) through a context of the
// key; null when the key or the mode is refused.
PkeyCtxPtr OaepContext(EVP_PKEY* key, bool forEncryption)
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx)
        return nullptr;
    int ok = forEncryption ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
    if (ok <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0
        || EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) <= 0
        || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) <= 0)
        return nullptr;
    return ctx;
}

// Returns the number of bytes written to out (capacity outSize), or -1.
long RsaOaepEncrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize)
{
    PkeyCtxPtr ctx = OaepContext(key, true);
    std::size_t outLen = outSize;
    if (!ctx || EVP_PKEY_encrypt(ctx.get(), out, &outLen, in, inLen) <= 0)
        return -1;
    return static_cast<long>(outLen);
}

long RsaOaepDecrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize)
{
    PkeyCtxPtr ctx = OaepContext(key, false);
    std::size_t outLen = outSize;
    if (!ctx || EVP_PKEY_decrypt(ctx.get(), out, &outLen, in, inLen) <= 0)
        return -1;
    return static_cast<long>(outLen);
}

}  // namespace

// ---------------------------------------------------------------------------
// A second thread for inflating
// ---------------------------------------------------------------------------

// Runs one job at a time on a thread of its own: the inflating of a run of
// deciphered blocks, while the caller deciphers the next. The caller hands a
// job over only when the thread is idle (after Settle), so the thread has
// the run, its text and the decompressor to itself while it works. The text
// of a finished job waits in a buffer of its own, so the caller can copy it
// out while the thread is at the next job; both text buffers keep their
// room from job to job.
class InflateAside {
public:
    // work(run, bytes, final, text) inflates and appends to text; false when
    // the stream is damaged.
    using Work = std::function<bool(const std::uint8_t*, std::size_t, bool, std::string&)>;

    explicit InflateAside(Work job) : work(std::move(job)), thread([this] { Loop(); }) {}
    InflateAside(const InflateAside&) = delete;
    InflateAside& operator=(const InflateAside&) = delete;

    ~InflateAside()
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
        SecureWipe(run);
        SecureWipe(text);
        SecureWipe(done);
    }

    // Waits for the job in hand, if any; its text is then ready for TakeDone.
    // False when that job found the stream damaged.
    [[nodiscard]] bool Settle()
    {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return !busy; });
        const bool fine = ok;
        ok = true;
        text.swap(done);  // done was emptied by the last TakeDone
        return fine;
    }

    // Hands blocks over as the next job (after Settle); blocks gets the
    // thread's previous buffer back, wiped and emptied.
    void Post(std::string& blocks, bool last)
    {
        {
            std::lock_guard lock(mutex);
            run.swap(blocks);
            final = last;
            busy = true;
        }
        wake.notify_all();
    }

    // Appends the settled job's text to out (or, with keep false, drops it).
    void TakeDone(std::string& out, bool keep = true)
    {
        if (keep)
            out += done;
        SecureWipe(done);
    }

private:
    void Loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return busy || quit; });
            if (quit)
                return;
            lock.unlock();
            bool fine = false;
            try {
                fine = work(reinterpret_cast<const std::uint8_t*>(run.data()), run.size(), final, text);
            } catch (...) {
                fine = false;
            }
            SecureWipe(run);
            lock.lock();
            ok = fine;
            busy = false;
            wake.notify_all();
        }
    }

    Work work;
    std::mutex mutex;
    std::condition_variable wake;
    bool busy = false;  // a job is in hand
    bool quit = false;
    bool ok = true;
    bool final = false;
    std::string run;
    std::string text;  // the thread's
    std::string done;  // the caller's: a settled job's text
    std::thread thread;  // last: starts once the rest is in place
};

// ---------------------------------------------------------------------------
// Message state
// ---------------------------------------------------------------------------

struct KalmoCipher::State {
    enum class ZMode { None, Deflate, Inflate };

    PadStream pads;
    std::uint8_t sessionBlock[kSessionBlockSize] = {};  // otp mask | pad seed | session key
    gcry_cipher_hd_t twofish = nullptr;
    z_stream zs{};
    ZMode zmode = ZMode::None;
    bool zlibEnded = false;  // inflate has seen the end of the stream
    // Replaces the deflate stream once a message switches to parallel
    // compression; the stream's head is then already out.
    std::unique_ptr<ParallelDeflate> parallel;
    std::uint64_t textIn = 0;  // text handed to Encrypt so far

    std::string pending;   // compressed bytes short of a block / received bytes not yet used
    std::string preamble;  // built by StartEncrypt, handed out by the next Encrypt
    std::string entries;   // raw preamble entries consumed while decrypting
    PreambleReader reader;
    bool keyReady = false;
    bool preambleClosed = false;
    bool decrypting = false;  // StartDecrypt succeeded for this message

    // Working areas, kept for their capacity so that no block allocates.
    std::vector<std::uint8_t> zlibOut = std::vector<std::uint8_t>(kZlibArea);
    std::string staging;  // a run of body blocks while decrypting
    // Inflating on a second thread (SetParallelDecompression): the bytes per
    // hand-over for this message (0: inflate on the caller's thread), and the
    // thread once the first run that is not the last has come. staging then
    // gathers deciphered blocks for it.
    std::size_t asideHandOver = 0;
    std::unique_ptr<InflateAside> aside;

    ~State() { Release(); }

    void ReleaseZlib() noexcept
    {
        // The thread works on the decompressor: stop it first.
        aside.reset();
        if (zmode == ZMode::Deflate)
            deflateEnd(&zs);
        else if (zmode == ZMode::Inflate)
            inflateEnd(&zs);
        zmode = ZMode::None;
        zs = z_stream{};  // zalloc/zfree null: zlib's default memory functions
        zlibEnded = false;
        parallel.reset();
    }

    void ReleaseTwofish() noexcept
    {
        if (twofish != nullptr)
            gcry_cipher_close(twofish);
        twofish = nullptr;
    }

    void Release() noexcept
    {
        ReleaseZlib();
        ReleaseTwofish();
        SecureWipe(sessionBlock, sizeof sessionBlock);
        pads.Wipe();
        // Compressed or decrypted text may linger in these.
        SecureWipe(pending);
        SecureWipe(staging);
        SecureWipe(zlibOut.data(), zlibOut.size());
        preamble.clear();
        entries.clear();
        reader.Reset();
        textIn = 0;
        asideHandOver = 0;
        keyReady = false;
        preambleClosed = false;
        decrypting = false;
    }

    // Starts the pad stream from the otp mask and pad seed of the session
    // block.
    void StartPadStream()
    {
        if (!pads.Start(sessionBlock + kOtpMaskOffset, sessionBlock + kPadSeedOffset))
            throw InternalFailure{};
    }

    // Twofish works block by block, but libgcrypt runs several blocks at once
    // only in its chained modes, so runs go through those and the chaining is
    // taken back out (the ECB results are the same):
    //  - CFB decryption of the input X1..Xn-1, 0 with X0 as the IV gives
    //    E(Xj) XOR Xj+1, so XORing Xj+1 back gives every E(Xj);
    //  - CBC decryption of C0..Cn-1 with a zero IV gives D(Cj) XOR Cj-1, and
    //    the pad stream XORs Cj-1 back out along with the pad.
    // masked holds n blocks and one zero block after them; out gets n blocks.
    [[nodiscard]] bool EncipherRun(std::uint8_t* masked, std::size_t n, std::uint8_t* out)
    {
        const std::size_t bytes = n * kBlockSize;
        if (gcry_cipher_setiv(twofish, masked, kBlockSize) != 0
            || gcry_cipher_decrypt(twofish, out, bytes, masked + kBlockSize, bytes) != 0)
            return false;
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] ^= masked[kBlockSize + i];
        return true;
    }

    // Deciphers n blocks from cipher into plain and removes the pads.
    void DecipherRun(const std::uint8_t* cipher, std::size_t n, std::uint8_t* plain)
    {
        static constexpr std::uint8_t kZeroIv[kBlockSize] = {};
        if (gcry_cipher_setiv(twofish, kZeroIv, kBlockSize) != 0
            || gcry_cipher_decrypt(twofish, plain, n * kBlockSize, cipher, n * kBlockSize) != 0)
            throw InternalFailure{};
        pads.Mask(plain, n, cipher);
    }

    // Goes on with parallel compression after the pieces compressed so far.
    void SwitchToParallel(unsigned threads)
    {
        auto next = std::make_unique<ParallelDeflate>(threads, 0, ParallelDeflate::kMessageTuning);
        // Every piece so far ended in a sync flush, so the stream ends on a
        // byte boundary with all its input consumed: the window holds the
        // end of the text and adler its check value.
        if (zs.total_out != 0) {
            std::uint8_t window[ParallelDeflate::kDictionaryBytes];
            uInt length = 0;
            const bool ok = deflateGetDictionary(&zs, window, &length) == Z_OK
                && next->ContinueStream(std::string_view(reinterpret_cast<const char*>(window), length),
                                        static_cast<std::uint32_t>(zs.adler));
            SecureWipe(window, sizeof window);
            if (!ok)
                throw InternalFailure{};
        }
        ReleaseZlib();
        parallel = std::move(next);
    }

    // Ok when Twofish is keyed, else the failure of the step that refused.
    CipherStatus KeyTwofish(int mode, CipherStatus modeRefused, CipherStatus keyRefused)
    {
        InitGcryptOnce();
        ReleaseTwofish();
        if (gcry_cipher_open(&twofish, GCRY_CIPHER_TWOFISH, mode, 0) != 0) {
            twofish = nullptr;
            return modeRefused;
        }
        if (gcry_cipher_setkey(twofish, sessionBlock + kSessionKeyOffset, kSessionKeySize) != 0) {
            ReleaseTwofish();
            return keyRefused;
        }
        return CipherStatus::Ok;
    }

    [[nodiscard]] bool ReadPreamble(const Keychain& keychain, CipherStatus& status, std::string& info);
    [[nodiscard]] bool TakeEntry(const Keychain& keychain, const PreambleStep& step, CipherStatus& status,
                                 std::string& info);
    [[nodiscard]] CipherStatus OpenSession(EVP_PKEY* key, std::string_view payload, std::string& info);
    [[nodiscard]] bool DecryptBody(bool final, std::string& result, CipherStatus& status);
    [[nodiscard]] bool DecryptBodyAside(bool final, std::string& result, CipherStatus& status);
    [[nodiscard]] bool InflateDeciphered(const std::uint8_t* run, std::size_t blocks, bool final, std::string& result,
                                         std::size_t& taken);
    [[nodiscard]] bool InflateRun(const std::uint8_t* run, std::size_t n, bool final, std::string& result);
    // What a NUL in a step's output does: ends that step's text, or fails
    // the part so that the caller can redo it step by step.
    enum class NulRule { CutStep, Fail };
    [[nodiscard]] bool InflatePart(const std::uint8_t* in, std::size_t n, int flush, std::string& result, NulRule nul);
};

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

KalmoCipher::KalmoCipher() : state(std::make_unique<State>()) {}

KalmoCipher::~KalmoCipher() = default;

void KalmoCipher::SetKeychain(Keychain* chain)
{
    keychain = chain;
    ResetState();
}

void KalmoCipher::SetGenerator(CIsaac* shared)
{
    generator = shared;
}

void KalmoCipher::SetParallelCompression(unsigned threads, std::size_t fromText)
{
    parallelThreads = threads;
    parallelFromText = fromText;
}

void KalmoCipher::SetParallelDecompression(bool on, std::size_t handOver)
{
    inflateHandOver = on ? std::max(handOver, kBlockSize) : 0;
}

void KalmoCipher::ResetState()
{
    state->Release();
}

CipherStatus KalmoCipher::Report(CipherStatus status, std::string& error)
{
    lastStatus = status;
    error = CipherStatusText(status);
    return status;
}

// ---------------------------------------------------------------------------
// Encryption
// ---------------------------------------------------------------------------

bool KalmoCipher::StartEncrypt(RecipientList recipients, std::string& error, std::string& info)
{
    try {
        info.clear();
        return Report(StartEncrypting(std::move(recipients), info), error) == CipherStatus::Started;
    } catch (...) {
        Report(CipherStatus::ExceptionInStartEncrypt, error);
        return false;
    }
}

CipherStatus KalmoCipher::StartEncrypting(RecipientList recipients, std::string& info)
{
    ResetState();
    if (keychain == nullptr)
        return CipherStatus::KeychainNotLoaded;
    if (generator == nullptr)
        throw InternalFailure{};

    State& s = *state;
    if (deflateInit2(&s.zs, kCompressionLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        s.zs = z_stream{};
        return CipherStatus::CompressorInitFailed;
    }
    s.zmode = State::ZMode::Deflate;

    // The shared generator is drawn in this order: otp mask, pad seed,
    // session key.
    for (std::size_t i = 0; i < kSessionBlockSize; i += 4)
        StoreLe(s.sessionBlock + i, generator->GetRandom());
    s.StartPadStream();
    const CipherStatus keyed =
        s.KeyTwofish(GCRY_CIPHER_MODE_CFB, CipherStatus::TwofishInitFailed, CipherStatus::TwofishKeyFailed);
    if (keyed != CipherStatus::Ok)
        return keyed;

    RecipientList usedDomains;
    std::vector<std::uint8_t> wrapped;
    bool wroteEntry = false;
    for (std::string address = recipients.First(); !address.empty(); address = recipients.Next()) {
        const KeyRecord* record = keychain->FindPublicKey(address);
        if (record == nullptr) {
            record = keychain->FindDomainKey(address);
            if (record == nullptr || usedDomains.Contains(record->address))
                continue;
            usedDomains.Add(record->address);
            address = record->address;
        }
        const int modulus = EVP_PKEY_get_size(record->key.get());
        if (modulus <= 0 || static_cast<std::size_t>(modulus) > kMaxRsaSize)
            continue;
        // Too short for the OAEP encoding of the session block: the
        // encryption would be refused anyway.
        if (static_cast<std::size_t>(modulus) < kOaepMinModulus)
            continue;

        wrapped.assign(static_cast<std::size_t>(modulus), 0);
        const std::uint32_t t0 = GetTickCount();
        const long n = RsaOaepEncrypt(record->key.get(), s.sessionBlock, kSessionBlockSize, wrapped.data(), wrapped.size());
        const std::uint32_t t1 = GetTickCount();
        if (n < 0)
            continue;
        if (t1 > t0)
            info += FormatInfo(kCipherInfoEncryptedToFormat, address, (t1 - t0) * 0.001);
        AppendPreambleEntry(s.preamble, static_cast<std::size_t>(modulus), address,
                            std::string_view(reinterpret_cast<const char*>(wrapped.data()), static_cast<std::size_t>(n)));
        wroteEntry = true;
    }
    if (!wroteEntry)
        return CipherStatus::NoRecipientKey;
    ClosePreamble(s.preamble);
    return CipherStatus::Started;
}

bool KalmoCipher::Encrypt(std::string_view text, std::string& out, bool final, std::string& error)
{
    try {
        const CipherStatus status = Report(EncryptPiece(text, out, final), error);
        return status == CipherStatus::Ok || status == CipherStatus::ZeroYield;
    } catch (...) {
        Report(CipherStatus::ExceptionInEncrypt, error);
        return false;
    }
}

CipherStatus KalmoCipher::EncryptPiece(std::string_view text, std::string& out, bool final)
{
    State& s = *state;
    out.clear();
    out.swap(s.preamble);

    if (text.size() > kMaxPiece)
        return CipherStatus::NoData;
    if ((s.zmode != State::ZMode::Deflate && !s.parallel) || s.twofish == nullptr)
        return CipherStatus::CompressionError;
    if (!s.parallel && parallelThreads != 0 && s.textIn >= parallelFromText)
        s.SwitchToParallel(parallelThreads);

    const std::size_t pendingBefore = s.pending.size();
    if (s.parallel) {
        std::string reason;
        const bool added = s.parallel->Add(text, final, s.pending, reason);
        if (final || !added)
            s.ReleaseZlib();
        if (!added)
            return CipherStatus::CompressionError;
    } else {
        s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        s.zs.avail_in = static_cast<uInt>(text.size());
        s.zs.next_out = s.zlibOut.data();
        s.zs.avail_out = static_cast<uInt>(s.zlibOut.size());
        const int ret = deflate(&s.zs, final ? Z_FINISH : Z_SYNC_FLUSH);
        const std::size_t produced = s.zlibOut.size() - s.zs.avail_out;
        // A final step that did not reach the stream's end would lose the
        // rest of the stream when the compressor is ended below.
        if ((ret != Z_OK && ret != Z_STREAM_END) || (final && ret != Z_STREAM_END))
            return CipherStatus::CompressionError;
        if (final)
            s.ReleaseZlib();
        s.pending.append(reinterpret_cast<const char*>(s.zlibOut.data()), produced);
        SecureWipe(s.zlibOut.data(), produced);
    }
    s.textIn += text.size();
    if (s.pending.size() == pendingBefore)
        return CipherStatus::ZeroYield;

    std::size_t runBytes = s.pending.size() / kBlockSize * kBlockSize;
    if (runBytes == 0 && !final)
        return CipherStatus::ZeroYield;
    if (final && runBytes < s.pending.size()) {
        // Fill bytes follow the stream's end and are never read, so any
        // generator serves.
        std::minstd_rand fill(GetTickCount());
        while (s.pending.size() % kBlockSize != 0)
            s.pending.push_back(static_cast<char>(fill() & 0xFF));
        runBytes = s.pending.size();
    }

    // The pads do not depend on the data, so the whole run is masked
    // first and enciphered in one call.
    // Reserved first: a reallocation would leave the text in freed memory.
    s.staging.reserve(runBytes + kBlockSize);
    s.staging.assign(s.pending, 0, runBytes);
    s.staging.append(kBlockSize, '\0');
    SecureWipe(s.pending.data(), runBytes);
    s.pending.erase(0, runBytes);
    auto* masked = reinterpret_cast<std::uint8_t*>(s.staging.data());
    s.pads.Mask(masked, runBytes / kBlockSize);
    const std::size_t head = out.size();
    out.resize(head + runBytes);
    const bool enciphered =
        s.EncipherRun(masked, runBytes / kBlockSize, reinterpret_cast<std::uint8_t*>(out.data() + head));
    SecureWipe(s.staging.data(), s.staging.size());
    if (!enciphered) {
        out.resize(head);
        return CipherStatus::TwofishEncryptionFailure;
    }
    return CipherStatus::Ok;
}

// ---------------------------------------------------------------------------
// Decryption
// ---------------------------------------------------------------------------

bool KalmoCipher::StartDecrypt(std::string& error)
{
    try {
        return Report(StartDecrypting(), error) == CipherStatus::Ok;
    } catch (...) {
        Report(CipherStatus::ExceptionInStartDecrypt, error);
        return false;
    }
}

CipherStatus KalmoCipher::StartDecrypting()
{
    if (keychain == nullptr)
        return CipherStatus::KeychainNotLoaded;
    ResetState();
    State& s = *state;
    if (inflateInit2(&s.zs, kWindowBits) != Z_OK) {
        s.zs = z_stream{};
        return CipherStatus::CompressorInitFailed;
    }
    s.zmode = State::ZMode::Inflate;
    s.asideHandOver = inflateHandOver;
    s.decrypting = true;
    return CipherStatus::Ok;
}

std::string KalmoCipher::Decrypt(std::string_view bytes, bool final, std::string& error, std::string& info)
{
    try {
        info.clear();
        CipherStatus status = CipherStatus::Ok;
        std::string result = DecryptRun(bytes, final, status, info);
        Report(status, error);
        return result;
    } catch (...) {
        Report(CipherStatus::ExceptionInDecrypt, error);
        return std::string();
    }
}

std::string KalmoCipher::DecryptRun(std::string_view bytes, bool final, CipherStatus& status, std::string& info)
{
    State& s = *state;
    std::string result;
    if (!s.decrypting || keychain == nullptr) {
        status = keychain == nullptr ? CipherStatus::KeychainNotLoaded : CipherStatus::DecompressionError;
        return result;
    }

    // A message cut short must not pass as a shorter message: once the
    // last run is handled, the zlib stream has to have ended.
    auto finish = [&](std::string text) -> std::string {
        if (final && s.keyReady && !s.zlibEnded && (IsOk(status) || status == CipherStatus::WaitingForPreamble)) {
            status = CipherStatus::DecompressionError;
            return std::string();
        }
        return text;
    };

    s.pending.append(bytes);
    if (s.pending.empty()) {
        status = CipherStatus::OkNoData;
        // The last call may bring nothing: what the thread still has,
        // and the deciphered blocks not yet handed over, are due.
        if (final && s.aside && !s.DecryptBodyAside(true, result, status))
            return std::string();
        return finish(std::move(result));
    }

    if (!s.preambleClosed) {
        info = kCipherInfoEncryptedTo;
        if (!s.ReadPreamble(*keychain, status, info) || !s.preambleClosed)
            return finish(std::string());
    }

    if (s.keyReady) {
        if (!s.DecryptBody(final, result, status))
            return std::string();
        status = CipherStatus::Ok;
        return finish(std::move(result));
    }

    // Pass-through: no entry had a key of ours.
    result = std::move(s.entries);
    result += s.pending;
    s.entries.clear();
    s.pending.clear();
    return result;
}

// Reads the entries at the front of pending until the preamble closes (true)
// or an entry is not usable yet or at all (false, with the reason in status).
// An entry that was read whole stays taken whatever it held.
bool KalmoCipher::State::ReadPreamble(const Keychain& keychain, CipherStatus& status, std::string& info)
{
    while (!preambleClosed && !pending.empty()) {
        const PreambleStep step = reader.Next(pending);
        switch (step.verdict) {
        case PreambleVerdict::End:
            preambleClosed = true;
            if (!keyReady)
                status = CipherStatus::NoKey;
            pending.erase(0, step.size);
            return true;
        case PreambleVerdict::NeedHeader:
            status = CipherStatus::OkWaitingForPreamble;  // nothing else has been said in this call
            return false;
        case PreambleVerdict::Corrupt:
            status = CipherStatus::PreambleCorrupt;
            return false;
        case PreambleVerdict::NeedPayload:
        case PreambleVerdict::BadLength:
        case PreambleVerdict::Entry:
            break;
        }
        info += kCipherInfoEntryLead;
        info += step.name;
        info += kCipherInfoEntryTail;
        if (step.verdict == PreambleVerdict::NeedPayload) {
            status = CipherStatus::WaitingForPreamble;
            return false;
        }
        if (step.verdict == PreambleVerdict::BadLength) {
            status = CipherStatus::BadRsaKeySize;
            return false;
        }
        if (!TakeEntry(keychain, step, status, info))
            return false;
    }
    return true;
}

// Takes the whole entry of step off the front of pending and opens the
// session with it when it is the first one for a private key of ours.
bool KalmoCipher::State::TakeEntry(const Keychain& keychain, const PreambleStep& step, CipherStatus& status,
                                   std::string& info)
{
    const std::string name(step.name);
    const std::string payload(step.payload);
    entries.append(pending, 0, step.size);
    pending.erase(0, step.size);

    const bool recipientEntry = name.find('@') != std::string::npos;
    if (keyReady && recipientEntry) {
        info += kCipherInfoIgnored;
        return true;
    }
    if (keyReady || !recipientEntry) {
        info = kCipherInfoVendorOption;
        return true;
    }
    const KeyRecord* record = keychain.FindPrivateKey(name);
    if (record == nullptr) {
        info += kCipherInfoNoKey;
        return true;
    }
    if (EVP_PKEY_get_size(record->key.get()) != step.length || static_cast<std::size_t>(step.length) >= kMaxRsaSize) {
        status = CipherStatus::BadRsaKeySize;
        return false;
    }
    const CipherStatus opened = OpenSession(record->key.get(), payload, info);
    if (opened != CipherStatus::Ok)
        status = opened;
    return opened == CipherStatus::Ok;
}

// Unwraps the session block from the payload of our entry and keys the pad
// stream and Twofish with it.
CipherStatus KalmoCipher::State::OpenSession(EVP_PKEY* key, std::string_view payload, std::string& info)
{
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
    StartPadStream();
    if (KeyTwofish(GCRY_CIPHER_MODE_CBC, CipherStatus::TwofishInitializationError,
                   CipherStatus::TwofishInitializationError) != CipherStatus::Ok) {
        SecureWipe(sessionBlock, sizeof sessionBlock);
        pads.Wipe();
        return CipherStatus::TwofishInitializationError;
    }
    keyReady = true;
    info += kCipherInfoSessionKeyOk;
    if (t1 > t0)
        info += FormatInfo(kCipherInfoDecryptedInFormat, {}, (t1 - t0) * 0.001);
    return CipherStatus::Ok;
}

// Decrypts and inflates the whole blocks in pending, appending the text to
// result. False (with the text of this call dropped by the caller) when the
// stream is damaged; the blocks taken up to the damage stay consumed.
bool KalmoCipher::State::DecryptBody(bool final, std::string& result, CipherStatus& status)
{
    // The second thread takes over from the first run that is not the last,
    // so a message that comes in one call never starts it.
    if (asideHandOver != 0 && !aside && !final && !zlibEnded && pending.size() >= kBlockSize) {
        try {
            aside = std::make_unique<InflateAside>(
                [this](const std::uint8_t* run, std::size_t bytes, bool last, std::string& text) {
                    std::size_t taken = 0;
                    return InflateDeciphered(run, bytes / kBlockSize, last, text, taken);
                });
            staging.clear();
        } catch (...) {
            aside.reset();  // no thread to be had: inflate here
            asideHandOver = 0;
        }
    }
    if (aside)
        return DecryptBodyAside(final, result, status);

    const std::size_t blocks = pending.size() / kBlockSize;
    if (blocks == 0)
        return true;
    const std::size_t runBytes = blocks * kBlockSize;

    // Once the stream has ended, the rest (fill bytes) carries nothing.
    if (zlibEnded) {
        pending.erase(0, runBytes);
        return true;
    }

    staging.resize(runBytes);
    auto* run = reinterpret_cast<std::uint8_t*>(staging.data());
    DecipherRun(reinterpret_cast<const std::uint8_t*>(pending.data()), blocks, run);
    std::size_t taken = 0;
    const bool ok = InflateDeciphered(run, blocks, final, result, taken);
    SecureWipe(staging.data(), staging.size());
    SecureWipe(pending.data(), taken * kBlockSize);
    pending.erase(0, taken * kBlockSize);
    return ok || DecompressionFailed(result, status);
}

// Deciphers the run into staging while the thread inflates what it was
// handed before; hands staging over once it holds asideHandOver bytes, or at
// the end, and takes the text of the job before.
bool KalmoCipher::State::DecryptBodyAside(bool final, std::string& result, CipherStatus& status)
{
    const std::size_t blocks = pending.size() / kBlockSize;
    if (blocks > 0) {
        const std::size_t runBytes = blocks * kBlockSize;
        const std::size_t at = staging.size();
        staging.resize(at + runBytes);
        DecipherRun(reinterpret_cast<const std::uint8_t*>(pending.data()), blocks,
                    reinterpret_cast<std::uint8_t*>(staging.data() + at));
        SecureWipe(pending.data(), runBytes);
        pending.erase(0, runBytes);
    }
    if (!final && staging.size() < asideHandOver)
        return true;
    bool fine = aside->Settle();
    // Once the stream has ended, the rest (fill bytes) carries nothing.
    const bool more = fine && !zlibEnded && !staging.empty();
    if (more)
        aside->Post(staging, final);
    else
        SecureWipe(staging);
    aside->TakeDone(result, fine);
    // The last call takes the text of the last hand-over too.
    if (more && final) {
        fine = aside->Settle();
        aside->TakeDone(result, fine);
    }
    return fine || DecompressionFailed(result, status);
}

// Inflates a run of deciphered blocks, appending the text to result; taken
// is the number of blocks used (all of them unless the stream is damaged).
bool KalmoCipher::State::InflateDeciphered(const std::uint8_t* run, std::size_t blocks, bool final,
                                           std::string& result, std::size_t& taken)
{
    taken = blocks;
    if (blocks == 0 || zlibEnded)
        return true;
    const std::size_t runBytes = blocks * kBlockSize;

    // Fast path: the whole run through inflate at once. zlib gives the same
    // bytes however its input is cut, so this equals the block-by-block
    // steps unless a step's output holds a NUL (each step's text ends at its
    // first NUL) or the stream is damaged (only the blocks up to the damage
    // are consumed). Then the run is redone block by block from a copy of
    // the decompressor.
    const std::size_t resultStart = result.size();
    // Room for the text of a typical run up front: growing the result step
    // by step would cost an allocation per doubling and leave copies of the
    // text in freed memory.
    result.reserve(resultStart + kRunTextRoom * runBytes);
    z_stream saved{};
    if (inflateCopy(&saved, &zs) == Z_OK) {
        if (InflateRun(run, runBytes, final, result)) {
            inflateEnd(&saved);
            return true;
        }
        inflateEnd(&zs);
        const int restored = inflateCopy(&zs, &saved);
        inflateEnd(&saved);
        if (restored != Z_OK) {
            zs = z_stream{};
            zmode = ZMode::None;
            throw InternalFailure{};
        }
        zlibEnded = false;
        SecureWipe(result.data() + resultStart, result.size() - resultStart);
        result.resize(resultStart);
    }

    bool ok = true;
    for (std::size_t b = 0; b < blocks && !zlibEnded; ++b) {
        taken = b + 1;
        // The final call's last whole block asks zlib to finish.
        const int flush = (final && b + 1 == blocks) ? Z_FINISH : Z_NO_FLUSH;
        if (!InflatePart(run + b * kBlockSize, kBlockSize, flush, result, NulRule::CutStep)) {
            ok = false;
            break;
        }
    }
    // After the stream's end the remaining blocks of the run are fill.
    if (ok)
        taken = blocks;
    return ok;
}

// Inflates a run of plaintext blocks as the block-by-block steps would, the
// final call's last block with Z_FINISH. False on a damaged stream or on a
// NUL in the output: the caller then redoes the run step by step.
bool KalmoCipher::State::InflateRun(const std::uint8_t* run, std::size_t n, bool final, std::string& result)
{
    const std::size_t bulk = final ? n - kBlockSize : n;
    if (!InflatePart(run, bulk, Z_NO_FLUSH, result, NulRule::Fail))
        return false;
    if (final && !zlibEnded)
        return InflatePart(run + bulk, kBlockSize, Z_FINISH, result, NulRule::Fail);
    return true;
}

// Feeds n bytes to inflate, one step per call of it, and appends each step's
// output to result. False when zlib reports damage (or, under
// NulRule::Fail, a NUL).
bool KalmoCipher::State::InflatePart(const std::uint8_t* in, std::size_t n, int flush, std::string& result,
                                     NulRule nulRule)
{
    if (n == 0 || zlibEnded)
        return true;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
        zs.next_out = zlibOut.data();
        zs.avail_out = static_cast<uInt>(zlibOut.size());
        const int ret = inflate(&zs, flush);
        const std::size_t produced = zlibOut.size() - zs.avail_out;
        // Input used up exactly as the output area filled: nothing was left.
        if (ret == Z_BUF_ERROR && flush == Z_NO_FLUSH && zs.avail_in == 0 && produced == 0)
            return true;
        if (ret != Z_OK && ret != Z_STREAM_END)
            return false;
        const void* nul = std::memchr(zlibOut.data(), 0, produced);
        if (nul != nullptr && nulRule == NulRule::Fail)
            return false;
        const std::size_t keep = nul ? static_cast<const std::uint8_t*>(nul) - zlibOut.data() : produced;
        result.append(reinterpret_cast<const char*>(zlibOut.data()), keep);
        if (ret == Z_STREAM_END) {
            zlibEnded = true;
            return true;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0)
            return true;
    }
}

}  // namespace kalmo
