// The marks of verified keys: the fingerprint check, the reading of a marks
// file anyone may have written, and a mark that no longer fits its key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "KeyTestSupport.h"
#include "keys/VerifiedKeys.h"

namespace kalmo {
namespace {

using test::ReadBytes;
using test::ScratchDir;

// kGrouped is 64 hex digits shown in sixteen groups of four. kCanonical holds the same digits run
// together. kOther differs from kCanonical only in its first four digits.
const std::string kGrouped = "0A1B 2C3D 4E5F 6A7B 8C9D 0E1F 2A3B 4C5D 6E7F 8A9B 0C1D 2E3F 4A5B 6C7D 8E9F 0A1B";
const std::string kCanonical = "0A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D6E7F8A9B0C1D2E3F4A5B6C7D8E9F0A1B";
const std::string kOther = "FFFF2C3D4E5F6A7B8C9D0E1F2A3B4C5D6E7F8A9B0C1D2E3F4A5B6C7D8E9F0A1B";

struct CheckCase {
    const char* name;
    std::string given;
    FingerprintCheck expected;
};

TEST(VerifiedKeysTest, FingerprintCheckIgnoresSpacesCaseAndSeparators) {
    std::string lower = kGrouped;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string colons;
    // This builds the digits as pairs joined by colons, as in "0A:1B:2C:...".
    for (std::size_t i = 0; i < kCanonical.size(); i += 2) colons += (i ? ":" : "") + kCanonical.substr(i, 2);
    // Blanks, tabs, colons and letter case are ignored. A line break is not ignored, and anything
    // other than exactly 64 hex digits is NotAFingerprint. For example, dropping the first
    // character leaves 63 digits.
    const CheckCase cases[] = {
        {"as shown", kGrouped, FingerprintCheck::Match},
        {"run together", kCanonical, FingerprintCheck::Match},
        {"lower case", lower, FingerprintCheck::Match},
        {"pairs with colons", colons, FingerprintCheck::Match},
        {"tabs and blanks around", "\t " + kGrouped + "  ", FingerprintCheck::Match},
        {"one digit differs", kOther, FingerprintCheck::Mismatch},
        {"a digit short", kCanonical.substr(1), FingerprintCheck::NotAFingerprint},
        {"a digit too many", kCanonical + "0", FingerprintCheck::NotAFingerprint},
        {"not hex", "G" + kCanonical.substr(1), FingerprintCheck::NotAFingerprint},
        {"a line break inside", kCanonical.substr(0, 32) + "\n" + kCanonical.substr(32),
         FingerprintCheck::NotAFingerprint},
        {"empty", "", FingerprintCheck::NotAFingerprint},
    };
    // CheckFingerprint compares the known fingerprint, given first, with the typed one, given
    // second.
    for (const CheckCase& c : cases) EXPECT_EQ(CheckFingerprint(kGrouped, c.given), c.expected) << c.name;
}

struct FileCase {
    const char* name;
    std::string text;
    bool aliceMarked;
    std::size_t skipped;
};

// Bob's line is sound in every case, so that a bad line is shown to spoil
// only itself.
TEST(VerifiedKeysTest, HostileMarksFilesGiveOnlyWholeSoundLines) {
    const std::string bob = "bob@example.org " + kOther + "\n";
    // Only a line that is sound as a whole is used. A repeated identical line is not counted as
    // skipped. Two different fingerprints for one address, even with the address in different
    // case, leave alice unmarked, and this counts as one skipped line. Blank lines are neither
    // used nor counted.
    const FileCase cases[] = {
        {"sound", "alice@example.com " + kCanonical + "\n", true, 0},
        {"grouped fingerprint", "alice@example.com " + kGrouped + "\n", true, 0},
        {"CR LF line end", "alice@example.com " + kCanonical + "\r\n", true, 0},
        {"no line end at the end", "alice@example.com " + kCanonical, true, 0},
        {"address in other case", "Alice@Example.COM " + kCanonical + "\n", true, 0},
        {"same line twice", "alice@example.com " + kCanonical + "\nalice@example.com " + kCanonical + "\n", true, 0},
        {"two fingerprints for one address", "alice@example.com " + kCanonical + "\nALICE@example.com " + kOther + "\n",
         false, 1},
        {"fingerprint cut short", "alice@example.com " + kCanonical.substr(2) + "\n", false, 1},
        {"fingerprint not hex", "alice@example.com " + kCanonical.substr(1) + "Z\n", false, 1},
        {"NUL inside",
         "alice@example.com " + kCanonical.substr(0, 10) + std::string(1, '\0') + kCanonical.substr(10) + "\n", false,
         1},
        {"CR inside", "alice@example.com\r" + kCanonical + "\n", false, 1},
        {"escape in the address", "alice\x1b]0;x@example.com " + kCanonical + "\n", false, 1},
        {"no address", " " + kCanonical + "\n", false, 1},
        {"no fingerprint", "alice@example.com\n", false, 1},
        {"very long line", "alice@example.com " + kCanonical + std::string(100000, ' ') + "\n", false, 1},
        {"blank lines", "\n\nalice@example.com " + kCanonical + "\n\n", true, 0},
    };
    for (const FileCase& c : cases) {
        // The sentinel 99 makes the test fail if ParseVerifiedKeys does not write the skipped
        // count.
        std::size_t skipped = 99;
        // Bob's sound line comes first in every case.
        const VerifiedKeys verified = ParseVerifiedKeys(bob + c.text, &skipped);
        EXPECT_EQ(IsVerified(verified, "alice@example.com", kGrouped), c.aliceMarked) << c.name;
        EXPECT_TRUE(IsVerified(verified, "bob@example.org", kOther)) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
}

TEST(VerifiedKeysTest, AMarkHoldsForItsFingerprintOnly) {
    VerifiedKeys verified;
    // The address is stored ignoring case, and the grouped and run-together forms of a fingerprint
    // count as the same.
    MarkVerified(verified, "Alice@example.com", kGrouped);
    EXPECT_TRUE(IsVerified(verified, "alice@EXAMPLE.com", kCanonical));
    EXPECT_FALSE(IsVerified(verified, "alice@example.com", kOther));
    EXPECT_FALSE(IsVerified(verified, "bob@example.org", kGrouped));
    // An empty fingerprint never matches a mark.
    EXPECT_FALSE(IsVerified(verified, "alice@example.com", ""));
    // A later mark for the address stands in place of the first.
    MarkVerified(verified, "alice@example.com", kOther);
    EXPECT_TRUE(IsVerified(verified, "alice@example.com", kOther));
    EXPECT_FALSE(IsVerified(verified, "alice@example.com", kGrouped));
}

TEST(VerifiedKeysTest, WritesAPrivateFileThatReadsBackAndReplacesALinkInItsPlace) {
    ScratchDir dir;
    const std::string victim = dir.Write("victim", "untouched\n");
    const std::string path = (dir.Path() / "state" / kVerifiedKeysFileName).string();
    std::filesystem::create_directories(dir.Path() / "state");
    // The marks file path starts out as a symbolic link to a file outside it.
    std::filesystem::create_symlink(victim, path);
    VerifiedKeys verified;
    MarkVerified(verified, "alice@example.com", kGrouped);
    ASSERT_EQ(WriteVerifiedKeys(path, verified), 0);

    // Writing replaced the link itself with a new file and did not write through it to the victim.
    EXPECT_EQ(ReadBytes(victim), "untouched\n");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read and write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const MarksFile read = ReadVerifiedKeys(path);
    EXPECT_EQ(read.status, MarksFileStatus::Read);
    EXPECT_TRUE(IsVerified(read.verified, "alice@example.com", kGrouped));
    // Nothing but the file is left in the directory.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.Path() / "state"), std::filesystem::directory_iterator()),
        1);
}

// A missing marks file reads as successfully read with no marks.
TEST(VerifiedKeysTest, AMissingFileHoldsNoMarksAndAHugeOneIsNeitherReadNorWrittenOver) {
    ScratchDir dir;
    const MarksFile missing = ReadVerifiedKeys((dir.Path() / "none").string());
    EXPECT_EQ(missing.status, MarksFileStatus::Read);
    EXPECT_TRUE(missing.verified.marks.empty());

    // The file holds one sound line followed by kMaxVerifiedKeysFile newlines, so it is larger
    // than the limit.
    const std::string huge = "alice@example.com " + kCanonical + "\n" + std::string(kMaxVerifiedKeysFile, '\n');
    const std::string path = dir.Write(kVerifiedKeysFileName, huge);
    EXPECT_EQ(ReadVerifiedKeys(path).status, MarksFileStatus::TooLarge);
    // The fingerprints match, but the oversized file is neither parsed nor rewritten. No mark is
    // made, and the failure text is not empty.
    const VerifyOutcome outcome = VerifyAndMark(path, "bob@example.org", kOther, kOther);
    EXPECT_EQ(outcome.check, FingerprintCheck::Match);
    EXPECT_FALSE(outcome.Marked());
    EXPECT_FALSE(VerifyFailureText(outcome, path).empty());
    EXPECT_EQ(ReadBytes(path), huge);

    const std::string directory = (dir.Path() / "adir").string();
    std::filesystem::create_directory(directory);
    // A directory at the path cannot be read as a marks file.
    EXPECT_EQ(ReadVerifiedKeys(directory).status, MarksFileStatus::CannotRead);
}

TEST(VerifiedKeysTest, VerifyMarksOnAMatchOnly) {
    ScratchDir dir;
    const std::string path = (dir.Path() / "state" / kVerifiedKeysFileName).string();
    // A mismatch marks nothing and does not even create the file.
    EXPECT_FALSE(VerifyAndMark(path, "alice@example.com", kGrouped, kOther).Marked());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(VerifyAndMark(path, "alice@example.com", kGrouped, "not one").check, FingerprintCheck::NotAFingerprint);
    // A match creates the file, along with its missing state directory, and marks alice.
    EXPECT_TRUE(VerifyAndMark(path, "alice@example.com", kGrouped, kCanonical).Marked());
    // A second match adds bob's mark without losing alice's, as the read-back below shows.
    EXPECT_TRUE(VerifyAndMark(path, "bob@example.org", kOther, kOther).Marked());
    const MarksFile read = ReadVerifiedKeys(path);
    EXPECT_TRUE(IsVerified(read.verified, "alice@example.com", kGrouped));
    EXPECT_TRUE(IsVerified(read.verified, "bob@example.org", kOther));
}

TEST(VerifiedKeysTest, AChangedKeyLosesItsMarkWithAWarningNamingBothFingerprints) {
    ScratchDir dir;
    const std::string path = (dir.Path() / kVerifiedKeysFileName).string();
    VerifiedKeys verified;
    MarkVerified(verified, "alice@example.com", kGrouped);
    MarkVerified(verified, "bob@example.org", kOther);
    ASSERT_EQ(WriteVerifiedKeys(path, verified), 0);

    // Alice's key changed; Bob's private key is locked, so its fingerprint is not known.
    const FolderMarks marks =
        LoadMarksFor(path, {{"alice@example.com", kOther}, {"bob@example.org", ""}, {"carol@example.net", kGrouped}});
    ASSERT_EQ(marks.dropped.size(), 1u);
    EXPECT_EQ(marks.writeError, 0);
    // The one warning names the address together with the old fingerprint and the new one, in
    // grouped form.
    const std::vector<std::string> warnings = FolderMarksWarnings(marks, path);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("alice@example.com"), std::string::npos);
    EXPECT_NE(warnings[0].find(kGrouped), std::string::npos);
    EXPECT_NE(warnings[0].find(GroupedFingerprint(kOther)), std::string::npos);

    // Gone for good: the old key back does not bring the mark back.
    const MarksFile read = ReadVerifiedKeys(path);
    EXPECT_FALSE(IsVerified(read.verified, "alice@example.com", kGrouped));
    EXPECT_FALSE(IsVerified(read.verified, "alice@example.com", kOther));
    EXPECT_TRUE(IsVerified(read.verified, "bob@example.org", kOther));
    // A fingerprint that matches its mark drops nothing.
    EXPECT_TRUE(LoadMarksFor(path, {{"bob@example.org", kOther}}).dropped.empty());
}

}  // namespace
}  // namespace kalmo
