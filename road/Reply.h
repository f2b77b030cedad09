// Answering a message that was read: the answer's subject, whom it goes
// to, and the old text quoted. The same rules for every front end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalmo {

class Keychain;

// "Re: " and the subject without the answer marks it already carries
// ("Re:", "RE:", "re :" and repeats of them, blanks around them dropped),
// so an answer to an answer is never "Re: Re:".
std::string ReplySubject(std::string_view subject);

// Whom an answer goes to: the message's recipients (as its entries name
// them) that a public key here serves, without the user's own keys, each
// once by the key that serves it. A message that proves its sender will add
// the sender here, first: signer is that proven address (empty: none).
std::vector<std::string> ReplyRecipients(const Keychain& keychain, const std::vector<std::string>& messageRecipients,
                                         std::string_view signer = {});

// The text with "> " before each of its lines (">" alone before an empty
// one), as mail programs quote; an empty text stays empty.
std::string QuotedText(std::string_view text);

}  // namespace kalmo
