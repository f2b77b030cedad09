/*
 * Gathers recipient addresses for encryption. ReadCapped loads a whole file through InputFile.
 * ReadRecipientFile splits the text at LF and passes each line that is not skipped to
 * AddRecipient, which keeps the first item the engine's RecipientList makes of it. AddOwnRecipient
 * adds the user's own address unless one is already listed.
 */
#include "cli/Recipients.h"

#include <cerrno>
#include <cstring>

#include "cipher/RecipientChoice.h"
#include "cipher/RecipientList.h"
#include "cli/CliTexts.h"
#include "cli/InputFile.h"

namespace kalmo::cli {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

// CR counts as a blank, so a line that holds only the CR of a CR LF end is skipped.
bool Skipped(std::string_view line) {
    const std::size_t first = line.find_first_not_of(kBlanks);
    return first == std::string_view::npos || line[first] == '#';
}

// The whole file, up to the cap; false with the reason.
bool ReadCapped(const std::string& path, const std::string& name, std::string& text, std::string& reason) {
    InputFile file;
    bool ok = file.Open(path);
    // got starts at 1 only so the loop is entered. The loop stops on a read failure, at end of
    // file (got 0), or once the text is past the cap. A file of exactly the cap passes, because
    // the last read returns 0.
    for (std::size_t got = 1; ok && got > 0 && text.size() <= kMaxRecipientFileBytes;) {
        const std::size_t at = text.size();
        text.resize(at + 64 * 1024);
        ok = file.Read(text.data() + at, text.size() - at, got);
        // The text shrinks back to the bytes actually read, so no zeroed tail of the 64 KiB chunk
        // stays.
        text.resize(at + got);
    }
    if (!ok) {
        reason = kCannotRead + name + ": " + std::strerror(file.Error());
        return false;
    }
    if (text.size() > kMaxRecipientFileBytes) {
        reason = name + kRecipientFileTooLarge;
        return false;
    }
    return true;
}

}  // namespace

bool AddRecipient(std::string_view text, std::vector<std::string>& addresses) {
    RecipientList list;
    list.Add(std::string(text));
    if (list.Size() == 0) return false;
    addresses.push_back(list.Items().front());
    return true;
}

bool ReadRecipientFile(const std::string& path, std::vector<std::string>& addresses, std::string& reason) {
    const std::string name = path == kStandardStream ? std::string(kStandardInputName) : path;
    std::string text;
    if (!ReadCapped(path, name, text, reason)) return false;
    std::string_view rest = text;
    // Skipped lines are counted too, so the line number in a reason matches the file as it stands.
    for (std::size_t number = 1; !rest.empty(); ++number) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        // A last line without a LF takes the rest. A final LF empties rest, so it adds no empty
        // line.
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (Skipped(line)) continue;
        if (!AddRecipient(line, addresses)) {
            reason = name + kRecipientFileLine + std::to_string(number) + kRecipientFileNoAddress;
            return false;
        }
    }
    return true;
}

bool AddOwnRecipient(const Keychain& keychain, std::vector<std::string>& addresses, std::string& reason) {
    const std::vector<std::string> own = OwnAddresses(keychain);
    for (const std::string& address : addresses)
        if (IsOwnAddress(own, address)) return true;
    const SelfChoice self = ChooseSelf(own, {});
    // An empty address from ChooseSelf means there is no own key. When the choice is ambiguous,
    // the reason lists every own address, joined by ", ".
    if (self.address.empty()) {
        reason = kNoOwnKey;
        return false;
    }
    if (self.ambiguous) {
        reason = kSeveralOwnKeys;
        for (std::size_t i = 0; i < own.size(); ++i) reason += (i == 0 ? "" : ", ") + own[i];
        return false;
    }
    addresses.push_back(self.address);
    return true;
}

}  // namespace kalmo::cli
