// What the preamble's entries came to, told to the user when no key of ours
// opens a message: "This message was encrypted to: " and a line per entry
// (its name, " ...", and "no key", "session key ok", "ignored"; or the vendor
// option's line).
//
// Two forms are kept side by side. A Decrypt call's info describes the
// entries met in that call only, as the engine has always told it (a vendor
// option replaces it). The whole report runs over every call of the
// message, so it is the same however the bytes were cut; a vendor option
// takes a line of its own there and hides no entry before it. Past
// kMaxListed entries the rest are only counted, in one closing line, so a
// preamble of a million tiny entries cannot make a report of many MiB.
//
// One owner, one thread; nothing fails but an allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalmo {

class EntryReport {
public:
    static constexpr std::size_t kMaxListed = 1000;

    // Forgets the message.
    void Reset();
    // A call starts reading entries: info is the report's head.
    void Begin(std::string& info);
    // The header of an entry is read: its line starts in info; in the whole
    // report once the entry is taken (or the message ends before it is).
    void Lead(std::string& info, std::string_view name);
    // The recipient entry whose header was read last is taken whole.
    void Taken();
    // Words on the line of the entry taken last.
    void Say(std::string& info, std::string_view text);
    // The entry whose header was read last is taken: a vendor option.
    void Vendor(std::string& info);

    // The report of every entry of the message so far.
    std::string Whole() const;
    // The names of the recipient entries taken, each once (letter case
    // aside), in order; no more than kMaxListed.
    const std::vector<std::string>& Names() const { return names; }
    // How many entries it tells of (listed or counted), the one read last
    // included.
    std::size_t Entries() const { return listed + unlisted + (lead.empty() ? 0 : 1); }

private:
    void Commit(std::string_view line);

    std::string whole;  // the head and the lines of the listed entries taken
    std::string lead;   // the line of the entry read but not taken yet
    std::string leadName;  // and its name
    std::vector<std::string> names;
    std::size_t listed = 0;
    std::size_t unlisted = 0;
    bool sayListed = false;  // the entry taken last has a line in whole
};

}  // namespace kalmo
