// Writes the generated seed corpora of the decrypting targets: real messages
// encrypted to the fuzz keys, as pasted blocks (some as mail quotes them), as
// raw message bytes and as Base64 text, pasted bodies for the tolerant
// reading, and the zlib streams the crafted-message target wraps (a letter,
// NULs, a bomb, a stream cut short, head lines past their cap). Run once by
// hand; its output is committed.
//
//   kalmo_fuzz_corpus [corpus folder]   (default: the source tree's corpus/)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "armour/ArmouredBlock.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "support/Base64Text.h"
#include "support/CraftedMessage.h"
#include "support/TextRoad.h"

namespace fs = std::filesystem;
using namespace kalmo;

namespace {

struct Message {
    std::string name;
    std::vector<std::string> to;
    std::string subject;
    std::string text;
};

// Letters that compress poorly, so that the block spans several chunks.
std::string LongText() {
    std::string text;
    std::uint32_t x = 12345;
    while (text.size() < 9000) {
        x = x * 1103515245u + 12345u;
        text += static_cast<char>('a' + (x >> 16) % 26);
        if ((x >> 8) % 11 == 0) text += ' ';
        if ((x >> 12) % 97 == 0) text += "\r\n";
    }
    return text;
}

// The block as a mail program may hand it back: headers before it, LF line
// ends, lines re-wrapped to 64 characters, a signature after it.
std::string Rewrapped(const std::string& armour) {
    const ArmouredBlock block = FindArmouredBlock(armour);
    std::string body;
    for (const char c : armour.substr(block.bodyBegin, block.bodyEnd - block.bodyBegin)) {
        if (c != '\r' && c != '\n') body += c;
    }
    std::string out = "From: carol@example.net\nSubject: hello\n\n--Begin Kalmo 1.1--\n";
    for (std::size_t at = 0; at < body.size(); at += 64) out += body.substr(at, 64) + "\n";
    out += "--End Kalmo Mail--\n-- \nsent from a desk\n";
    return out;
}

// The block as a mail reply quotes it: "> " before and blanks after every
// line, CR alone for line ends, an editor's en dashes in the markers.
std::string Quoted(const std::string& armour) {
    std::string line, out;
    auto endLine = [&] {
        for (std::size_t at; (at = line.find("--")) != std::string::npos;) line.replace(at, 2, "\xE2\x80\x93");
        out += "> " + line + "  \r";
        line.clear();
    };
    for (const char c : armour) {
        if (c == '\n') endLine();
        if (c != '\r' && c != '\n') line += c;
    }
    endLine();
    return out;
}

void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// [n][n little-endian 16-bit piece lengths][message], as the raw-bytes target reads it.
std::string WithCuts(const std::vector<std::uint16_t>& cuts, const std::string& message) {
    std::string out(1, static_cast<char>(cuts.size()));
    for (const std::uint16_t c : cuts) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out + message;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::path(KALMO_FUZZ_DIR) / "corpus";
    const std::string keyDir = KALMO_FUZZ_KEY_DIR;

    Keychain keychain;
    for (const char* name : {"carol@example.net#.pubrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa",
                             "@example.com#.pubrsa"}) {
        if (!keychain.LoadKeyFile(name, keyDir + name)) {
            std::fprintf(stderr, "cannot load %s\n", name);
            return 1;
        }
    }
    CIsaac global;
    global.SetSeedFilePath("");
    if (!global.InitGlobal()) return 1;

    const std::vector<Message> messages = {
        {"carol", {"carol@example.net"}, "Greetings", "A short note.\r\nTwo lines."},
        {"carol_long", {"carol@example.net"}, "", LongText()},
        {"bob_then_carol", {"bob@example.org", "carol@example.net"}, "Both", "The second entry is ours."},
        {"carol_and_domain", {"carol@example.net", "someone@example.com"}, "Twice", "Both entries are ours."},
        {"bob_only", {"bob@example.org"}, "Not for us", "No key of ours opens this."},
        {"nul_inside", {"carol@example.net"}, "Zero", std::string("before\0after", 12)},
    };

    for (const Message& m : messages) {
        TextRequest request{m.to, m.subject, m.text, {1, 2, 3}};
        const TextEncryptOutcome outcome = EncryptText(keychain, global, request);
        if (!outcome.ok) {
            std::fprintf(stderr, "cannot encrypt %s: %s\n", m.name.c_str(), outcome.userMessage.c_str());
            return 1;
        }
        const std::string& armour = outcome.armour;
        const std::string raw = BytesOf(ArmouredBody(armour));

        Write(corpus / "decrypt_road", m.name, std::string(4, '\0') + armour);
        Write(corpus / "decrypt_bytes", m.name, WithCuts({}, raw));
        Write(corpus / "base64_decode", m.name, std::string(1, '\x05') + std::string(ArmouredBody(armour)));
        if (m.name == "carol") {
            // Small chunks and cuts inside the first entry and the first blocks.
            Write(corpus / "decrypt_road", "carol_small_chunks", std::string("\x01\x07\x0d\x40", 4) + armour);
            Write(corpus / "decrypt_road", "carol_rewrapped", std::string(4, '\0') + Rewrapped(armour));
            const std::string quoted = Quoted(armour);
            Write(corpus / "decrypt_road", "carol_quoted", std::string(4, '\0') + quoted);
            // The quoted body from its begin line's end, read 7 bytes at a time.
            Write(corpus / "line_cleaner", "carol_quoted", "\x07\x00" + quoted.substr(quoted.find('\r')));
            Write(corpus / "decrypt_bytes", "carol_cut", WithCuts({5, 30, 17, 250, 16, 3}, raw));
            // A vendor option after the recipient entry.
            const std::size_t entryEnd = raw.find(']') + 1 + 256;
            std::string withOption = raw;
            withOption.insert(entryEnd, "[3:opt]xyz");
            Write(corpus / "decrypt_bytes", "carol_vendor_option", WithCuts({40}, withOption));
            // Sixteen more entries for keys nobody holds, after carol's own,
            // in pieces that cut them.
            std::vector<std::string> others;
            for (int i = 1; i <= 16; ++i) others.push_back("reader" + std::to_string(i) + "@example.net");
            std::string crowded = raw;
            crowded.insert(entryEnd, test::ForeignEntries(others, 300));
            Write(corpus / "decrypt_bytes", "carol_sixteen_more", WithCuts({700, 1500, 4096, 9}, crowded));
            // A line slipped in before the end line.
            std::string slipped = armour;
            slipped.insert(slipped.rfind("--End"), "Pay the bearer.\r\n");
            Write(corpus / "decrypt_road", "carol_text_after_end", std::string(4, '\0') + slipped);
        }
    }
    // [read size][zlib stream], as the crafted-message target reads it.
    const std::string head(test::kCraftedHead);
    const std::string letter = head + "Dear Carol,\r\nA short letter.\r\n";
    Write(corpus / "decrypt_stream", "letter", std::string(1, '\0') + test::PlainStream(letter));
    Write(corpus / "decrypt_stream", "nuls",
          std::string(1, '\x03') + test::PlainStream(head + std::string("before\0after\0\0end\r\nnext\0", 25)));
    Write(corpus / "decrypt_stream", "bomb", std::string(1, '\0') + test::BombStream(head, 'z', 32u << 20));
    Write(corpus / "decrypt_stream", "bomb_then_nul",
          std::string(1, '\x40') + test::PlainStream(head + std::string(2u << 20, 'a') + '\0' + std::string(300, 'b')));
    const std::string whole = test::PlainStream(letter);
    Write(corpus / "decrypt_stream", "cut_short", std::string(1, '\0') + whole.substr(0, whole.size() - 6));
    Write(corpus / "decrypt_stream", "no_head", std::string(1, '\0') + test::PlainStream("one line only"));
    // Head lines at and past the cap, and blocks after the stream's end.
    Write(corpus / "decrypt_stream", "long_subject",
          std::string(1, '\x02') + test::BombStream("f\nCT\nTE\n", 's', 8193, "\nafter"));
    Write(corpus / "decrypt_stream", "longest_filler",
          std::string(1, '\0') + test::BombStream("", 'f', 8192, "\nCT\nTE\nS\ntext"));
    Write(corpus / "decrypt_stream", "blocks_after_end", std::string(1, '\0') + whole + std::string(40, 'x'));
    // Bodies with every kind of white space, dash and line end, whole and
    // in pieces of one and two bytes.
    const std::string mixed =
        "\r\n>> QUJD \t\n\t> > \xC2\xA0REVG\xE2\x80\x8B\r\xEF\xBB\xBFR0g=\xA0\r\n[hidden]\n\xC3\xA0\n"
        "  \x96"
        "End Kalmo Mail\xE2\x80\x94";
    Write(corpus / "line_cleaner", "mixed", std::string("\x00\x00", 2) + mixed);
    Write(corpus / "line_cleaner", "mixed_bytes", std::string("\x01\x05", 2) + mixed);
    Write(corpus / "line_cleaner", "cut_sequences",
          std::string("\x02\x00", 2) + "\n QU\xE2\x80 JD\xC2  \r--End Kalmo Mail-");
    return 0;
}
