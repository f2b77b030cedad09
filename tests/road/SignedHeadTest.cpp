// The signed first line: the text read twice, the line judged as a reader
// judges it, and the ways the two passes can fail.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoadFixture.h"
#include "road/SignedHead.h"

namespace kalmo {
namespace {

// A reader over text in reads of at most `step` bytes that can start again,
// or fail on a given pass.
struct TwoPassText {
    std::string text;
    std::size_t step = 5;
    int failReadOnPass = 0;  // 1 or 2; 0 for never
    bool rewindWorks = true;
    int pass = 1;
    std::size_t at = 0;

    StreamReader Reader() {
        return [this](char* buf, std::size_t size, std::size_t& got) {
            if (pass == failReadOnPass) return false;
            got = std::min({size, step, text.size() - at});
            std::copy_n(text.data() + at, got, buf);
            at += got;
            return true;
        };
    }
    StreamRewind Rewind() {
        return [this] {
            if (!rewindWorks) return false;
            ++pass;
            at = 0;
            return true;
        };
    }
};

class SignedHeadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadKeys(chain, {"alice@example.com#.privrsa", "bob@example.org#.pubrsa", "@example.com#.pubrsa"});
    }
    Keychain chain;
};

TEST_F(SignedHeadTest, TheLineCoversTheEntriesTheMessageWillCarry) {
    TwoPassText input{"Dear Bob,\r\nthe plans are ready.\r\n"};
    const KeyRecord& alice = *chain.FindPrivateKey("alice@example.com");
    // dave has no key of his own: the domain key's entry stands for him.
    const std::vector<std::string> to = {"bob@example.org", "dave@example.com", "alice@example.com"};
    EXPECT_EQ(SignedRecipients(chain, to), (std::vector<std::string>{"bob@example.org", "@example.com"}));

    const SignedHead head = SignText(alice, chain, to, "Plans", input.Reader(), input.Rewind(), 99);
    ASSERT_EQ(head.fault, SignedHeadFault::None);
    EXPECT_EQ(input.pass, 2);
    EXPECT_EQ(input.at, 0u);  // set back for the message's own read

    SignatureWatch watch;
    watch.FirstLine(head.line);
    watch.Text(input.text);
    const SignatureCheck check = watch.Finish(chain, {"@example.com", "bob@example.org"}, "Plans");
    EXPECT_EQ(check.verdict, SignatureVerdict::Verified);
    EXPECT_EQ(check.signer, "alice@example.com");
    // Sent on to dave's own key instead of his domain's, it no longer holds.
    SignatureWatch resent;
    resent.FirstLine(head.line);
    resent.Text(input.text);
    EXPECT_EQ(resent.Finish(chain, {"dave@example.com", "bob@example.org"}, "Plans").verdict,
              SignatureVerdict::Mismatch);
}

TEST_F(SignedHeadTest, EachFailedPassIsARead) {
    const KeyRecord& alice = *chain.FindPrivateKey("alice@example.com");
    struct Row {
        const char* name;
        int failReadOnPass;
        bool rewindWorks;
    };
    for (const Row& row : {Row{"first pass fails", 1, true}, Row{"no way back", 0, false}}) {
        TwoPassText input{"text", 2, row.failReadOnPass, row.rewindWorks};
        const SignedHead head = SignText(alice, chain, {"bob@example.org"}, "", input.Reader(), input.Rewind(), 1);
        EXPECT_EQ(head.fault, SignedHeadFault::Read) << row.name;
        EXPECT_TRUE(head.line.empty()) << row.name;
    }
    TwoPassText input{"text"};
    const SignedHead noRewind = SignText(alice, chain, {"bob@example.org"}, "", input.Reader(), nullptr, 1);
    EXPECT_EQ(noRewind.fault, SignedHeadFault::Read);
}

TEST_F(SignedHeadTest, APublicKeyCannotSign) {
    TwoPassText input{"text"};
    const SignedHead head = SignText(*chain.FindPublicKey("bob@example.org"), chain, {"bob@example.org"}, "",
                                     input.Reader(), input.Rewind(), 1);
    EXPECT_EQ(head.fault, SignedHeadFault::Signing);
    EXPECT_EQ(head.signFault, SignFault::NotRsaPrivateKey);
}

}  // namespace
}  // namespace kalmo
