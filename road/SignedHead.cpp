/*
 * Builds the signature line that heads a signed message: SignText reads the whole text once
 * through read to digest it, then rewinds the reader so the message can read the same text again,
 * and signs that digest with the sender, the recipient entry names from SignedRecipients and the
 * subject.
 */
#include "road/SignedHead.h"

#include "cipher/RecipientKeys.h"
#include "keys/Keychain.h"
#include "platform/Platform.h"
#include "road/Cleartext.h"

namespace kalmo {

std::vector<std::string> SignedRecipients(const Keychain& keychain, const std::vector<std::string>& addresses) {
    RecipientList list;
    for (const std::string& a : addresses) list.Add(a);
    std::vector<std::string> names;
    for (const RecipientKey& key : ResolveRecipientKeys(keychain, list)) names.push_back(key.entryName);
    return names;
}

SignedHead SignText(const KeyRecord& signer, const Keychain& keychain, const std::vector<std::string>& addresses,
                    std::string_view subject, const StreamReader& read, const StreamRewind& rewind,
                    std::uint32_t paddingSeed, Filler filler) {
    TextDigester digester;
    // The piece holds cleartext, so it is wiped on every way out of the loop.
    std::string piece(kStreamPieceSize, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!read(piece.data(), piece.size(), got)) {
            SecureWipe(piece);
            return {SignedHeadFault::Read, SignFault::None, {}, {}};
        }
        if (got == 0) break;
        // The min keeps a reader that reports more than the room it was given from reaching past
        // the piece.
        digester.Add(std::string_view(piece.data(), std::min(got, piece.size())));
    }
    SecureWipe(piece);
    // A missing or failed rewind counts as a read fault, since the message could not read the text
    // again.
    if (!rewind || !rewind()) return {SignedHeadFault::Read, SignFault::None, {}, {}};

    std::string padding;
    if (filler == Filler::Random) {
        padding = MakeFiller(paddingSeed);
        // Only half of the filler's length is kept as padding.
        padding.resize(padding.size() / 2);
    }
    const SignedFacts facts{signer.address, SignedRecipients(keychain, addresses), std::string(subject)};
    const TextDigest digest = digester.Finish();
    SignatureLine made = MakeSignatureLine(signer.key.get(), facts, digest, padding);
    if (made.fault != SignFault::None) return {SignedHeadFault::Signing, made.fault, {}, {}};
    return {SignedHeadFault::None, SignFault::None, std::move(made.line), digest};
}

}  // namespace kalmo
