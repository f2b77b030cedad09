// A cleartext's first line through the signature reader and the verdict:
// a line without the prefix is never taken for a signature, a claim the
// reader accepts names a key address, 32 fingerprint bytes and a signature
// no longer than the largest key's, and no line is ever verified for a key
// it does not name or for facts it was not made over.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "cipher/MessageSignature.h"
#include "keys/KeyAddress.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "platform/AsciiText.h"

namespace kalmo::fuzz {

void SignatureLineRead(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const SignatureClaim claim = ReadSignatureLine(line);
    FuzzCheck((claim.kind == LineKind::NotSigned) == !line.starts_with(kSignatureLinePrefix),
              "only the prefix makes a signature line");
    if (claim.kind == LineKind::Signed) {
        FuzzCheck(IsKeyAddress(claim.signer), "a signer is a key address");
        FuzzCheck(claim.fingerprint.size() == 32, "a fingerprint is 32 bytes");
        FuzzCheck(!claim.signature.empty() && claim.signature.size() <= 16384 / 8, "a signature fits the largest key");
    }

    // The facts the committed corpus's good line was made over.
    const EVP_PKEY* carol = FuzzKeychain().FindPrivateKey("carol@example.net")->key.get();
    TextDigester digester;
    digester.Add("hello");
    const TextDigest text = digester.Finish();
    const SignatureCheck check = CheckSignature(claim, {"carol@example.net"}, "fuzz", text, carol);
    if (check.verdict == SignatureVerdict::Verified) {
        FuzzCheck(EqualsAsciiNoCase(claim.signer, "carol@example.net") &&
                      claim.fingerprint == KeyFingerprintBytes(carol),
                  "a verified line names the key that verified it");
    }
    // The same line can never hold for other facts.
    const SignatureCheck other = CheckSignature(claim, {"carol@example.net"}, "fuzz!", text, carol);
    FuzzCheck(other.verdict != SignatureVerdict::Verified, "a changed subject never verifies");
}

}  // namespace kalmo::fuzz
