// Deterministic English-like prose for measuring compressors: sentences of
// common words with capitals, commas, full stops and paragraph breaks, so
// that it compresses about as well as a real letter does (an endless repeat
// would flatter every compressor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalmo::bench {

// Appends sentences until the text reaches bytes, then cuts it to exactly that length, so it
// usually ends mid-word with no closing full stop. Nothing but the stopping point depends on
// bytes, so for one seed a shorter text is a prefix of a longer one. A bytes of 0 gives an empty
// string.
inline std::string ProseText(std::size_t bytes, std::uint64_t seed = 0x6b616c6d6fULL) {
    static const char* const words[] = {
        "the",        "of",        "and",        "to",         "in",        "a",        "is",       "that",
        "for",        "it",        "as",         "was",        "with",      "be",       "by",       "on",
        "not",        "he",        "this",       "are",        "or",        "his",      "from",     "at",
        "which",      "but",       "have",       "an",         "had",       "they",     "you",      "were",
        "their",      "one",       "all",        "we",         "can",       "her",      "has",      "there",
        "been",       "if",        "more",       "when",       "will",      "would",    "who",      "so",
        "no",         "letter",    "message",    "morning",    "evening",   "garden",   "river",    "village",
        "winter",     "summer",    "question",   "answer",     "journey",   "station",  "kitchen",  "window",
        "meeting",    "account",   "invoice",    "weather",    "mountain",  "harbour",  "library",  "teacher",
        "children",   "neighbour", "remember",   "understand", "arrive",    "believe",  "consider", "describe",
        "happen",     "return",    "quickly",    "quietly",    "certainly", "perhaps",  "tomorrow", "yesterday",
        "afterwards", "beautiful", "difficult",  "important",  "necessary", "possible", "private",  "ordinary",
        "between",    "through",   "against",    "without",    "although",  "because",  "before",   "during",
        "several",    "another",   "everything", "something",  "nothing",   "somebody", "everyone", "house",
        "water",      "light",     "money",      "paper",      "table",     "friend",   "family",   "company",
        "number",     "people",    "country",    "problem",    "program",   "system",   "service",  "market",
        "wrote",      "said",      "thought",    "found",      "brought",   "carried",  "opened",   "closed",
        "walked",     "Tuesday",   "September",  "London",     "Amsterdam", "Lisbon",   "Margaret", "Thomas",
        "Eleanor",
    };
    // The element count comes from the array's size, so words can be added or removed without
    // changing the draws that index it.
    constexpr std::size_t kWords = sizeof words / sizeof words[0];
    std::uint64_t state = seed != 0 ? seed : 1;  // xorshift never leaves 0
    // Xorshift step with shifts 13, 7 and 17. The draw is the new state modulo n, so it lies in 0
    // to n-1.
    auto next = [&state](std::uint64_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % n;
    };

    std::string text;
    // One pass of the loop adds at most 17 bytes (", " + a ten-letter word + " " + four digits),
    // so the 64 spare bytes keep the last overshoot from reallocating before the cut.
    text.reserve(bytes + 64);
    std::size_t wordsLeft = 0;
    // Paragraphs have 3 to 7 sentences. This draw comes before the first word's.
    std::size_t sentencesLeft = 3 + next(5);
    while (text.size() < bytes) {
        // A sentence starts here and has 5 to 20 words, this one included. The first sentence has
        // no full stop before it. Each later one closes the previous sentence with '.' and then a
        // space, or a blank line when the paragraph ends.
        if (wordsLeft == 0) {
            wordsLeft = 5 + next(16);
            if (!text.empty()) {
                text += '.';
                if (--sentencesLeft == 0) {
                    text += "\r\n\r\n";
                    sentencesLeft = 3 + next(5);
                } else {
                    text += ' ';
                }
            }
            std::string word = words[next(kWords)];
            // The word is copied because the array holds string literals. An ASCII lower-case
            // first letter becomes a capital, and words already capitalised, such as London, stay
            // as they are.
            word[0] = static_cast<char>(word[0] >= 'a' && word[0] <= 'z' ? word[0] - 'a' + 'A' : word[0]);
            text += word;
        } else {
            // About one word in 11 gets a comma before it, and about one in 97 gets a number from
            // 0 to 1999 after it.
            text += next(11) == 0 ? ", " : " ";
            text += words[next(kWords)];
            if (next(97) == 0) {
                text += ' ';
                text += std::to_string(next(2000));
            }
        }
        --wordsLeft;
    }
    text.resize(bytes);
    return text;
}

}  // namespace kalmo::bench
