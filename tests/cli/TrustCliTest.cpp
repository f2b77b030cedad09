// kalmo verify, backup and restore as people use them: a fingerprint read
// out over the phone, a key pair copied to a stick and brought back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "KalmoCliFixture.h"
#include "qr/QrCode.h"

namespace {

using namespace kalmo::test;

// Alice's fingerprint as the program prints it, sixteen groups of four hex digits with single
// blanks; tests search output and errors for this exact text.
const std::string kAliceFingerprint = "E321 B52C 57E9 8D5E 4159 0C63 0B4E BA8A FAB7 F02E 8F7B 3E93 0EEE 77CB C26C D1BD";

// Each char goes through unsigned char first, since std::tolower on a negative value other than
// EOF is undefined.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The line of `kalmo keys --long` for the address and kind.
std::string LineOf(const std::string& list, const std::string& start) {
    // The tab after start means the kind must end there, so a line whose kind only begins with
    // public cannot match.
    const std::size_t at = list.find(start + "\t");
    // An absent line gives an empty string, on which every ends_with check fails; a last line with
    // no newline runs to the end, because npos minus at still exceeds what is left.
    return at == std::string::npos ? std::string() : list.substr(at, list.find('\n', at) - at);
}

std::string Relabelled(const std::string& from, const std::string& to) {
    std::string text = ReadFile(kalmo::test::KeyDir() + from);
    const std::string address = from.substr(0, from.find('#'));
    return text.replace(text.find("email: " + address), 7 + address.size(), "email: " + to);
}

// Arguments for verify, the status it must give, and whether alice's public line must then read
// verified.
struct VerifyCase {
    const char* name;
    std::string words;
    int status;
    bool marked;
};

TEST_F(KalmoCli, VerifyMarksAKeyOnlyWhenTheFingerprintMatches) {
    std::string otherDigit = kAliceFingerprint;
    // One hex digit off: the shape of a real fingerprint, but not alice's.
    otherDigit[0] = 'F';
    // Quoted, the fingerprint is one argument; unquoted, its sixteen groups arrive as separate
    // words; both are accepted, as is lower case, while eight digits are refused.
    const VerifyCase cases[] = {
        {"a digit differs", Quote(otherDigit), 1, false},
        {"not a fingerprint", "E321B52C", 1, false},
        {"lower case, quoted", Quote(Lower(kAliceFingerprint)), 0, true},
        {"groups as separate words", kAliceFingerprint, 0, true},
    };
    for (const VerifyCase& c : cases) {
        // Each case starts with no verified-keys file, so a mark seen afterwards can only come
        // from this case's verify.
        fs::remove(dir / "verified-keys");
        EXPECT_EQ(Run("verify " + KeyDir() + " alice@example.com " + c.words), c.status) << c.name << err;
        ASSERT_EQ(Run("keys --long " + KeyDir()), 0) << err;
        const std::string field = c.marked ? "\tverified" : "\tunverified";
        EXPECT_TRUE(LineOf(out, "alice@example.com\tpublic").ends_with(field)) << c.name << out;
        // Verifying alice never marks any other key.
        EXPECT_TRUE(LineOf(out, "bob@example.org\tpublic").ends_with("\tunverified")) << c.name;
    }
    // Both fingerprints are named on a mismatch.
    EXPECT_EQ(Run("verify " + KeyDir() + " alice@example.com " + Quote(otherDigit)), 1);
    // The error names both the fingerprint on file and the one given.
    EXPECT_NE(err.find(kAliceFingerprint), std::string::npos) << err;
    EXPECT_NE(err.find(otherDigit), std::string::npos) << err;
    EXPECT_EQ(Run("verify " + KeyDir() + " nobody@example.com " + Quote(kAliceFingerprint)), 1);
}

TEST_F(KalmoCli, AKeyReplacedSinceItWasVerifiedLosesItsMark) {
    // The mark is made first, while alice's real key is in place.
    ASSERT_EQ(Run("verify " + KeyDir() + " alice@example.com " + Quote(kAliceFingerprint)), 0) << err;
    // Alice's key files give way to a key of someone else's under her name.
    fs::remove(keys / "alice@example.com#.privrsa");
    // Only a public file remains for alice, holding carol's key under alice's address, so its
    // fingerprint no longer matches the one verified.
    WriteFile(keys / "alice@example.com#.pubrsa", Relabelled("carol@example.net#.pubrsa", "alice@example.com"));
    ASSERT_EQ(Run("keys --long " + KeyDir()), 0) << err;
    EXPECT_TRUE(LineOf(out, "alice@example.com\tpublic").ends_with("\tunverified")) << out;
    // keys --long warns on stderr with the address and the fingerprint that was verified, and
    // verified-keys afterwards reads empty: the stale mark is gone.
    EXPECT_NE(err.find("alice@example.com"), std::string::npos) << err;
    EXPECT_NE(err.find(kAliceFingerprint), std::string::npos) << err;
    EXPECT_EQ(ReadFile(dir / "verified-keys"), "");
}

TEST_F(KalmoCli, BackupThenRestoreIntoAnEmptyKeyFolderGivesTheSameKey) {
    const fs::path stick = dir / "stick";
    fs::create_directories(stick);
    ASSERT_EQ(Run("backup " + KeyDir() + " alice@example.com -o " + Quote(stick.string())), 0) << err;
    const fs::path privateCopy = stick / "alice@example.com#.privrsa";
    EXPECT_EQ(ReadFile(privateCopy), ReadFile(keys / "alice@example.com#.privrsa"));
    // The private copy is readable and writable by its owner only.
    EXPECT_EQ(fs::status(privateCopy).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(ReadFile(stick / "alice@example.com#.pubrsa"), ReadFile(keys / "alice@example.com#.pubrsa"));
    EXPECT_NE(ReadFile(stick / "alice@example.com#.backup-note.txt").find(kAliceFingerprint), std::string::npos);
    // Another backup writes over nothing, and names what is in the way: not
    // even the two files that are not there.
    const fs::path other = dir / "other";
    fs::create_directories(other);
    WriteFile(other / "alice@example.com#.backup-note.txt", "mine");
    // The note already there makes the whole backup fail with exit 1.
    EXPECT_EQ(Run("backup " + KeyDir() + " alice@example.com -o " + Quote(other.string())), 1);
    EXPECT_NE(err.find("alice@example.com#.backup-note.txt"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(other / "alice@example.com#.backup-note.txt"), "mine");
    // Only the pre-existing note is in the folder: neither key file was copied next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);

    const fs::path fresh = dir / "fresh";
    fs::create_directories(fresh);
    const std::string freshDir = "--keydir " + Quote(fresh.string());
    // With the wrong passphrase restore fails and nothing reaches the folder.
    EXPECT_EQ(Run("restore " + freshDir + " " + Pass("wrong.pass") + " " + Quote(privateCopy.string())), 1);
    EXPECT_TRUE(fs::is_empty(fresh));
    ASSERT_EQ(Run("restore " + freshDir + " " + Pass("alice.pass") + " " + Quote(privateCopy.string())), 0) << err;
    EXPECT_NE(out.find(kAliceFingerprint), std::string::npos) << out;
    // --check with alice.pass opens the restored key; the private and the public line both carry
    // the original fingerprint, so the same key came back.
    ASSERT_EQ(Run("keys --long --check " + freshDir + " " + Pass("alice.pass")), 0) << err;
    EXPECT_NE(LineOf(out, "alice@example.com\tprivate").find(kAliceFingerprint), std::string::npos) << out;
    EXPECT_NE(LineOf(out, "alice@example.com\tpublic").find(kAliceFingerprint), std::string::npos) << out;
    EXPECT_EQ(fs::status(fresh / "alice@example.com#.privrsa").permissions() & fs::perms::all, fs::perms(0600));
    // Once more: the key is there already, and nothing changes.
    EXPECT_EQ(Run("restore " + freshDir + " " + Pass("alice.pass") + " " + Quote(privateCopy.string())), 1);
}

// A file of another key put in place under alice's name; exactly one of privateFile and publicFile
// is set in each case, and says is a phrase the error must contain.
struct RestoreCase {
    const char* name;
    const char* privateFile;  // put in the key folder first, as alice's
    const char* publicFile;
    const char* says;
};

TEST_F(KalmoCli, RestoreRefusesToClashWithAnotherKeyForTheAddress) {
    const RestoreCase cases[] = {
        {"another private key", "eve@example.com#.privrsa", nullptr, "another key file"},
        {"another public key", nullptr, "bob@example.org#.pubrsa", "another key file"},
    };
    // The backup is a copy under a name that holds no address.
    const fs::path backup = dir / "alice-backup#.privrsa";
    fs::copy_file(keys / "alice@example.com#.privrsa", backup);
    for (const RestoreCase& c : cases) {
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        std::string present;
        if (c.privateFile != nullptr) {
            // Relabelled keeps the other key's material, so the folder holds a different key under
            // alice's address.
            present = Relabelled(c.privateFile, "alice@example.com");
            WriteFile(folder / "alice@example.com#.privrsa", present);
        } else {
            present = Relabelled(c.publicFile, "alice@example.com");
            WriteFile(folder / "alice@example.com#.pubrsa", present);
        }
        EXPECT_EQ(
            Run("restore --keydir " + Quote(folder.string()) + " " + Pass("alice.pass") + " " + Quote(backup.string())),
            1)
            << c.name;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << err;
        // Refused: the folder still holds only the file put there.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.name;
    }
}

struct HostileCase {
    const char* name;
    std::string file;
    const char* says;
};

// What a plain import refuses, restore refuses too; and a public key is no backup.
TEST_F(KalmoCli, RestoreRefusesHostileFilesAsImportDoes) {
    const std::string alice = ReadFile(keys / "alice@example.com#.privrsa");
    // Five refusals: a public key, a file cut to begin at its BEGIN line, an address holding a
    // terminal escape, a 512-bit key and the first half of the file.
    const HostileCase cases[] = {
        {"a public key file", ReadFile(keys / "bob@example.org#.pubrsa"), "not a private key file"},
        {"no header", alice.substr(alice.find("-----BEGIN")), "not a private key file"},
        {"an address with an escape", Relabelled("alice@example.com#.privrsa", "al\x1b[2Jice@example.com"),
         "no usable address"},
        {"a 512-bit key", ReadFile(kalmo::test::KeyDir() + "tiny@example.com#.privrsa"), "only 512 bits"},
        {"a damaged block", alice.substr(0, alice.size() / 2), "not a private key file"},
    };
    const fs::path folder = dir / "empty";
    fs::create_directories(folder);
    for (const HostileCase& c : cases) {
        WriteFile(dir / "hostile", c.file);
        EXPECT_EQ(Run("restore --keydir " + Quote(folder.string()) + " " + Pass("alice.pass") + " " +
                      Quote((dir / "hostile").string())),
                  1)
            << c.name;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
        // The escape byte from the address must not reach stderr.
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << c.name;
        // The one folder is reused, so it must stay empty after each refusal.
        EXPECT_TRUE(fs::is_empty(folder)) << c.name;
    }
    // A pasted private key stays refused by plain import.
    EXPECT_EQ(Run("import " + KeyDir(), alice), 1);
    EXPECT_NE(err.find("PRIVATE key"), std::string::npos) << err;
}

// Alice's key goes to Bob as a picture of a QR code; a picture of a private
// key is refused as the pasted text is.
TEST_F(KalmoCli, KeysPassAsQrPictures) {
    const fs::path picture = dir / "alice.png";
    ASSERT_EQ(Run("export " + KeyDir() + " --qr " + Quote(picture.string()) + " alice@example.com"), 0) << err;
    EXPECT_EQ(out, "");
    const fs::path bob = dir / "bob";
    fs::create_directories(bob);
    ASSERT_EQ(Run("import --keydir " + Quote(bob.string()) + " --qr " + Quote(picture.string())), 0) << err;
    EXPECT_NE(out.find(kAliceFingerprint), std::string::npos) << out;
    // The imported file is byte for byte alice's public key file.
    EXPECT_EQ(ReadFile(bob / "alice@example.com#.pubrsa"), ReadFile(keys / "alice@example.com#.pubrsa"));

    const std::string privateKey = ReadFile(keys / "alice@example.com#.privrsa");
    // Built in-process, this picture holds alice's private key text, which import must refuse as
    // it refuses pasted text.
    WriteFile(dir / "private.png", kalmo::QrPng(kalmo::EncodeQr(privateKey)));
    WriteFile(dir / "blank.png", "not a picture");
    struct Row {
        const char* file;
        const char* says;
    };
    for (const Row& row : {Row{"private.png", "PRIVATE key"}, Row{"blank.png", "not a PNG picture"},
                           Row{"missing.png", "cannot read"}}) {
        EXPECT_EQ(Run("import --keydir " + Quote(bob.string()) + " --qr " + Quote((dir / row.file).string())), 1);
        EXPECT_NE(err.find(row.says), std::string::npos) << row.file << ": " << err;
    }
    // After the three refusals bob's folder still holds one file, the public key imported first.
    EXPECT_EQ(std::distance(fs::directory_iterator(bob), fs::directory_iterator()), 1);
}

// Two people, each with a home of their own, pass their keys as QR pictures,
// compare fingerprints over the phone and see each other's key verified.
TEST_F(KalmoCli, TwoPeopleExchangeKeysByQrAndVerifyEachOther) {
    struct Person {
        std::string address;
        fs::path home;
    };
    const Person alice{"alice@example.com", dir / "alice-home"}, bob{"bob@example.org", dir / "bob-home"};
    for (const Person* p : {&alice, &bob}) {
        fs::create_directories(p->home);
        for (const char* kind : {"#.privrsa", "#.pubrsa"})
            fs::copy_file(keys / (p->address + kind), p->home / (p->address + kind));
    }
    // Each call through as sets runAs to an env prefix with KALMO_HOME, so the commands name no
    // key folder and work in that person's home.
    auto as = [&](const Person& p, const std::string& words) {
        runAs = "env KALMO_HOME=" + Quote(p.home.string()) + " ";
        return Run(words);
    };
    const std::map<std::string, std::string> fingerprints = {
        {alice.address, kAliceFingerprint},
        {bob.address, "C45C 2EEE 9359 6953 84F2 1DC2 50E9 D487 17A2 2BC7 4DDD 24E7 07BD 3CFD 8FAC 0A1D"}};
    // Both pictures are exported and imported before any verify, so each home holds the other's
    // public key.
    for (const auto& [me, other] : {std::pair{alice, bob}, std::pair{bob, alice}}) {
        const std::string picture = Quote((dir / (me.address + ".png")).string());
        ASSERT_EQ(as(me, "export --qr " + picture + " " + me.address), 0) << err;
        ASSERT_EQ(as(other, "import --qr " + picture), 0) << err;
    }
    for (const auto& [me, other] : {std::pair{alice, bob}, std::pair{bob, alice}}) {
        // Read out over the phone, in lower case and without the blanks.
        std::string heard;
        // Blanks are dropped and letters lowered: E321 B52C becomes e321b52c.
        for (const char c : fingerprints.at(other.address))
            if (c != ' ') heard += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_EQ(as(me, "verify " + other.address + " " + heard), 0) << err;
        ASSERT_EQ(as(me, "keys --long"), 0) << err;
        EXPECT_TRUE(LineOf(out, other.address + "\tpublic").ends_with("\tverified")) << out;
        // Only the other's key is marked; one's own public key stays unverified.
        EXPECT_TRUE(LineOf(out, me.address + "\tpublic").ends_with("\tunverified")) << out;
        // The mark is kept in a verified-keys file in that person's own home.
        EXPECT_TRUE(fs::exists(me.home / "verified-keys"));
    }
}

}  // namespace
