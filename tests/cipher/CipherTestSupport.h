// Fixtures for the cipher engine tests: keychains loaded from the committed
// key files with scripted passphrases, a reproducible shared generator, and
// helpers that run a whole message through an engine.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/CipherTexts.h"
#include "cipher/KalmoCipher.h"
#include "cipher/RecipientList.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "support/TestPaths.h"

namespace kalmo::test {

// The passphrase a fixture key file was made with; "" for unencrypted keys
// (the keychain asks for every private key, encrypted or not).
inline std::string FixturePassphrase(const std::string& keyText) {
    if (keyText.find("alice@example.com") != std::string::npos) return "alice secret";
    if (keyText.find("bob@example.org") != std::string::npos) return "bob secret";
    return "";
}

// A keychain holding the named fixture files ("carol@example.net#.privrsa",
// ...), in the order given. Fails the test when a file does not load.
inline std::unique_ptr<Keychain> LoadFixtureKeys(const std::vector<std::string>& fileNames) {
    auto chain = std::make_unique<Keychain>();
    chain->SetPassphrasePrompt(
        [](const std::string& keyText) -> std::optional<std::string> { return FixturePassphrase(keyText); });
    for (const std::string& name : fileNames) EXPECT_TRUE(chain->LoadKeyFile(name, KeyDir() + name)) << name;
    return chain;
}

// A shared generator whose words are fixed by seedByte.
inline std::unique_ptr<CIsaac> SeededGenerator(std::uint8_t seedByte = 7) {
    auto gen = std::make_unique<CIsaac>();
    std::uint8_t seed[8];
    for (int i = 0; i < 8; ++i) seed[i] = static_cast<std::uint8_t>(seedByte + 31 * i);
    EXPECT_TRUE(gen->InitSession(seed, 8));
    return gen;
}

inline RecipientList Recipients(const std::vector<std::string>& addresses) {
    RecipientList list;
    for (const std::string& a : addresses) list.Add(a);
    return list;
}

// Encrypts text in pieces of at most piece bytes, the last flagged final,
// and returns the whole binary message. Fails the test on any failed call.
inline std::string EncryptMessage(KalmoCipher& cipher, const RecipientList& recipients, std::string_view text,
                                  std::size_t piece = KalmoCipher::kMaxPiece, std::string* info = nullptr) {
    std::string localInfo;
    EXPECT_EQ(cipher.StartEncrypt(recipients, info ? *info : localInfo), CipherStatus::Started);
    std::string message, out;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(piece, text.size() - at);
        const bool final = at + n == text.size();
        const CipherStatus status = cipher.Encrypt(text.substr(at, n), out, final);
        EXPECT_TRUE(IsEncrypted(status)) << static_cast<int>(status);
        message += out;
        at += n;
        if (final) break;
    } while (true);
    return message;
}

// What one DecryptInto call gave: the text it handed on, its status and info.
struct DecryptCall {
    std::string text;
    CipherStatus status = CipherStatus::Ok;
    std::string info;
};

// One DecryptInto call with the text gathered.
inline DecryptCall DecryptRun(KalmoCipher& cipher, std::string_view bytes, bool final) {
    DecryptCall call;
    const TextSink gather = [&call](std::string_view text) {
        call.text.append(text);
        return true;
    };
    call.status = cipher.DecryptInto(bytes, final, gather, call.info);
    return call;
}

// Feeds the message to DecryptInto in runs cut at the given offsets
// (ascending, inside the message), the last run flagged final.
inline std::vector<DecryptCall> DecryptInRuns(KalmoCipher& cipher, std::string_view message,
                                              const std::vector<std::size_t>& cuts) {
    EXPECT_EQ(cipher.StartDecrypt(), CipherStatus::Ok);
    std::vector<DecryptCall> calls;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : message.size();
        calls.push_back(DecryptRun(cipher, message.substr(from, to - from), i == cuts.size()));
        from = to;
    }
    return calls;
}

inline std::string JoinedText(const std::vector<DecryptCall>& calls) {
    std::string text;
    for (const DecryptCall& c : calls) text += c.text;
    return text;
}

// Decrypts a whole message with the keys of the keychain, fed in runs of
// run bytes (0: one run), and returns the text. Fails the test unless the
// last call ends Ok.
inline std::string DecryptedWith(Keychain* keys, std::string_view message, std::size_t run = 0) {
    KalmoCipher reader;
    reader.SetKeychain(keys);
    std::vector<std::size_t> cuts;
    for (std::size_t at = run; run != 0 && at < message.size(); at += run) cuts.push_back(at);
    const auto calls = DecryptInRuns(reader, message, cuts);
    EXPECT_EQ(calls.back().status, CipherStatus::Ok);
    return JoinedText(calls);
}

// The info text with every well-formed timing line taken out: "\r\nDecrypted
// in N.NN seconds" and "\r\nEncrypted to <address> in N.NN seconds". They
// appear only when an RSA step took a tick or more, so tests compare the rest.
inline std::string WithoutTimings(std::string info) {
    auto numberAt = [&info](std::size_t at) -> std::size_t {  // end of "N.NN seconds", or npos
        std::size_t i = at;
        while (i < info.size() && std::isdigit(static_cast<unsigned char>(info[i]))) ++i;
        if (i == at || info.compare(i, 1, ".") != 0 || i + 3 > info.size() ||
            !std::isdigit(static_cast<unsigned char>(info[i + 1])) ||
            !std::isdigit(static_cast<unsigned char>(info[i + 2])) || info.compare(i + 3, 8, " seconds") != 0)
            return std::string::npos;
        return i + 11;
    };
    for (const std::string lead : {"\r\nDecrypted in ", "\r\nEncrypted to "}) {
        std::size_t from = 0, at;
        while ((at = info.find(lead, from)) != std::string::npos) {
            std::size_t number = at + lead.size();
            if (lead[2] == 'E') {
                const std::size_t in = info.find(" in ", number);
                number = in == std::string::npos ? info.size() : in + 4;
            }
            const std::size_t end = numberAt(number);
            if (end == std::string::npos) {
                from = at + 1;
                continue;
            }
            info.erase(at, end - at);
            from = at;
        }
    }
    return info;
}

// One preamble entry as written: "[" length ":" name "]" payload.
struct Entry {
    std::string name;
    std::string payload;
    std::string Bytes() const { return "[" + std::to_string(payload.size()) + ":" + name + "]" + payload; }
};

// A message taken apart into its preamble entries and its body (after the
// terminator). Only for well-formed messages of this engine.
struct ParsedMessage {
    std::vector<Entry> entries;
    std::string body;

    std::string Bytes() const {
        std::string b;
        for (const Entry& e : entries) b += e.Bytes();
        return b + "\n" + body;
    }
};

inline ParsedMessage ParseMessage(const std::string& message) {
    ParsedMessage parsed;
    std::size_t at = 0;
    while (at < message.size() && message[at] == '[') {
        const std::size_t close = message.find(']', at);
        const std::size_t colon = message.find(':', at);
        const std::size_t length = std::stoul(message.substr(at + 1, colon - at - 1));
        parsed.entries.push_back({message.substr(colon + 1, close - colon - 1), message.substr(close + 1, length)});
        at = close + 1 + length;
    }
    EXPECT_LT(at, message.size());
    EXPECT_EQ(message[at], '\n');
    parsed.body = message.substr(at + 1);
    return parsed;
}

}  // namespace kalmo::test
