// The cipher engine for one message: it turns a text into the binary message
// (preamble of RSA-OAEP wrapped session blocks, then a body of Twofish blocks
// over a zlib stream masked with the pad stream) and back. This class
// coordinates the parts, each a unit of its own: Preamble (entries read and
// written), RsaOaep (the session block wrapped per recipient), BodyDeflater
// and BodyInflater (the zlib stream, the latter with its inflating thread),
// BodyCipher (Twofish under the PadStream).
//
// One instance handles one message at a time: StartEncrypt then Encrypt for
// every piece of text (the last flagged final), or StartDecrypt then Decrypt
// (or DecryptInto) for every run of received bytes (the last flagged final).
// Bytes handed to Decrypt may be cut anywhere. DecryptInto hands the text to
// a sink in bounded pieces, so that no message makes the engine hold more
// than a few of them; Decrypt returns it whole.
//
// Status: every operation with an error text ends with a typed status
// (CipherStatus.h; LastStatus gives it) and sets the text to its one text
// from CipherTexts.h: "" when StartEncrypt ends well, "Ok" when the others
// do, else a failure or a note. No exception leaves an operation; an
// exception inside becomes "KalmoCipher: An exception has occurred" followed
// by " in <Operation>()".
//
// Not thread-safe: one caller per instance. The keychain and the shared
// generator are not owned and must outlive the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/CipherStatus.h"
#include "cipher/RecipientList.h"
#include "cipher/TextSink.h"

namespace kalmo {

class Keychain;
class CIsaac;

class KalmoCipher {
public:
    static constexpr std::size_t kBlockSize = 16;
    static constexpr std::size_t kSessionBlockSize = 48;
    // The largest piece of text one Encrypt call accepts.
    static constexpr std::size_t kMaxPiece = 16384;
    // RSA outputs and payloads are held in areas of this size; keys with a
    // longer modulus are skipped when writing and refused when reading.
    static constexpr std::size_t kMaxRsaSize = 32768;
    // Parallel compression starts once this much text has been handed in,
    // so shorter messages stay byte for byte what one stream gives. Soon:
    // the one stream's memory level 9 makes each byte cost about three
    // times what it costs in the parallel tasks (see ParallelDeflate), and
    // the caller also carries the cipher.
    static constexpr std::size_t kParallelFromText = std::size_t{16} << 10;

    // No keychain and no generator yet; message state reset.
    KalmoCipher();
    ~KalmoCipher();
    KalmoCipher(const KalmoCipher&) = delete;
    KalmoCipher& operator=(const KalmoCipher&) = delete;

    // Stores the keychain (not owned; may be null), then ResetState.
    void SetKeychain(Keychain* keychain);

    // Stores the shared generator (not owned) that supplies the otp mask, the
    // pad seed and the session key of every message encrypted afterwards.
    void SetGenerator(CIsaac* generator);

    // Lets Encrypt compress the rest of a message on `threads` worker
    // threads (0, the default: one stream on the caller's thread). The switch
    // happens at the first piece boundary where at least fromText bytes of
    // text have been handed in; the stream up to there is the one-stream
    // stream, and the whole message stays one valid zlib stream that
    // decrypts to the same text. The bytes depend on the pieces and on
    // fromText, never on the thread count or timing. Once switched, output
    // lags the input by a few hundred KiB (calls in between give "KalmoCipher:
    // Zero yield") and empty pieces are accepted. May be called at any time;
    // takes effect from the next Encrypt call, and lasts across messages.
    void SetParallelCompression(unsigned threads, std::size_t fromText = kParallelFromText);

    // Deciphered body bytes gathered before each hand-over to the
    // inflating thread.
    static constexpr std::size_t kInflateHandOver = std::size_t{64} << 10;

    // Lets Decrypt inflate on a second thread while the caller deciphers
    // (off by default). The thread starts with the first body run of a
    // message that is not its last, so a message decrypted in one call
    // never starts it. A message that decrypts gives the same text and
    // statuses as without, only later: the text comes some calls behind, all
    // of it by the final call. A damaged or cut-short stream gives the same
    // "KalmoCipher: decompression error", possibly some calls later, and the
    // text still in the thread's hands is dropped with it. Takes effect from
    // the next StartDecrypt, and lasts across messages.
    void SetParallelDecompression(bool on, std::size_t handOver = kInflateHandOver);

    // Clears all message state: session values and the pad register wiped,
    // Twofish and zlib released, buffers emptied, flags cleared. Keeps the
    // keychain and the generator.
    void ResetState();

    // Starts a message to the recipients: opens the compressor, draws 2 + 2 +
    // 8 words from the generator (otp mask, pad seed, session key), keys
    // Twofish, and prepares one preamble entry per key that serves a
    // recipient (own key, else a domain key; each key once however many
    // recipients it serves, RecipientKeys.h). info is emptied at the start
    // and collects "\r\nEncrypted to ..." timing lines; error is "".
    // False with an empty error text when no recipient had a usable key.
    // Without a keychain it fails with "KalmoCipher: Keychain not loaded",
    // without a generator with the exception text; nothing is drawn then. A
    // generator that is not seeded or whose draw fails gives
    // "KalmoCipher: random generator failed", and no key is made.
    [[nodiscard]] bool StartEncrypt(RecipientList recipients, std::string& error, std::string& info);

    // Compresses the next piece of text (at most kMaxPiece bytes) and
    // appends whole enciphered blocks to out, which is emptied first; the
    // first call of a message puts the preamble ahead of them. True also
    // when there was nothing to output yet (error "KalmoCipher: Zero yield").
    // The call with final set finishes the compressed stream and fills the
    // last block.
    [[nodiscard]] bool Encrypt(std::string_view text, std::string& out, bool final, std::string& error);

    // Starts reading a message: resets and opens the decompressor. False with
    // "KalmoCipher: Keychain not loaded" when no keychain is attached.
    [[nodiscard]] bool StartDecrypt(std::string& error);

    // Takes the next run of message bytes and hands the text they complete
    // to sink, in pieces of at most kTextPiece bytes, during this call (with
    // the inflating thread, the text of earlier calls as it comes). However
    // well the body compresses, the engine holds a bounded amount of text.
    // error is "Ok" or a status/failure text of this call only; info
    // describes the preamble entries met in this call. When no entry has a
    // private key the status is "KalmoCipher: No Key" and the bytes go
    // nowhere. After the final call a zlib stream that has not ended gives
    // "KalmoCipher: decompression error". Text handed on before a failure
    // stays handed on. A sink that refuses ends the message with
    // "KalmoCipher: text refused", at once and without making more text;
    // every later call ends so too.
    void DecryptInto(std::string_view bytes, bool final, const TextSink& sink, std::string& error, std::string& info);

    // DecryptInto with the text gathered and returned whole, or dropped
    // (wiped) when the call ends in a failure; without a key of ours the raw
    // bytes come back unchanged with "KalmoCipher: No Key".
    std::string Decrypt(std::string_view bytes, bool final, std::string& error, std::string& info);

    // The message's text held a NUL: by the format's rule the text of that
    // inflating step was cut there, so the text given is shorter than the
    // one sent. Stays set until the next StartDecrypt.
    [[nodiscard]] bool CutAtNul() const;

    // What every preamble entry of the message read so far came to, over all
    // its Decrypt calls (EntryReport.h): the same however the bytes were cut.
    // The head alone before any entry.
    [[nodiscard]] std::string PreambleReport() const;
    // How many entries that report tells of: none when the message's head
    // was lost (its bytes read as the body).
    [[nodiscard]] std::size_t PreambleEntries() const;
    // The addresses the message's recipient entries name, in order, each
    // once (letter case aside); no more than EntryReport::kMaxListed.
    [[nodiscard]] const std::vector<std::string>& EntryAddresses() const;

    // The bytes handed to DecryptInto or Decrypt since StartDecrypt.
    [[nodiscard]] std::uint64_t BytesReceived() const;

    // The zlib stream has ended and more than its last block's fill came
    // after it: another whole block, or bytes short of a block at the final
    // call. The format has nothing there, so something was added to the
    // message. Stays until the next StartDecrypt.
    [[nodiscard]] bool TextAfterEnd() const;

    // The typed status of the last StartEncrypt, Encrypt, StartDecrypt or
    // Decrypt (Ok before the first); its text is what that call's error held.
    [[nodiscard]] CipherStatus LastStatus() const { return lastStatus; }

private:
    struct State;
    // Records the status a call ends with and puts its text into error.
    CipherStatus Report(CipherStatus status, std::string& error);
    CipherStatus StartEncrypting(RecipientList recipients, std::string& info);
    CipherStatus EncryptPiece(std::string_view text, std::string& out, bool final);
    CipherStatus StartDecrypting();
    void DecryptRun(std::string_view bytes, bool final, const TextSink& sink, std::string* passed, CipherStatus& status,
                    std::string& info);

    Keychain* keychain = nullptr;
    CIsaac* generator = nullptr;
    unsigned parallelThreads = 0;
    std::size_t inflateHandOver = 0;  // 0: no inflating thread
    std::size_t parallelFromText = kParallelFromText;
    std::unique_ptr<State> state;
    CipherStatus lastStatus = CipherStatus::Ok;
};

}  // namespace kalmo
