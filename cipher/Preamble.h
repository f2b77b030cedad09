// The preamble of a message: one entry per wrapped session block,
// "[" length ":" name "]" payload, closed by a line feed. The length is
// decimal text (read the way atoi reads it) and counts the payload's bytes;
// a name with an "@" is a recipient's address, any other is a vendor option.
//
// PreambleReader reads the entry at the front of the bytes received so far
// and says what it found; it never owns or changes the bytes, holds no key
// and does not allocate. AppendPreambleEntry and ClosePreamble write the
// same layout. Pure byte work: nothing here fails other than by its verdict,
// and nothing throws but the writer's allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalmo {

enum class PreambleVerdict : std::uint8_t {
    NeedHeader,   // the "]" of the entry is still to come
    NeedPayload,  // the header is read (length and name), the payload is short
    Entry,        // a whole entry: length, name and payload
    End,          // a byte other than "[": the preamble is over
    Corrupt,      // the header has no ":"
    BadLength,    // the header's length is negative (name read)
};

// What the reader found at the front of the bytes. Views point into the
// bytes handed to Next and last as long as those do.
struct PreambleStep {
    PreambleVerdict verdict = PreambleVerdict::NeedHeader;
    // Bytes the step takes from the front: the whole entry, or for End the
    // line feed that closes the preamble (0 for any other byte).
    std::size_t size = 0;
    int length = 0;
    std::string_view name;
    std::string_view payload;
};

class PreambleReader {
public:
    // Reads the step at the front of bytes, the received bytes not yet
    // taken (empty bytes need a header). After Entry or End the caller drops
    // `size` bytes from the front before the next call; after any other
    // verdict it keeps them and adds what arrives. The bytes searched for
    // "]" in earlier calls are not searched again, so an entry fed in small
    // runs is read in linear time.
    PreambleStep Next(std::string_view bytes);

    // Forgets the search, for a new message.
    void Reset() { scanned = 0; }

private:
    std::size_t scanned = 0;  // bytes[1, scanned) hold no "]"
};

// Appends one entry: "[" length ":" name "]" payload.
void AppendPreambleEntry(std::string& preamble, std::size_t length, std::string_view name, std::string_view payload);

// The bytes of the entry AppendPreambleEntry writes for a payload of length
// bytes.
std::size_t PreambleEntrySize(std::size_t length, std::string_view name);

// Appends the line feed that closes the preamble.
void ClosePreamble(std::string& preamble);

}  // namespace kalmo
