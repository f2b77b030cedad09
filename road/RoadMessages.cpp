/*
 * Turns the commands' typed outcomes into the words the user reads. RoadMessageText maps each
 * RoadMessage to its fixed text, with the engine's report appended or, for the report and part
 * messages, standing alone. The encrypt and decrypt functions first build that report from the
 * outcome's fields (a key's recipient and bits, a count, part numbers) and then pass it through.
 * Detail lines, split faults and a message joined with its detail are turned into text alongside.
 */
#include "road/RoadMessages.h"

#include <algorithm>
#include <cstdio>

#include "armour/BlockParts.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "road/PartedBlock.h"

namespace kalmo {

// The texts write these numbers out, so changing a limit stops the build until its text is changed
// too.
static_assert(kMaxHeadLineBytes == 8192, "the head line texts name the limit");
static_assert(kMaxPreambleBytes == std::size_t{11} << 20, "kMsgTooManyRecipients names the limit");
static_assert(kMaxPartedInput == std::size_t{32} << 20, "kMsgPartsTooLarge names the limit");

std::string RoadMessageText(RoadMessage message, std::string_view engineReport) {
    switch (message) {
        case RoadMessage::None: return {};
        case RoadMessage::EnterMessage: return kMsgEnterMessage;
        case RoadMessage::SubjectLineBreak: return kMsgSubjectLineBreak;
        case RoadMessage::NoPublicKeys: return kMsgNoPublicKeys;
        case RoadMessage::ErrorInitializing: return kMsgErrorInitializing;
        case RoadMessage::EncryptionError: return kMsgEncryptionError;
        case RoadMessage::DecryptionError: return kMsgDecryptionError;
        case RoadMessage::PrivateKeyNotLoaded: return kMsgPrivateKeyNotLoaded;
        // For the report, the engine's words are the whole message; the part messages below arrive
        // the same way, already built by DecryptMessageText.
        case RoadMessage::RecipientReport: return std::string(engineReport);
        case RoadMessage::RecipientKeyUnusable: return kMsgRecipientKeyUnusable + std::string(engineReport);
        case RoadMessage::SubjectTooLong: return kMsgSubjectTooLong;
        case RoadMessage::TooManyRecipients: return kMsgTooManyRecipients + std::string(engineReport);
        case RoadMessage::GeneratorUnusable: return kMsgGeneratorUnusable + std::string(engineReport);
        case RoadMessage::SubjectLineTooLong: return kMsgSubjectLineTooLong;
        case RoadMessage::HeadLineTooLong: return kMsgHeadLineTooLong;
        case RoadMessage::RecipientKeyUnfit: return kMsgRecipientKeyUnfit + std::string(engineReport);
        case RoadMessage::SigningFailed: return kMsgSigningFailed;
        case RoadMessage::TextChangedWhileSigning: return kMsgTextChangedWhileSigning;
        case RoadMessage::PartsMissing:
        case RoadMessage::PartPastedTwice:
        case RoadMessage::PartCountsDiffer: return std::string(engineReport);
        case RoadMessage::PartsTooLarge: return kMsgPartsTooLarge;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

namespace {

// The recipient, and its key's address when that is another's.
std::string Named(const RecipientKeyFacts& key) {
    std::string named = key.recipient;
    if (!key.keyAddress.empty()) named += " (key " + key.keyAddress + ")";
    return named;
}

// For example "a@x (key b@y), 2048 bits" when another address's key serves a@x.
std::string WithBits(const RecipientKeyFacts& key) { return Named(key) + ", " + std::to_string(key.bits) + " bits"; }

}  // namespace

std::string EncryptMessageText(const EncryptOutcome& outcome) {
    // Each message that names something gets those words built from the outcome's fields; every
    // other one gets no report.
    switch (outcome.message) {
        case RoadMessage::RecipientKeyUnusable: return RoadMessageText(outcome.message, WithBits(outcome.key));
        case RoadMessage::RecipientKeyUnfit:
            return RoadMessageText(outcome.message,
                                   Named(outcome.key) + ": the key " + RsaKeyFaultText(outcome.key.fault));
        case RoadMessage::TooManyRecipients:
            return RoadMessageText(outcome.message, std::to_string(outcome.recipientKeys));
        case RoadMessage::GeneratorUnusable:
            return RoadMessageText(outcome.message, GeneratorStateText(outcome.generator));
        default: return RoadMessageText(outcome.message, {});
    }
}

std::vector<std::string> WeakKeyTexts(const EncryptOutcome& outcome) {
    std::vector<std::string> texts;
    // One warning per weak key, in the order the outcome lists them.
    for (const RecipientKeyFacts& key : outcome.weakKeys) texts.push_back(kMsgWeakRecipientKey + WithBits(key));
    return texts;
}

const char* GeneratorStateText(GeneratorState state) {
    switch (state) {
        // A seeded generator has no reason to give, so it yields an empty text.
        case GeneratorState::Seeded: return "";
        case GeneratorState::Unseeded: return kGeneratorNeverSeeded;
        case GeneratorState::NoEntropy: return kGeneratorNoEntropy;
        case GeneratorState::SeedingFailed: return kGeneratorSeedingFailed;
        case GeneratorState::DrawFailed: return kGeneratorDrawFailed;
    }
    return "";
}

namespace {

std::string WithLine(const char* format, std::size_t line) {
    char text[256];
    // A text longer than 255 characters is cut by snprintf.
    std::snprintf(text, sizeof text, format, line);
    return text;
}

}  // namespace

namespace {

// The most items of the missing numbers named; the numbers beyond are counted.
constexpr std::size_t kMaxNamedItems = 8;

// The missing numbers (ascending) as "2", "2 and 3", "2, 4 to 7 and 9": a
// run of three or more as one item "a to b"; beyond kMaxNamedItems items,
// "and N more".
std::string MissingList(const std::vector<std::size_t>& missing) {
    std::vector<std::string> items;
    std::size_t more = 0;
    // Each pass takes one run of consecutive numbers [i, j]: {2, 4, 5, 6, 7, 9} gives the items
    // "2", "4 to 7" and "9", joined as "2, 4 to 7 and 9"; a run of two, such as {2, 3}, stays two
    // items.
    for (std::size_t i = 0; i < missing.size();) {
        std::size_t j = i;
        while (j + 1 < missing.size() && missing[j + 1] == missing[j] + 1) ++j;
        for (std::size_t k = i; k <= j; ++k) {
            if (items.size() == kMaxNamedItems) {
                // Past the item cap, the rest of this run and every later run are counted as
                // numbers, not items, so a cut run of ten adds ten.
                more += j - k + 1;
                break;
            }
            if (k == i && j - i >= 2) {
                items.push_back(std::to_string(missing[i]) + " to " + std::to_string(missing[j]));
                break;
            }
            items.push_back(std::to_string(missing[k]));
        }
        i = j + 1;
    }
    if (more > 0) items.push_back(std::to_string(more) + " more");
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items are joined by commas, except the last, which follows " and ".
        if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
        list += items[i];
    }
    return list;
}

}  // namespace

std::string DecryptMessageText(const DecryptOutcome& outcome) {
    char text[512];
    switch (outcome.message) {
        case RoadMessage::PartsMissing:
            // One missing part takes the singular text, which names the part itself rather than a
            // list.
            if (outcome.missingParts.size() == 1) {
                std::snprintf(text, sizeof text, kMsgPartMissing, outcome.missingParts.front(), outcome.partCount);
            } else {
                std::snprintf(text, sizeof text, kMsgPartsMissing, MissingList(outcome.missingParts).c_str(),
                              outcome.partCount);
            }
            return RoadMessageText(outcome.message, text);
        case RoadMessage::PartPastedTwice:
            std::snprintf(text, sizeof text, kMsgPartPastedTwice, outcome.partNamed, outcome.partCount);
            return RoadMessageText(outcome.message, text);
        case RoadMessage::PartCountsDiffer:
            std::snprintf(text, sizeof text, kMsgPartCountsDiffer, outcome.partNamed, outcome.partNamedCount,
                          outcome.partCount);
            return RoadMessageText(outcome.message, text);
        // Every other message gets info as its report; RecipientReport shows it whole.
        default: return RoadMessageText(outcome.message, outcome.info);
    }
}

std::string SplitFaultText(SplitFault fault, std::size_t maxChars) {
    char text[256];
    switch (fault) {
        case SplitFault::None: return {};
        // A text that is not a block to split is told as an encryption error.
        case SplitFault::NotABlock: return kMsgEncryptionError;
        case SplitFault::PartTooSmall: std::snprintf(text, sizeof text, kMsgPartTooSmall, kMinPartChars); break;
        case SplitFault::TooManyParts:
            // The size named is the smaller of maxChars and kMaxPartChars.
            std::snprintf(text, sizeof text, kMsgTooManyParts, kMaxParts, std::min(maxChars, kMaxPartChars));
            break;
    }
    return text;
}

std::string RoadDetailText(RoadDetail detail, std::size_t line) {
    switch (detail) {
        case RoadDetail::None: return {};
        case RoadDetail::EndLineMissing: return kDetailEndLineMissing;
        // Only the details that point at a line print its number; the rest are fixed texts.
        case RoadDetail::ForeignLine: return WithLine(kDetailForeignLine, line);
        case RoadDetail::CutShort: return kDetailCutShort;
        case RoadDetail::EndLineBroken: return WithLine(kDetailEndLineBroken, line);
        case RoadDetail::HeadLost: return WithLine(kDetailHeadLost, line);
        case RoadDetail::Changed: return kDetailChanged;
    }
    return {};
}

std::string WithDetail(std::string_view message, std::string_view detail) {
    std::string text(message);
    // The LF goes in only when both parts have words: an empty message gives the detail alone, and
    // an empty detail gives the message alone.
    if (!text.empty() && !detail.empty()) text += '\n';
    text += detail;
    return text;
}

}  // namespace kalmo
