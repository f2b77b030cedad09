// A keychain with the committed test keys and a deterministic global
// generator, for tests that run messages through the window-free commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "keys/Keychain.h"
#include "random/CIsaac.h"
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

}  // namespace kalmo::test
