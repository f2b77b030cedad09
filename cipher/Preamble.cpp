/*
 * Reads and writes preamble entries of the form "[length:name]payload". Next looks at the front of
 * the bytes received so far and returns a step with a verdict. After Entry or End the caller drops
 * step.size bytes; after any other verdict it calls again with more bytes appended. The member
 * scanned carries the search for "]" across those calls and is zeroed once an entry is whole.
 * AppendPreambleEntry and ClosePreamble write the same layout, and PreambleEntrySize gives an
 * entry's size before it is written.
 */
#include "cipher/Preamble.h"

#include <algorithm>
#include <climits>

namespace kalmo {

namespace {

// The length of an entry, read the way atoi reads it: leading blanks, an
// optional sign, then digits up to the first non-digit; no digits give 0.
// Out-of-range values saturate (atoi leaves them undefined).
int ParseEntryLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at INT_MAX + 1 keeps the long long from overflowing on a long digit run while
        // still letting "-2147483648" reach INT_MIN; "99999999999" stops at 2147483648, which a
        // positive result then cuts to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    // The clamp bounds value at INT_MAX + 1, so -value is never below INT_MIN and fits in an int.
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

}  // namespace

PreambleStep PreambleReader::Next(std::string_view bytes) {
    PreambleStep step;
    if (bytes.empty()) return step;
    if (bytes.front() != '[') {
        step.verdict = PreambleVerdict::End;
        // Only a closing line feed is taken; any other byte ends the preamble with size 0, so that
        // byte stays in front for whatever reads on.
        step.size = bytes.front() == '\n' ? 1 : 0;
        return step;
    }

    // The search never starts before index 1, so the opening "[" is not searched. It resumes where
    // earlier calls stopped: if 10 bytes held no "]", scanned is 10 and, after 5 more arrive, only
    // bytes 10 to 14 are searched.
    const std::size_t close = bytes.find(']', std::max<std::size_t>(scanned, 1));
    if (close == std::string_view::npos) {
        // This relies on the caller only appending between calls; the bytes before scanned are not
        // looked at again.
        scanned = bytes.size();
        return step;
    }
    const std::string_view header = bytes.substr(1, close - 1);
    // The first colon splits the header, so the name may itself hold colons.
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) {
        step.verdict = PreambleVerdict::Corrupt;
        return step;
    }
    step.length = ParseEntryLength(header.substr(0, colon));
    step.name = header.substr(colon + 1);

    const std::size_t payloadStart = close + 1;
    // BadLength still carries the length and name already read; its size stays 0.
    if (step.length < 0) {
        step.verdict = PreambleVerdict::BadLength;
        return step;
    }
    const auto length = static_cast<std::size_t>(step.length);
    // close is below bytes.size(), so payloadStart is at most bytes.size() and the subtraction
    // cannot wrap. For "[3:x]ab", payloadStart is 5 and 2 bytes remain, fewer than 3, so the
    // verdict is NeedPayload.
    if (bytes.size() - payloadStart < length) {
        step.verdict = PreambleVerdict::NeedPayload;
        return step;
    }
    step.verdict = PreambleVerdict::Entry;
    step.payload = bytes.substr(payloadStart, length);
    step.size = payloadStart + length;
    // The caller drops this entry, so offsets in the next call count from the next entry's own
    // "[".
    scanned = 0;  // the next entry starts after this one
    return step;
}

void AppendPreambleEntry(std::string& preamble, std::size_t length, std::string_view name, std::string_view payload) {
    preamble += '[';
    preamble += std::to_string(length);
    preamble += ':';
    preamble += name;
    preamble += ']';
    // The length text comes from the argument, not from payload.size(); PreambleEntrySize counts
    // on the two being equal.
    preamble += payload;
}

std::size_t PreambleEntrySize(std::size_t length, std::string_view name) {
    // Counts "[", the length's digits, ":", the name, "]" and the payload. For length 256 and name
    // "a@b" this is 1 + 3 + 1 + 3 + 1 + 256 = 265.
    return 1 + std::to_string(length).size() + 1 + name.size() + 1 + length;
}

void ClosePreamble(std::string& preamble) { preamble += '\n'; }

}  // namespace kalmo
