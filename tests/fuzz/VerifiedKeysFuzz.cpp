// The list of verified keys from the state directory, which anyone who can
// write there may fill: every mark read names a key address and a whole
// fingerprint, and the marks written back read as the same marks.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "keys/KeyAddress.h"
#include "keys/VerifiedKeys.h"

namespace kalmo::fuzz {

void VerifiedKeysRead(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t skipped = 0;
    const VerifiedKeys verified = ParseVerifiedKeys(bytes, &skipped);
    for (const auto& [address, fingerprint] : verified.marks) {
        FuzzCheck(IsKeyAddress(address), "a mark names a key address");
        FuzzCheck(CanonicalFingerprint(fingerprint) == fingerprint, "a mark holds a whole fingerprint");
        FuzzCheck(IsVerified(verified, address, GroupedFingerprint(fingerprint)), "a mark read is a mark");
    }
    std::size_t again = 1;
    const VerifiedKeys reread = ParseVerifiedKeys(VerifiedKeysText(verified), &again);
    FuzzCheck(reread.marks == verified.marks, "the marks written read back as they were");
    FuzzCheck(again == 0, "nothing written is skipped");
}

}  // namespace kalmo::fuzz
