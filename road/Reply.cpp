/*
 * Builds an answer from a message that was read: a subject whose leading reply marks fold into one
 * "Re: ", recipients cut to distinct served keys that are not the user's own, and the text quoted
 * line by line.
 */
#include "road/Reply.h"

#include "cipher/RecipientChoice.h"
#include "cipher/RecipientKeys.h"
#include "keys/Keychain.h"

namespace kalmo {

namespace {

constexpr std::string_view kReplyMark = "Re: ";

std::string_view WithoutBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The subject past one leading "re:" (any case, blanks before the colon);
// unchanged when it has none.
std::string_view PastMark(std::string_view subject) {
    // "Re" alone, or a word such as "Reply", is left whole: after "re", only blanks may come
    // before the colon.
    if (subject.size() < 3 || (subject[0] != 'r' && subject[0] != 'R') || (subject[1] != 'e' && subject[1] != 'E'))
        return subject;
    const std::string_view rest = WithoutBlanks(subject.substr(2));
    if (rest.empty() || rest.front() != ':') return subject;
    return rest.substr(1);
}

}  // namespace

std::string ReplySubject(std::string_view subject) {
    std::string_view rest = WithoutBlanks(subject);
    // Repeats until a pass removes nothing: "RE: re :Hello" loses "RE:", then "re :", leaving
    // "Hello" and the answer "Re: Hello".
    for (std::string_view past = PastMark(rest); past.size() != rest.size(); past = PastMark(rest))
        rest = WithoutBlanks(past);
    std::string reply(kReplyMark);
    reply.append(rest);
    return reply;
}

std::vector<std::string> ReplyRecipients(const Keychain& keychain, const std::vector<std::string>& messageRecipients,
                                         std::string_view signer) {
    const std::vector<std::string> own = OwnAddresses(keychain);
    std::vector<std::string> chosen;
    std::vector<const KeyRecord*> serving;
    const auto add = [&](const std::string& address) {
        const KeyRecord* key = ServingKey(keychain, address);
        if (key == nullptr || IsOwnAddress(own, key->address)) return;
        // Keys are told apart by pointer: a second address served by a key already taken is
        // dropped, so the first address to reach a key keeps it.
        for (const KeyRecord* taken : serving)
            if (taken == key) return;
        serving.push_back(key);
        chosen.push_back(address);
    };
    // The signer goes first, so it leads the list and claims its key before any recipient served
    // by the same key.
    if (!signer.empty()) add(std::string(signer));
    for (const std::string& address : messageRecipients) add(address);
    return chosen;
}

std::string QuotedText(std::string_view text) {
    std::string quoted;
    if (text.empty()) return quoted;
    quoted.reserve(text.size() + text.size() / 8 + 2);
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An empty line gets ">" with no trailing blank; a final LF opens no new line, so
        // "a\n\nb\n" gives "> a\n>\n> b\n".
        if (lineStart) quoted.append(c == '\n' ? ">" : "> ");
        quoted.push_back(c);
        lineStart = c == '\n';
    }
    return quoted;
}

}  // namespace kalmo
