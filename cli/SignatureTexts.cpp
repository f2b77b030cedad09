/*
 * Turns the outcome of choosing a signer, and the verdict of a message's signature check, into the
 * texts the command line reports. It also decides whether a verdict fails the run. Each text
 * starts with a constant from CliTexts, with names, addresses and fingerprints appended after it.
 */
#include "cli/SignatureTexts.h"

#include "cli/CliTexts.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "keys/SigningKeys.h"

namespace kalmo::cli {

std::string SignerFaultText(const SignerChoice& choice) {
    switch (choice.fault) {
        case SignerFault::None: return {};
        case SignerFault::NoOwnKey: return kSignNoOwnKey;
        case SignerFault::SeveralOwn: {
            // The own addresses on offer are joined with ", " and closed with ")". For choices a
            // and b the text is kSignSeveralOwn followed by "a, b)".
            std::string text = kSignSeveralOwn;
            for (std::size_t i = 0; i < choice.choices.size(); ++i) {
                if (i != 0) text += ", ";
                text += choice.choices[i];
            }
            return text + ")";
        }
        case SignerFault::NotOwn: return kSignNotOwn + choice.address;
        case SignerFault::StayedLocked: return kSignStayedLocked + choice.address;
    }
    // A fault value that no case names gives an empty text.
    return {};
}

std::string SignatureVerdictText(const SignatureCheck& check, const Keychain& keychain) {
    switch (check.verdict) {
        case SignatureVerdict::NotSigned: return kSignatureNone;
        case SignatureVerdict::Mismatch: return kSignatureBad;
        case SignatureVerdict::Verified:
            return kSignatureGood + SignerName(keychain, check.signer) + kSignatureFingerprint + check.fingerprint;
        case SignatureVerdict::SignerNotHere: {
            // Without another key for the signer, only the signer and the signature's fingerprint
            // are named.
            if (!check.otherKeyForSigner) return kSignatureUnknown + check.signer + kSignatureUnknownEnd + check.fingerprint;
            const KeyRecord* record = keychain.FindPublicKey(check.signer);
            // The key held here for the signer is found by its address; when no record is found,
            // its fingerprint shows as empty.
            const std::string here = record != nullptr ? KeyFingerprint(record->key.get()) : std::string();
            return kSignatureUnknown + check.signer + kSignatureOtherKey + "signature's key " + check.fingerprint +
                   ", key here " + here + kSignatureOtherKeyEnd;
        }
    }
    return {};
}

bool SignatureFails(const SignatureCheck& check, bool require) {
    // A mismatch fails whether or not a signature is required. With require, NotSigned and
    // SignerNotHere fail as well.
    if (check.verdict == SignatureVerdict::Mismatch) return true;
    return require && check.verdict != SignatureVerdict::Verified;
}

}  // namespace kalmo::cli
