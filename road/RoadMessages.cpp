#include "road/RoadMessages.h"

namespace kalmo {

std::string RoadMessageText(RoadMessage message, std::string_view engineReport) {
    switch (message) {
        case RoadMessage::None: return {};
        case RoadMessage::EnterMessage: return kMsgEnterMessage;
        case RoadMessage::SubjectLineBreak: return kMsgSubjectLineBreak;
        case RoadMessage::NoPublicKeys: return kMsgNoPublicKeys;
        case RoadMessage::UnableToInitialize: return kMsgUnableToInitialize;
        case RoadMessage::ErrorInitializing: return kMsgErrorInitializing;
        case RoadMessage::EncryptionError: return kMsgEncryptionError;
        case RoadMessage::DecryptionError: return kMsgDecryptionError;
        case RoadMessage::PrivateKeyNotLoaded: return kMsgPrivateKeyNotLoaded;
        case RoadMessage::RecipientReport: return std::string(engineReport);
        case RoadMessage::RecipientKeyUnusable: return kMsgRecipientKeyUnusable + std::string(engineReport);
    }
    return {};
}

}  // namespace kalmo
