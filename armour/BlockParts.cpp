#include "armour/BlockParts.h"

#include <algorithm>
#include <cstdint>

#include "armour/CBase64.h"
#include "armour/LineCleaner.h"
#include "random/Digest.h"

namespace kalmo {
namespace {

constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::size_t Digits(std::size_t n) noexcept {
    std::size_t digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

// The Base64 text of a whole block exactly as BeginArmour, the codec's
// lines and EndArmour lay it out, or an empty text when it is not one.
std::string WrittenBase64(std::string_view block) {
    const std::string_view head = kArmourBeginLine;
    if (!block.starts_with(head) || !block.ends_with(kArmourEndLine) ||
        block.size() < head.size() + kArmourEndLine.size())
        return {};
    const std::string_view body = block.substr(head.size(), block.size() - head.size() - kArmourEndLine.size());
    std::string base64;
    for (char c : body) {
        if (IsBase64Char(c)) {
            base64 += c;
        } else if (c != '\r' && c != '\n') {
            return {};
        }
    }
    if (base64.empty() || base64.size() % 4 != 0) return {};
    std::string again;
    BeginArmour(again);
    for (std::size_t at = 0; at < base64.size(); at += kPartLineChars) {
        again.append(base64, at, kPartLineChars);
        if (at + kPartLineChars <= base64.size()) again += "\r\n";
    }
    EndArmour(again, base64.size() % kPartLineChars == 0);
    return again == block ? base64 : std::string();
}

// The first 30 bits of the SHA-256 of the Base64 text, in Base32.
std::string PartId(std::string_view base64) {
    std::uint8_t digest[kSha256Size];
    const DigestPiece piece{base64.data(), base64.size()};
    if (!Sha256(&piece, 1, digest)) return {};
    const std::uint32_t bits = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
                               (std::uint32_t{digest[2]} << 8) | std::uint32_t{digest[3]};
    std::string id;
    for (std::size_t i = 0; i < kPartIdChars; ++i) id += kBase32[(bits >> (27 - 5 * i)) & 31];
    return id;
}

// The most Base64 characters (a multiple of 4) a part of maxChars holds
// when its total has `digits` digits.
std::size_t ShareChars(std::size_t maxChars, std::size_t digits) noexcept {
    const std::size_t avail = maxChars - PartFrameChars(digits);
    const std::size_t rest = avail % (kPartLineChars + 2);
    const std::size_t chars =
        avail / (kPartLineChars + 2) * kPartLineChars + std::min(rest < 2 ? 0 : rest - 2, kPartLineChars);
    return chars - chars % 4;
}

// Programs that fill paragraphs (par) take a character that every line of
// a paragraph starts or ends with for a decoration and move it as they
// refill: a share of two Base64 lines is changed once in 32. A share of one
// line, or of three or more, is left alone.
bool TwoLines(std::size_t chars) noexcept { return chars > kPartLineChars && chars <= 2 * kPartLineChars; }

// The share of every part but the last, for a Base64 text of `length`
// characters cut into parts that hold at most `chars` each: never two
// lines, and made shorter, 4 characters at a time, while the last share
// would take two lines, as long as the count of parts keeps its digits.
std::size_t EvenShare(std::size_t length, std::size_t chars, std::size_t digits) noexcept {
    if (TwoLines(chars)) return kPartLineChars;
    for (std::size_t share = chars; share > 2 * kPartLineChars; share -= 4) {
        const std::size_t parts = (length + share - 1) / share;
        if (Digits(parts) > digits || parts > kMaxParts) break;
        if (!TwoLines(length - (parts - 1) * share)) return share;
    }
    return chars;
}

std::string MakePart(std::size_t number, std::size_t total, const std::string& id, std::string_view share) {
    std::string part = "--Begin Kalmo ";
    part.append(kPartVersion).append(kPartWord).append(std::to_string(number)).append("/");
    part.append(std::to_string(total)).append("-").append(id).append("--\r\n\r\n");
    for (std::size_t at = 0; at < share.size(); at += kPartLineChars)
        part.append(share.substr(at, kPartLineChars)).append("\r\n");
    EndArmour(part, true);
    return part;
}

// A decimal number of 1 to kMaxPartDigits digits without a leading zero
// at the front of text, taken off it.
bool TakeNumber(std::string_view& text, std::size_t& number) {
    std::size_t digits = 0;
    number = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        if (digits == kMaxPartDigits) return false;
        number = number * 10 + static_cast<std::size_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || text[0] == '0') return false;
    text.remove_prefix(digits);
    return true;
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text[0] != c) return false;
    text.remove_prefix(1);
    return true;
}

// The version text of a begin line whose rest (from just after "Kalmo")
// holds its closing dash just before bodyAt.
std::string_view VersionOf(std::string_view rest, std::size_t bodyAt) noexcept {
    std::string_view version = rest.substr(0, bodyAt - MarkerDashBefore(rest, bodyAt));
    const std::size_t start = version.find_first_not_of(" \t\r\n>\xA0\xC2");
    return start == std::string_view::npos ? std::string_view() : version.substr(start);
}

// Where the body that starts at bodyBegin ends (its end line's dash), read
// as the reader reads it, or npos when no end line follows.
std::size_t BodyEnd(std::string_view text, std::size_t bodyBegin) noexcept {
    LineCleaner cleaner;
    std::size_t at = bodyBegin;
    for (;;) {
        const CleanStep step = cleaner.Next(text.substr(at), true);
        if (step.kind == CleanStep::EndLine) return at;
        if (step.kind == CleanStep::NeedMore) return std::string_view::npos;
        at += step.size;
    }
}

// Whether two bodies hold the same Base64 text, whatever else they hold.
bool SameBase64(std::string_view a, std::string_view b) noexcept {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.size() && !IsBase64Char(a[i])) ++i;
        while (j < b.size() && !IsBase64Char(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

// One part found: its body as pasted and the line that body starts on.
struct FoundBody {
    bool found = false;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t line = 0;
};

// The part whose begin marker is m, when it is one: its tag and where its body lies.
bool ReadPart(std::string_view text, const ArmourMarker& m, PartTag& tag, std::size_t& bodyBegin) {
    const std::size_t words = m.at + m.size;
    std::size_t at = 0;
    if (ReadBeginLineRest(text.substr(words), true, at) != BeginLineRest::Body) return false;
    if (!ReadPartTag(VersionOf(text.substr(words), at), tag)) return false;
    bodyBegin = words + at;
    return true;
}

// The block the bodies make, in the order of their numbers, and where its lines were pasted.
void JoinBodies(std::string_view text, const std::vector<FoundBody>& bodies, JoinedParts& joined) {
    std::size_t size = kArmourBeginLine.size() + kArmourEndLine.size();
    for (const FoundBody& body : bodies) size += body.end - body.begin + 2;
    joined.block.reserve(size);
    joined.block = kArmourBeginLine;
    LineCount count;
    for (std::size_t n = 1; n < bodies.size(); ++n) {
        joined.lines.push_back({count.Ends() + 1, bodies[n].line});
        const std::string_view body = text.substr(bodies[n].begin, bodies[n].end - bodies[n].begin);
        joined.block.append(body).append("\r\n");
        count.Add(body);
        count.Add("\r\n");
    }
    joined.block.append(kArmourEndLine);
}

}  // namespace

SplitFault PartSizeFault(std::size_t maxChars) noexcept {
    return maxChars < kMinPartChars ? SplitFault::PartTooSmall : SplitFault::None;
}

BlockSplit SplitBlock(std::string_view block, std::size_t maxChars) {
    BlockSplit split;
    split.fault = PartSizeFault(maxChars);
    if (split.fault != SplitFault::None) return split;
    const std::string base64 = WrittenBase64(block);
    if (base64.empty()) {
        split.fault = SplitFault::NotABlock;
        return split;
    }
    if (block.size() <= maxChars) {
        split.parts.emplace_back(block);
        return split;
    }
    const std::size_t size = std::min(maxChars, kMaxPartChars);
    std::size_t share = 0;
    std::size_t total = 0;
    for (std::size_t digits = 1; digits <= kMaxPartDigits && share == 0; ++digits) {
        const std::size_t chars = EvenShare(base64.size(), ShareChars(size, digits), digits);
        const std::size_t parts = (base64.size() + chars - 1) / chars;
        if (Digits(parts) <= digits) {
            share = chars;
            total = parts;
        }
    }
    if (share == 0 || total > kMaxParts) {
        split.fault = SplitFault::TooManyParts;
        return split;
    }
    if (total < 2) {
        split.parts.emplace_back(block);
        return split;
    }
    split.id = PartId(base64);
    for (std::size_t n = 1; n <= total; ++n)
        split.parts.push_back(MakePart(n, total, split.id, std::string_view(base64).substr((n - 1) * share, share)));
    return split;
}

bool ReadPartTag(std::string_view version, PartTag& tag) {
    if (!version.starts_with(kPartVersion)) return false;
    version.remove_prefix(kPartVersion.size());
    if (!version.starts_with(kPartWord)) return false;
    version.remove_prefix(kPartWord.size());
    PartTag read;
    if (!TakeNumber(version, read.number) || !TakeChar(version, '/') || !TakeNumber(version, read.total) ||
        !TakeChar(version, '-'))
        return false;
    if (version.size() != kPartIdChars || version.find_first_not_of(kBase32) != std::string_view::npos) return false;
    if (read.number > read.total || read.total < 2 || read.total > kMaxParts) return false;
    read.id = version;
    tag = std::move(read);
    return true;
}

FirstBlock FindFirstPart(std::string_view text, bool atEnd, std::size_t& from, PartTag& tag) {
    for (;;) {
        const ArmourMarker m = FindBeginMarker(text, from);
        if (!m.found) {
            if (atEnd) return FirstBlock::NoPart;
            from = std::max(from, text.size() - std::min(text.size(), kBeginMarkerTail));
            return FirstBlock::NeedMore;
        }
        const std::size_t words = m.at + m.size;
        std::size_t at = 0;
        switch (ReadBeginLineRest(text.substr(words), atEnd, at)) {
            case BeginLineRest::NeedMore: from = m.at; return FirstBlock::NeedMore;
            case BeginLineRest::NoBlock: from = words; continue;
            case BeginLineRest::ToLineEnd: return FirstBlock::NoPart;
            case BeginLineRest::Body:
                return ReadPartTag(VersionOf(text.substr(words), at), tag) ? FirstBlock::Part : FirstBlock::NoPart;
        }
    }
}

JoinedParts JoinParts(std::string_view text) {
    JoinedParts joined;
    PartTag first;
    std::size_t from = 0;
    if (FindFirstPart(text, true, from, first) != FirstBlock::Part) {
        joined.fault = JoinFault::NotParts;
        return joined;
    }
    joined.total = first.total;
    std::vector<FoundBody> bodies(first.total + 1);
    LineCount count;
    std::size_t counted = 0;
    for (std::size_t pos = 0;;) {
        const ArmourMarker m = FindBeginMarker(text, pos);
        if (!m.found) break;
        PartTag tag;
        std::size_t bodyBegin = 0;
        if (!ReadPart(text, m, tag, bodyBegin) || tag.id != first.id) {
            pos = m.at + m.size;
            continue;
        }
        const std::size_t bodyEnd = BodyEnd(text, bodyBegin);
        // No end line after this one: none after a later begin line either.
        if (bodyEnd == std::string_view::npos) break;
        pos = bodyEnd;
        if (tag.total != first.total) {
            joined.fault = JoinFault::TotalsDiffer;
            joined.part = tag.number;
            joined.partTotal = tag.total;
            return joined;
        }
        count.Add(text.substr(counted, bodyBegin - counted));
        counted = bodyBegin;
        FoundBody& body = bodies[tag.number];
        const std::string_view pasted = text.substr(bodyBegin, bodyEnd - bodyBegin);
        if (!body.found) {
            body = {true, bodyBegin, bodyEnd, count.Ends() + 1};
        } else if (!SameBase64(text.substr(body.begin, body.end - body.begin), pasted)) {
            joined.fault = JoinFault::PastedTwice;
            joined.part = tag.number;
            return joined;
        }
    }
    for (std::size_t n = 1; n <= first.total; ++n) {
        if (!bodies[n].found) joined.missing.push_back(n);
    }
    if (!joined.missing.empty()) {
        joined.fault = JoinFault::Missing;
        return joined;
    }
    JoinBodies(text, bodies, joined);
    return joined;
}

std::size_t PastedLine(const std::vector<LineSpan>& lines, std::size_t joinedLine) noexcept {
    const LineSpan* span = nullptr;
    for (const LineSpan& s : lines) {
        if (s.joinedLine <= joinedLine) span = &s;
    }
    if (span == nullptr || joinedLine == 0) return joinedLine;
    return span->pastedLine + (joinedLine - span->joinedLine);
}

}  // namespace kalmo
