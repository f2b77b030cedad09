#include "road/RoadMessages.h"

#include <cstdio>

#include "road/Cleartext.h"
#include "road/Commands.h"

namespace kalmo {

static_assert(kMaxHeadLineBytes == 8192, "the head line texts name the limit");
static_assert(kMaxPreambleBytes == std::size_t{11} << 20, "kMsgTooManyRecipients names the limit");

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
    }
    return {};
}

namespace {

// The recipient, and its key's address when that is another's.
std::string Named(const RecipientKeyFacts& key) {
    std::string named = key.recipient;
    if (!key.keyAddress.empty()) named += " (key " + key.keyAddress + ")";
    return named;
}

std::string WithBits(const RecipientKeyFacts& key) { return Named(key) + ", " + std::to_string(key.bits) + " bits"; }

}  // namespace

std::string EncryptMessageText(const EncryptOutcome& outcome) {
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
    for (const RecipientKeyFacts& key : outcome.weakKeys) texts.push_back(kMsgWeakRecipientKey + WithBits(key));
    return texts;
}

const char* GeneratorStateText(GeneratorState state) {
    switch (state) {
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
    std::snprintf(text, sizeof text, format, line);
    return text;
}

}  // namespace

std::string RoadDetailText(RoadDetail detail, std::size_t line) {
    switch (detail) {
        case RoadDetail::None: return {};
        case RoadDetail::EndLineMissing: return kDetailEndLineMissing;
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
    if (!text.empty() && !detail.empty()) text += '\n';
    text += detail;
    return text;
}

}  // namespace kalmo
