// A keychain with the committed test keys and a deterministic global
// generator, for tests that run messages through the window-free commands,
// and a reader and a writer for the streaming road.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "support/TestPaths.h"

namespace kalmo::test {

// Loads "<address>#.privrsa" / "#.pubrsa" files from the committed key dir.
inline void LoadKeys(Keychain& chain, std::initializer_list<std::string> files) {
    static const std::map<std::string, std::string> passphrases = {{"alice@example.com", "alice secret"},
                                                                   {"bob@example.org", "bob secret"}};
    chain.SetPassphrasePrompt([](const std::string& keyText) -> std::optional<std::string> {
        for (const auto& [address, pass] : passphrases) {
            if (keyText.find(address) != std::string::npos) return pass;
        }
        return std::string();  // unencrypted keys are asked for too
    });
    for (const std::string& f : files) {
        ASSERT_TRUE(chain.LoadKeyFile(f, KeyDir() + f)) << f;
    }
}

// n bytes of the words in an order drawn from seed, each word followed by a
// blank.
template <std::size_t N>
std::string Words(std::size_t n, std::uint32_t seed, const char* (&words)[N]) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % std::size(words)];
        s += ' ';
    }
    s.resize(n);
    return s;
}

inline void SeedForTest(CIsaac& generator, std::uint8_t salt = 7) {
    std::uint8_t seed[32];
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(i * 37 + salt);
    ASSERT_TRUE(generator.InitSession(seed, 32));
}

// Hands out text in reads that end at the given cut positions, and after the
// last cut in reads of at most `piece` bytes. Reads at or past failAt fail.
class CutReader {
public:
    CutReader(std::string_view text, std::size_t piece, std::vector<std::size_t> cuts = {},
              std::size_t failAt = std::string::npos)
        : text(text), piece(piece), cuts(std::move(cuts)), failAt(failAt) {
        std::sort(this->cuts.begin(), this->cuts.end());
    }
    bool operator()(char* buf, std::size_t size, std::size_t& got) {
        ++calls;
        if (at >= failAt) return false;
        std::size_t end = std::min(text.size(), at + std::min(size, piece));
        for (std::size_t c : cuts) {
            if (c > at && c < end) end = c;
        }
        got = end - at;
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end), buf);
        at = end;
        return true;
    }
    std::size_t at = 0;
    int calls = 0;

private:
    std::string_view text;
    std::size_t piece;
    std::vector<std::size_t> cuts;
    std::size_t failAt;
};

inline StreamReader Reads(CutReader& r) {
    return [&r](char* buf, std::size_t size, std::size_t& got) { return r(buf, size, got); };
}
inline StreamWriter Into(std::string& out, std::size_t failAfter = std::string::npos) {
    return [&out, failAfter](std::string_view bytes) {
        if (out.size() + bytes.size() > failAfter) return false;
        out.append(bytes);
        return true;
    };
}

}  // namespace kalmo::test
