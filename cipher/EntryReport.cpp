/*
 * Keeps the preamble report in two forms: info, rebuilt each call, and whole, kept over the
 * message, along with a recipient list. Lead holds an entry's line aside; Taken or Vendor passes
 * it to Commit, which lists the first kMaxListed lines and counts the rest. Say and Found write to
 * whole only when the last committed entry was listed.
 */
#include "cipher/EntryReport.h"

#include "cipher/CipherTexts.h"
#include "platform/AsciiText.h"

namespace kalmo {

void EntryReport::Reset() {
    whole.clear();
    lead.clear();
    leadName.clear();
    recipients.clear();
    listed = 0;
    unlisted = 0;
    sayListed = false;
}

// info restarts with the head on each call, but whole gets it only once per message.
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
    // Only listed entries are recorded, so the list stops at kMaxListed; NoKey stands until Found
    // replaces it.
    if (sayListed) recipients.push_back({std::move(leadName), RecipientFound::NoKey});
    lead.clear();
    leadName.clear();
}

void EntryReport::Found(std::string& info, RecipientFound found) {
    switch (found) {
        case RecipientFound::NoKey: Say(info, kCipherInfoNoKey); break;
        case RecipientFound::KeyHere: Say(info, kCipherInfoSessionKeyOk); break;
        case RecipientFound::NotTried: Say(info, kCipherInfoIgnored); break;
        case RecipientFound::Locked: break;
    }
    if (sayListed && !recipients.empty()) recipients.back().found = found;
}

void EntryReport::Say(std::string& info, std::string_view text) {
    info += text;
    if (sayListed) whole += text;
}

void EntryReport::Vendor(std::string& info) {
    info = kCipherInfoVendorOption;
    lead.clear();
    leadName.clear();
    // The vendor line counts toward kMaxListed like an entry; clearing sayListed keeps later words
    // off it.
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

std::vector<MessageRecipient> EntryReport::Recipients() const {
    std::vector<MessageRecipient> all = recipients;
    if (!lead.empty() && listed < kMaxListed) all.push_back({leadName, RecipientFound::NoKey});
    return all;
}

std::string EntryReport::Whole() const {
    std::string report = whole.empty() ? std::string(kCipherInfoEncryptedTo) : whole;
    std::size_t more = unlisted;
    // A lead never taken still shows. With 1000 listed, 5 unlisted and a lead, the report ends
    // "... and 6 more entries".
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
