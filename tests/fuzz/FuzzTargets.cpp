/*
 * Maps each target name to its entry function in one fixed table, which FuzzTargets hands out
 * whole and FindFuzzTarget searches by name.
 */
#include "FuzzTargets.h"

#include <array>

namespace kalmo::fuzz {

namespace {
// This order is the order FuzzTargets reports; names should differ, since FindFuzzTarget returns
// the first match.
constexpr std::array kTargets{
    FuzzTarget{"decrypt_road", DecryptRoad},
    FuzzTarget{"line_cleaner", LineCleaning},
    FuzzTarget{"armour_markers", ArmourMarkers},
    FuzzTarget{"decrypt_bytes", DecryptBytes},
    FuzzTarget{"base64_decode", Base64Decode},
    FuzzTarget{"key_file", KeyFile},
    FuzzTarget{"seed_file", SeedFileRead},
    FuzzTarget{"recipient_list", RecipientAdd},
    FuzzTarget{"mime_tokens", MimeTokens},
    FuzzTarget{"decrypt_stream", DecryptStream},
    FuzzTarget{"key_import", PastedKey},
    FuzzTarget{"instance_message", InstanceMessageRead},
    FuzzTarget{"command_line", CommandLineParse},
    FuzzTarget{"confirm_answer", ConfirmAnswer},
    FuzzTarget{"verified_keys", VerifiedKeysRead},
    FuzzTarget{"qr_image", QrImage},
    FuzzTarget{"signature_line", SignatureLineRead},
    FuzzTarget{"reply_text", ReplyText},
    FuzzTarget{"block_parts", BlockParts},
};
}  // namespace

std::span<const FuzzTarget> FuzzTargets() { return kTargets; }

FuzzEntry FindFuzzTarget(std::string_view name) {
    for (const FuzzTarget& t : kTargets) {
        if (t.name == name) return t.run;
    }
    // An unknown name gives null, on which FuzzerMain aborts.
    return nullptr;
}

}  // namespace kalmo::fuzz
