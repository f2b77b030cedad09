/*
 * Turns a signature check into the tone, line and hover text of the verdict line beside a
 * decrypted message. The hover text names the signing key's fingerprint when the check carries
 * one.
 */
#include "app/SignatureView.h"

#include "keys/SigningKeys.h"

namespace kalmo {

SignatureShown ShowSignature(const SignatureCheck& check, const Keychain& keychain, bool verified) {
    const QString more = check.fingerprint.empty()
                             ? QString()
                             : QString(kSignatureFingerprint).arg(QString::fromStdString(check.fingerprint));
    switch (check.verdict) {
        case SignatureVerdict::Verified: {
            // A verified signer is named through the keychain, while the other cases show the
            // check's signer string as it came.
            const QString signer = QString::fromStdString(SignerName(keychain, check.signer));
            return {VerdictLine::Tone::Good, QString(verified ? kSignedByVerified : kSignedBy).arg(signer), more};
        }
        case SignatureVerdict::SignerNotHere:
            return {VerdictLine::Tone::Caution,
                    QString(check.otherKeyForSigner ? kSignerOtherKey : kSignerNotHere)
                        .arg(QString::fromStdString(check.signer)),
                    more};
        case SignatureVerdict::Mismatch: return {VerdictLine::Tone::Bad, kSignatureMismatch, more};
        // An unsigned message gets no hover text, even when a fingerprint is present.
        case SignatureVerdict::NotSigned: return {VerdictLine::Tone::Neutral, kNotSigned, {}};
    }
    return {};
}

}  // namespace kalmo
