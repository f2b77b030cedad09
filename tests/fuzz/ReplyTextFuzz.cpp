// A message's subject and text from outside, as Reply turns them into the
// answer's: the subject marked once, the text quoted line by line.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "road/Reply.h"

namespace kalmo::fuzz {

namespace {

// The text back from its quoted form: each line's "> " (or a lone ">")
// taken off.
std::string Unquoted(std::string_view quoted, bool& wellFormed) {
    std::string text;
    wellFormed = true;
    while (!quoted.empty()) {
        const std::size_t end = quoted.find('\n');
        std::string_view line = quoted.substr(0, end);
        if (line.starts_with("> ")) {
            line.remove_prefix(2);
        } else if (line == ">") {
            line = {};
        } else {
            wellFormed = false;
        }
        text.append(line);
        if (end == std::string_view::npos) break;
        text.push_back('\n');
        quoted.remove_prefix(end + 1);
    }
    return text;
}

}  // namespace

void ReplyText(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view subject = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const std::string reply = ReplySubject(subject);
    FuzzCheck(reply.starts_with("Re: "), "the answer's subject starts with its mark");
    FuzzCheck(ReplySubject(reply) == reply, "answering an answer marks it no further");
    FuzzCheck(reply.size() <= subject.size() + 4, "the subject only loses marks and blanks");
    FuzzCheck(subject.ends_with(std::string_view(reply).substr(4)), "the subject's rest is kept as it was");

    const std::string quoted = QuotedText(text);
    bool wellFormed = false;
    FuzzCheck(Unquoted(quoted, wellFormed) == text && wellFormed, "every line is quoted and nothing else changes");
    FuzzCheck(text.empty() == quoted.empty(), "only an empty text quotes to nothing");
}

}  // namespace kalmo::fuzz
