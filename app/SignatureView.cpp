#include "app/SignatureView.h"

#include "keys/Keychain.h"

namespace kalmo {

namespace {

// "Owner <address>" for a key here with an owner, else the address.
QString Signer(const SignatureCheck& check, const Keychain& keychain) {
    const QString address = QString::fromStdString(check.signer);
    const KeyRecord* record = keychain.FindPublicKey(check.signer);
    if (record == nullptr) record = keychain.FindPrivateKey(check.signer);
    if (record == nullptr || record->owner.empty() || record->owner == check.signer) return address;
    return QString::fromStdString(record->owner) + " <" + address + ">";
}

}  // namespace

SignatureShown ShowSignature(const SignatureCheck& check, const Keychain& keychain, bool verified) {
    const QString more = check.fingerprint.empty()
                             ? QString()
                             : QString(kSignatureFingerprint).arg(QString::fromStdString(check.fingerprint));
    switch (check.verdict) {
        case SignatureVerdict::Verified:
            return {VerdictLine::Tone::Good, QString(verified ? kSignedByVerified : kSignedBy).arg(Signer(check, keychain)),
                    more};
        case SignatureVerdict::SignerNotHere:
            return {VerdictLine::Tone::Caution,
                    QString(check.otherKeyForSigner ? kSignerOtherKey : kSignerNotHere)
                        .arg(QString::fromStdString(check.signer)),
                    more};
        case SignatureVerdict::Mismatch: return {VerdictLine::Tone::Bad, kSignatureMismatch, more};
        case SignatureVerdict::NotSigned: return {VerdictLine::Tone::Neutral, kNotSigned, {}};
    }
    return {};
}

}  // namespace kalmo
