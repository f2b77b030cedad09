/*
 * Gives the pieces of a message's cleartext: a trimmed subject, a check of whether that subject
 * can head a message, a seeded filler, and the joined cleartext. BuildCleartext trims the subject
 * itself, so callers may pass it raw.
 */
#include "road/Cleartext.h"

#include <random>

#include "armour/MimeTokenTable.h"

namespace kalmo {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
// Used as a bit mask: 511 is nine one-bits, so a draw masked with it gives 0..511.
constexpr std::size_t kMaxFiller = 511;

}  // namespace

std::string TrimSubject(std::string_view subject) {
    const std::size_t first = subject.find_first_not_of(kBlanks);
    // An empty subject, or one of blanks only, trims to an empty string.
    if (first == std::string_view::npos) return {};
    const std::size_t last = subject.find_last_not_of(kBlanks);
    return std::string(subject.substr(first, last - first + 1));
}

RoadMessage SubjectRefusal(std::string_view subject) {
    const std::string trimmed = TrimSubject(subject);
    // Trimming removes only outer CR and LF. An inner one, as in "a\nb", is still found here.
    if (trimmed.find_first_of("\r\n") != std::string::npos) return RoadMessage::SubjectLineBreak;
    if (trimmed.size() > kMaxHeadLineBytes) return RoadMessage::SubjectTooLong;
    return RoadMessage::None;
}

std::string MakeFiller(std::uint32_t seed) {
    // Any generator will do: the filler only varies the cleartext's length
    // and first bytes, and every reader skips it unread.
    std::mt19937 rng(seed);
    const std::size_t length = rng() & kMaxFiller;
    std::string filler;
    filler.reserve(length);
    while (filler.size() < length) {
        const auto byte = static_cast<unsigned char>(rng() & 0xFF);
        // A rejected byte is drawn again, so the filler always reaches its length. An LF would end
        // the first line early.
        if (byte != 0x00 && byte != 0x0A) filler.push_back(static_cast<char>(byte));
    }
    return filler;
}

std::string BuildCleartext(std::string_view filler, std::string_view subject, std::string_view text) {
    // The table and the two tokenised lines are built once, on the first call.
    static const MimeTokenTable tokens;
    static const std::string contentType = tokens.Tokenise(std::string(kContentTypeLine));
    static const std::string transferEncoding = tokens.Tokenise(std::string(kTransferEncodingLine));
    const std::string trimmed = TrimSubject(subject);

    std::string clear;
    // The 4 is the four LFs that end the head lines.
    clear.reserve(filler.size() + contentType.size() + transferEncoding.size() + trimmed.size() + text.size() + 4);
    clear.append(filler).append(1, '\n');
    clear.append(contentType).append(1, '\n');
    clear.append(transferEncoding).append(1, '\n');
    clear.append(trimmed).append(1, '\n');
    clear.append(text);
    return clear;
}

}  // namespace kalmo
