#include "cipher/EntryReport.h"

#include "cipher/CipherTexts.h"
#include "platform/AsciiText.h"

namespace kalmo {

void EntryReport::Reset() {
    whole.clear();
    lead.clear();
    leadName.clear();
    names.clear();
    listed = 0;
    unlisted = 0;
    sayListed = false;
}

void EntryReport::Begin(std::string& info) {
    info = kCipherInfoEncryptedTo;
    if (whole.empty()) whole = kCipherInfoEncryptedTo;
    lead.clear();
}

void EntryReport::Lead(std::string& info, std::string_view name) {
    lead = kCipherInfoEntryLead;
    lead.append(name).append(kCipherInfoEntryTail);
    leadName = name;
    info += lead;
}

void EntryReport::Taken() {
    Commit(lead);
    lead.clear();
    bool known = names.size() >= kMaxListed;
    for (const std::string& name : names) known = known || EqualsAsciiNoCase(name, leadName);
    if (!known) names.push_back(leadName);
}

void EntryReport::Say(std::string& info, std::string_view text) {
    info += text;
    if (sayListed) whole += text;
}

void EntryReport::Vendor(std::string& info) {
    info = kCipherInfoVendorOption;
    lead.clear();
    Commit(std::string(kCipherInfoEntryLead) + kCipherInfoVendorOption);
    sayListed = false;
}

void EntryReport::Commit(std::string_view line) {
    sayListed = listed < kMaxListed;
    if (!sayListed) {
        ++unlisted;
        return;
    }
    ++listed;
    whole += line;
}

std::string EntryReport::Whole() const {
    std::string report = whole.empty() ? std::string(kCipherInfoEncryptedTo) : whole;
    std::size_t more = unlisted;
    if (!lead.empty()) {
        if (listed < kMaxListed) {
            report += lead;
        } else {
            ++more;
        }
    }
    if (more > 0) report += FormatCipherInfo(kCipherInfoUnlistedFormat, std::to_string(more), 0);
    return report;
}

}  // namespace kalmo
