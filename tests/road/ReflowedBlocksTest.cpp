// Blocks as programs that reflow mail, HTML mail and Markdown hand them back
// (tests/data/reflow, made once by scripts/reflow-blocks with fmt, par,
// Emacs, python-markdown read back by w3m, and pandoc): each decrypts to its letter
// exactly, on both roads, however the input is cut. And no damage done to
// such a block makes it decrypt to a text other than the letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/ArmouredBlock.h"
#include "road/Commands.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using test::CutReader;
using test::Into;
using test::Reads;

std::string ReflowDir() { return test::DataDir() + "/reflow/"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "<program>-<layout>-<n>.txt": what the program made of letter n's block.
std::vector<std::string> ReflowedFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ReflowDir())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".txt")) names.push_back(name.substr(0, name.size() - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LetterOf(const std::string& name) {
    return ReadFile(ReflowDir() + "letter-" + name.substr(name.rfind('-') + 1) + ".text");
}

class Reflowed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        chain = new Keychain;
        global = new CIsaac;
        test::LoadKeys(*chain, {"carol@example.net#.privrsa", "carol@example.net#.pubrsa"});
        test::SeedForTest(*global);
    }
    static void TearDownTestSuite() {
        delete global;
        delete chain;
    }

    // Decrypts on the streaming road in reads of `piece` bytes: the text
    // written, and whether the run said it was the whole message.
    static bool Decrypt(const std::string& pasted, std::size_t piece, std::string& text) {
        CutReader reader(pasted, piece);
        text.clear();
        const DecryptOutcome outcome = DecryptStream(*chain, *global, Reads(reader), Into(text));
        return outcome.ok;
    }

    static Keychain* chain;
    static CIsaac* global;
};
Keychain* Reflowed::chain = nullptr;
CIsaac* Reflowed::global = nullptr;

TEST_F(Reflowed, EveryProgramsOutputDecryptsToTheLetter) {
    const std::vector<std::string> names = ReflowedFiles();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const std::string pasted = ReadFile(ReflowDir() + name + ".txt");
        const std::string letter = LetterOf(name);
        ASSERT_FALSE(letter.empty()) << name;
        const TextDecryptOutcome whole = DecryptText(*chain, *global, pasted);
        EXPECT_TRUE(whole.ok) << name << ": " << whole.userMessage << " " << whole.detailText;
        EXPECT_EQ(whole.subject, "Reflow") << name;
        EXPECT_TRUE(whole.body == letter) << name;
        for (std::size_t piece : {std::size_t{1}, std::size_t{61}, kStreamPieceSize}) {
            std::string text;
            EXPECT_TRUE(Decrypt(pasted, piece, text)) << name << " by " << piece;
            EXPECT_TRUE(text == letter) << name << " by " << piece;
        }
    }
}

// A marker whose words stand as far apart as a reader takes them is found
// wherever the reads cut the text, also when the cut falls inside it.
TEST_F(Reflowed, WidestMarkerGapsAreFoundHoweverTheTextIsCut) {
    const std::string name = "fmt72-joined-1";
    std::string pasted = ReadFile(ReflowDir() + name + ".txt");
    const std::string letter = LetterOf(name);
    const std::size_t begin = pasted.find("Begin Kalmo");
    ASSERT_NE(begin, std::string::npos);
    pasted.replace(begin + 5, 1, std::string(kArmourGapMax - 1, ' ') + "\n");
    const std::size_t end = pasted.find("End Kalmo Mail");
    ASSERT_NE(end, std::string::npos);
    pasted.replace(end + 9, 1, "\n>" + std::string(kArmourGapMax - 2, ' '));
    for (std::size_t piece = 1; piece <= 2 * kBeginMarkerTail; ++piece) {
        std::string text;
        EXPECT_TRUE(Decrypt(pasted, piece, text)) << "by " << piece;
        EXPECT_TRUE(text == letter) << "by " << piece;
    }
    // One blank more, and the words are too far apart to be a marker.
    pasted.insert(begin + 5, " ");
    std::string text;
    EXPECT_FALSE(Decrypt(pasted, kStreamPieceSize, text));
}

// The format's own reading rule, which every reader of it follows: the body
// runs from the first LF after "--Begin Kalmo " to the first
// "--End Kalmo Mail--", and only CR and LF are dropped from it.
std::string BodyByTheFormatsRule(const std::string& block) {
    const std::size_t begin = block.find("--Begin Kalmo ");
    const std::size_t lf = block.find('\n', begin);
    const std::size_t end = block.find("--End Kalmo Mail--", lf);
    if (begin == std::string::npos || lf == std::string::npos || end == std::string::npos) return {};
    std::string body = block.substr(lf, end - lf);
    std::erase_if(body, [](char c) { return c == '\r' || c == '\n'; });
    return body;
}

// The empty lines the writer sets beside the markers are line ends in the
// body, which that rule drops: it finds the whole Base64 text, nothing else,
// for a last line of every fill.
TEST_F(Reflowed, WrittenBlocksKeepTheFormatsReadingRule) {
    for (std::size_t size : {1, 50, 55, 56, 57, 200, 3000}) {
        const std::string letter(size, 'x');
        const TextEncryptOutcome enc =
            EncryptText(*chain, *global, TextRequest{{"carol@example.net"}, "Reflow", letter, {}});
        ASSERT_TRUE(enc.ok) << size;
        EXPECT_NE(enc.armour.find("--Begin Kalmo 1.1--\r\n\r\n"), std::string::npos) << size;
        EXPECT_NE(enc.armour.find("\r\n\r\n--End Kalmo Mail--"), std::string::npos) << size;
        EXPECT_EQ(enc.armour.find("\r\n\r\n\r\n"), std::string::npos) << size;
        const std::string body = BodyByTheFormatsRule(enc.armour);
        ASSERT_EQ(body.size() % 4, 0u) << size;
        ASSERT_EQ(body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos)
            << size;
        std::string text;
        EXPECT_TRUE(Decrypt("--Begin Kalmo 1.1--\n" + body + "\n--End Kalmo Mail--", 4096, text)) << size;
        EXPECT_TRUE(text == letter) << size;
    }
}

// The lines of a text, each without its LF.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
        lines.push_back(text.substr(at, lf - at));
    }
    lines.push_back(text.substr(at));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

bool IsBase64Line(const std::string& line) {
    return line.size() >= 8 &&
           line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= ") ==
               std::string::npos;
}

// Whatever is done to a reflowed block, a run that says it gave the whole
// message gave the letter: the body's check catches changed Base64, and a
// block with a line of it missing fails.
TEST_F(Reflowed, DamageNeverGivesAnotherText) {
    for (const std::string name : {"par60-joined-4", "smarty-separate-5", "pandoc-html-joined-7"}) {
        const std::string pasted = ReadFile(ReflowDir() + name + ".txt");
        const std::string letter = LetterOf(name);
        const std::vector<std::string> lines = SplitLines(pasted);
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!IsBase64Line(lines[i])) continue;
            std::vector<std::string> without = lines;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            EXPECT_FALSE(Decrypt(JoinLines(without), kStreamPieceSize, text)) << name << " without line " << i + 1;

            std::vector<std::string> inserted = lines;
            inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(i), "AAAABBBBCCCC");
            if (Decrypt(JoinLines(inserted), kStreamPieceSize, text)) {
                EXPECT_TRUE(text == letter) << name << " with Base64 put in at line " << i + 1;
            }
        }
        // One Base64 character changed into another, all along the body.
        const std::size_t begin = pasted.find("1.1");
        for (std::size_t at = begin + 12; at < pasted.size(); at += 7) {
            const char c = pasted[at];
            if (!std::isalnum(static_cast<unsigned char>(c))) continue;
            std::string changed = pasted;
            changed[at] = c == 'Q' ? 'R' : 'Q';
            if (Decrypt(changed, kStreamPieceSize, text)) {
                EXPECT_TRUE(text == letter) << name << " with byte " << at << " changed";
            }
        }
    }
}

}  // namespace
}  // namespace kalmo
