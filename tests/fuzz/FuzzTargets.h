// The readers of outside input, each behind one entry function that takes
// any bytes at all: a pasted block, a block's body as pasted, raw message
// bytes, Base64 text, a key
// file, the seed file, recipient addresses, MIME header text.
//
// libFuzzer drives one entry per executable (FuzzerMain.cpp); the replay test
// runs the committed corpora and the inputs of past findings through the
// same functions in the ordinary build. An entry returns for every input; a
// reader that breaks one of its promises ends the process through FuzzCheck,
// just as a sanitizer finding does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kalmo::fuzz {

using FuzzEntry = void (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    std::string_view name;  // also the folder of its corpus and regressions
    FuzzEntry run;
};

// Every target, in a fixed order.
std::span<const FuzzTarget> FuzzTargets();

// The entry of the named target, or null.
FuzzEntry FindFuzzTarget(std::string_view name);

// Input layouts: control bytes come first, the reader's input is the rest.

// [4 chunk-size bytes][pasted text]: the decrypt command on the text, and
// the Base64 stage before the engine fed the block's body (or the whole text when it holds
// no block) in chunks of the given sizes (0 stands for 4096).
void DecryptRoad(const std::uint8_t* data, std::size_t size);

// [1 byte read size][zlib stream]: a message crafted around the stream
// (its body, enciphered for the fuzz key) on the streaming decrypt road,
// read in pieces of 1 + 257 * byte bytes; the road's memory stays bounded
// and it writes the stream's text by definition.
void DecryptStream(const std::uint8_t* data, std::size_t size);

// [text]: the readings of a begin marker, the rest of its line, a line end
// and an end line, each on every front of the text and on the whole.
void ArmourMarkers(const std::uint8_t* data, std::size_t size);

// [n][n little-endian 16-bit piece lengths][message bytes], n = first byte
// mod 16: the cipher engine's decryption fed the message in those pieces.
void DecryptBytes(const std::uint8_t* data, std::size_t size);

// [1 byte piece size][1 byte begin line][text]: the tolerant reading of a
// block's body, in pieces and whole, and the scans of its clean lines.
void LineCleaning(const std::uint8_t* data, std::size_t size);

// [1 byte cut][text]: Base64 decoding of the text, and an encode/decode
// round trip of the same bytes encoded in two calls.
void Base64Decode(const std::uint8_t* data, std::size_t size);

// [1 byte name choice][file bytes]: a key file loaded under one of the test
// key names, with a fixed script of passphrase answers.
void KeyFile(const std::uint8_t* data, std::size_t size);

// [file bytes]: the seed file read by the global generator's seeding.
void SeedFileRead(const std::uint8_t* data, std::size_t size);

// [addresses separated by NUL bytes]: the recipient list's normalising Add.
void RecipientAdd(const std::uint8_t* data, std::size_t size);

// [subject][NUL][text]: a message's subject and text as Reply answers them.
void ReplyText(const std::uint8_t* data, std::size_t size);

// [2 bytes part size][text]: the parts of a block found and joined in the
// text, the first block told from fronts of it, and a block of the text's
// bytes cut into parts of kMinPartChars plus (size mod 2048) and joined.
void BlockParts(const std::uint8_t* data, std::size_t size);

// [text]: MIME keyword tokenising.
void MimeTokens(const std::uint8_t* data, std::size_t size);

// [1 byte: bit 0 asks for a domain key][pasted text]: the import's finder
// and checks; the address rule, the owner rule and terminal escaping on the
// text's first 4 KiB.
void PastedKey(const std::uint8_t* data, std::size_t size);

// [bytes]: a message from another start of the window, as its socket
// delivers it.
void InstanceMessageRead(const std::uint8_t* data, std::size_t size);
// [words separated by NUL bytes]: a `kalmo` command line through the parser.
void CommandLineParse(const std::uint8_t* data, std::size_t size);
// [line]: an answer typed to a yes-or-no question on the terminal.
void ConfirmAnswer(const std::uint8_t* data, std::size_t size);
// [file bytes]: the list of verified keys.
void VerifiedKeysRead(const std::uint8_t* data, std::size_t size);
// [PNG bytes]: a QR code read from a picture, and its content through the key import's checks.
void QrImage(const std::uint8_t* data, std::size_t size);
// [line]: a cleartext's first line through the signature reader and verdict.
void SignatureLineRead(const std::uint8_t* data, std::size_t size);

}  // namespace kalmo::fuzz
