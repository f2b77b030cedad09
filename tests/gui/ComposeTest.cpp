// Writing and answering in the window: the copy for oneself in the
// recipient list, the question before a message only the user can read,
// Undo after Encrypt, the question before an unsent text is lost, the
// status after Encrypt, and Reply's subject, recipients and text.
#include <QClipboard>
#include <QStringList>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <random>

#include "app/AppTexts.h"
#include "app/EditText.h"
#include "app/WindowPlace.h"
#include "armour/BlockParts.h"
#include "cipher/RecipientChoice.h"
#include "dialogs/RecipientDialog.h"
#include "keys/PublicKey.h"
#include "keys/VerifiedKeys.h"
#include "gui/GuiSupport.h"
#include "road/Commands.h"
#include "road/RoadMessages.h"
#include "support/TestPaths.h"
#include "support/TextRoad.h"
#include "widgets/CHoverButton.h"
#include "widgets/VerdictLine.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;
using Strings = std::vector<std::string>;
using Id = MainDialog::ControlId;

// A window beside alice's key pair and the public keys of bob and carol.
class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings settings = ProgramSettings();
        settings.remove(QStringLiteral("compose"));
        settings.remove(QString::fromLatin1(kSettingsKeepInTray));
        for (const char* file : {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa",
                                 "carol@example.net#.pubrsa"})
            dir.AddKey(file);
        responder.passphrases = {{"alice@example.com", "alice secret"}};
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        RunDiscovery(*window);
        responder.log.clear();
    }
    void TearDown() override {
        SetProgramSetting(kSettingsKeepInTray, false);
        window.reset();
    }

    QString Text() const { return PlainTextOf(*window->TextBox()); }
    QString Subject() const { return window->SubjectBox()->text(); }

    // Typed as a user types, so the window knows the text is the user's.
    void Type(const char* subject, const char* text) {
        window->SubjectBox()->clear();
        window->TextBox()->clear();
        QTest::keyClicks(window->SubjectBox(), QString::fromUtf8(subject));
        const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(window->TextBox(), Qt::Key_Return);
            QTest::keyClicks(window->TextBox(), lines[i]);
        }
    }

    void Press(Id id) {
        window->RefreshCommandStates();
        ASSERT_TRUE(window->Button(id)->isEnabled()) << static_cast<int>(id);
        window->Button(id)->click();
    }

    // Encrypt with the dialog's own ticks, recorded as it opened, and the
    // given changes applied before OK.
    Strings EncryptKeepingTicks(const Strings& tick = {}, const Strings& untick = {}) {
        Strings shown;
        responder.keepTicks = true;
        responder.recipients.clear();
        responder.whileRecipientsOpen = [&](RecipientDialog* dialog) {
            shown = dialog->TickedAddresses();
            lastOrder = dialog->ShownAddresses();
            for (const std::string& address : tick) dialog->SetTicked(address, true);
            for (const std::string& address : untick) dialog->SetTicked(address, false);
        };
        Press(Id::Encrypt);
        responder.whileRecipientsOpen = nullptr;
        responder.keepTicks = false;
        return shown;
    }

    ProgramDir dir;
    ModalResponder responder;
    std::unique_ptr<MainDialog> window;
    Strings lastOrder;  // the recipient list's rows, as EncryptKeepingTicks saw them
};

// The own key is ticked at first; unticking it is remembered, and so is
// ticking it again. Recent recipients come right after the own key.
TEST_F(ComposeTest, TheCopyForMeIsTickedByDefaultAndRemembered) {
    Type("", "one");
    EXPECT_EQ(EncryptKeepingTicks({"bob@example.org"}), Strings{"alice@example.com"});
    EXPECT_TRUE(window->Button(Id::Decrypt)->isEnabled());
    Type("", "two");
    EXPECT_EQ(EncryptKeepingTicks({"carol@example.net"}, {"alice@example.com"}), Strings{"alice@example.com"});
    Type("", "three");
    EXPECT_EQ(EncryptKeepingTicks({"alice@example.com", "bob@example.org"}), Strings{});
    EXPECT_EQ(lastOrder, (Strings{"alice@example.com", "carol@example.net", "bob@example.org"}));
    Type("", "four");
    EXPECT_EQ(EncryptKeepingTicks(), (Strings{"alice@example.com"}));
}

// What was sent with the copy for oneself reads back here.
TEST_F(ComposeTest, WhatWasSentToBobWithTheCopyReadsBack) {
    Type("hello", "for bob");
    EncryptKeepingTicks({"bob@example.org"});
    Press(Id::Decrypt);
    EXPECT_EQ(Text(), QStringLiteral("for bob"));
    EXPECT_EQ(Subject(), QStringLiteral("hello"));
    EXPECT_TRUE(responder.Messages().empty());
}

// Asked only when nobody else could read the message; No goes back to the
// list with the choice still ticked.
TEST_F(ComposeTest, OnlyMeIsAskedAbout) {
    const struct {
        const char* name;
        Strings recipients;
        bool asked;
    } rows[] = {
        {"OnlyMe", {"alice@example.com"}, true},
        {"MeAndBob", {"alice@example.com", "bob@example.org"}, false},
        {"BobOnly", {"bob@example.org"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        responder.log.clear();
        Type("", "text");
        responder.recipients = row.recipients;
        Press(Id::Encrypt);
        const Strings asked{std::string("question:") + kMsgOnlySelf};
        Strings questions;
        for (const std::string& entry : responder.log)
            if (entry.rfind("question:", 0) == 0) questions.push_back(entry);
        EXPECT_EQ(questions, row.asked ? asked : Strings{});
        EXPECT_TRUE(Text().startsWith(QStringLiteral("--Begin Kalmo")));
    }

    Type("", "text");
    responder.questionsNo = true;
    responder.recipients = {"alice@example.com"};
    int opened = 0;
    Strings reopenedWith;
    responder.whileRecipientsOpen = [&](RecipientDialog* dialog) {
        if (++opened == 2) {
            reopenedWith = dialog->TickedAddresses();
            responder.recipients = {"bob@example.org"};
        }
    };
    Press(Id::Encrypt);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(reopenedWith, Strings{"alice@example.com"});
    EXPECT_TRUE(Text().startsWith(QStringLiteral("--Begin Kalmo")));
}

// Undo right after Encrypt brings back the subject and the text; once the
// box is edited, the draft is gone and Undo is the box's own.
TEST_F(ComposeTest, UndoAfterEncryptBringsTheDraftBack) {
    for (const bool editedFirst : {false, true}) {
        SCOPED_TRACE(editedFirst ? "edited first" : "right after");
        Type("Plans", "Meet at noon.\nBring the map.");
        responder.recipients = {"bob@example.org"};
        Press(Id::Encrypt);
        ASSERT_TRUE(Text().startsWith(QStringLiteral("--Begin Kalmo")));
        ASSERT_TRUE(Subject().isEmpty());
        if (editedFirst) QTest::keyClicks(window->TextBox(), QStringLiteral("x"));
        QTest::keySequence(window->TextBox(), QKeySequence::Undo);
        if (editedFirst) {
            EXPECT_TRUE(Text().startsWith(QStringLiteral("--Begin Kalmo")));
            EXPECT_TRUE(Subject().isEmpty());
        } else {
            EXPECT_EQ(Text(), QStringLiteral("Meet at noon.\nBring the map."));
            EXPECT_EQ(Subject(), QStringLiteral("Plans"));
            // Once only: a second Undo finds no draft.
            EXPECT_FALSE(window->Compose().HoldsDraft());
        }
    }
}

// Closing asks only while a typed text was neither encrypted nor copied;
// a window kept in the tray only hides, and loses nothing.
TEST_F(ComposeTest, ClosingAsksOnlyForAnUnsentDraft) {
    enum class Then { Nothing, Encrypt, Copy, Wipe };
    const struct {
        const char* name;
        const char* typed;
        Then then;
        bool keepInTray;
        bool keepDraft;  // the answer is Cancel
        bool asked;
        bool closed;
    } rows[] = {
        {"Empty", "", Then::Nothing, false, false, false, true},
        {"TypedDiscarded", "draft", Then::Nothing, false, false, true, true},
        {"TypedKept", "draft", Then::Nothing, false, true, true, false},
        {"Encrypted", "draft", Then::Encrypt, false, false, false, true},
        {"Copied", "draft", Then::Copy, false, false, false, true},
        {"Wiped", "draft", Then::Wipe, false, false, false, true},
        {"KeptInTray", "draft", Then::Nothing, true, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        RunDiscovery(*window);
        int finished = 0;
        QObject::connect(window.get(), &QDialog::finished, [&] { ++finished; });
        SetProgramSetting(kSettingsKeepInTray, row.keepInTray);
        window->UseTray(row.keepInTray);
        window->show();
        Type("", row.typed);
        responder.recipients = {"bob@example.org"};
        if (row.then == Then::Encrypt) Press(Id::Encrypt);
        if (row.then == Then::Copy) Press(Id::Copy);
        if (row.then == Then::Wipe) Press(Id::QuickWipe);
        responder.log.clear();
        responder.keepDraft = row.keepDraft;
        window->close();
        const Strings asked{std::string("discard:") + kMsgDiscardDraft};
        EXPECT_EQ(responder.log, row.asked ? asked : Strings{});
        EXPECT_EQ(finished, row.closed ? 1 : 0);
        EXPECT_EQ(window->isVisible(), !row.closed && !row.keepInTray);
        if (row.keepInTray) {
            EXPECT_EQ(Text(), QStringLiteral("draft"));
        }
        responder.keepDraft = false;
        // Torn down with no question: the window may hold anything now.
        window->TextBox()->document()->setModified(false);
    }
}

// After Encrypt the status says the block is ready; set to, the block is
// on the clipboard at once.
TEST_F(ComposeTest, TheStatusSaysTheBlockIsReady) {
    for (const bool copyAtOnce : {false, true}) {
        SCOPED_TRACE(copyAtOnce);
        SetProgramSetting(kSettingsCopyAfterEncrypt, copyAtOnce);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Type("", "ready?");
        responder.recipients = {"bob@example.org"};
        Press(Id::Encrypt);
        EXPECT_EQ(window->StatusText()->text(), QString::fromLatin1(copyAtOnce ? kStatusBlockCopied : kStatusBlockReady));
        EXPECT_EQ(QGuiApplication::clipboard()->text() == Text(), copyAtOnce);
        // Editing gives the status back to the keys.
        QTest::keyClicks(window->TextBox(), QStringLiteral("x"));
        EXPECT_EQ(window->StatusText()->text(), QString::fromLatin1(kStatusKeysLoaded));
    }
}

// Encrypt sets the line under the subject to the block's length, as the box
// (and so the clipboard) holds it; compact blocks of one text are all of
// one length. The choice is remembered for the next Encrypt.
TEST_F(ComposeTest, TheBlockLengthIsShownAndCompactIsRemembered) {
    std::vector<qsizetype> compactLengths;
    for (const bool compact : {true, true, false}) {
        SCOPED_TRACE(compact);
        Type("", "How long is this?");
        BlockShape opened;
        responder.recipients = {"bob@example.org"};
        responder.whileRecipientsOpen = [&](RecipientDialog* dialog) {
            opened = dialog->Shape();
            dialog->SetShape({compact, false, 2000});
        };
        Press(Id::Encrypt);
        responder.whileRecipientsOpen = nullptr;
        const qsizetype chars = Text().size();
        const QString told = window->MessageLine()->Text();
        EXPECT_EQ(told, QString::fromLatin1(kLineBlockLength).arg(chars).arg(compact ? kLineCompact : ""));
        if (compact) compactLengths.push_back(chars);
        // What the previous Encrypt chose, the dialog offers again.
        EXPECT_EQ(opened.compact, compactLengths.size() == 2 || !compact);
    }
    EXPECT_EQ(compactLengths[0], compactLengths[1]);
}

// Split into parts: each part fits the size asked for, Copy takes one part
// at a time in order (and the first again after the last), and the parts
// read back in any order, and not with one left out.
TEST_F(ComposeTest, APartedBlockIsCopiedPartByPartAndReadsBackInAnyOrder) {
    std::string letter;
    for (int i = 0; letter.size() < 3000; ++i) letter += "Line " + std::to_string(i * 7919 % 1000) + " of the plan.\n";
    window->SubjectBox()->setText(QStringLiteral("plan"));
    window->TextBox()->setPlainText(QString::fromStdString(letter));
    const int most = static_cast<int>(kMinPartChars);
    responder.recipients = {"bob@example.org", "alice@example.com"};
    responder.whileRecipientsOpen = [&](RecipientDialog* dialog) { dialog->SetShape({false, true, most}); };
    Press(Id::Encrypt);
    responder.whileRecipientsOpen = nullptr;
    // Each part ends with its end line; the separator stands between them.
    QStringList parts;
    const QString separator = FromCoreText(kPartSeparator);
    const QString end = FromCoreText(kArmourEndLine);
    for (const QString& piece : Text().split(end + separator)) parts << (piece.endsWith(end) ? piece : piece + end);
    ASSERT_GT(parts.size(), 2);
    EXPECT_EQ(window->MessageLine()->Text(), QString::fromLatin1(kLineParts).arg(parts.size()).arg(most).arg(""));
    EXPECT_EQ(window->StatusText()->text(), QString::fromLatin1(kStatusPartsReady));
    for (qsizetype i = 0; i <= parts.size(); ++i) {
        const qsizetype at = i % parts.size();
        EXPECT_LE(parts[at].size(), most);
        window->OnCopy();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), parts[at].toStdString()) << i;
        EXPECT_EQ(window->StatusText()->text(), QString::fromLatin1(kStatusPartCopied).arg(at + 1).arg(parts.size()));
    }

    QStringList backwards = parts;
    std::reverse(backwards.begin(), backwards.end());
    window->SubjectBox()->clear();
    window->TextBox()->setPlainText(QStringLiteral("Alice: here it is\n") + backwards.join(QStringLiteral("\nAlice: \n")));
    Press(Id::Decrypt);
    EXPECT_EQ(Text(), QString::fromStdString(letter));
    EXPECT_EQ(Subject(), QStringLiteral("plan"));
    EXPECT_TRUE(responder.Messages().empty());

    // Edited, the box no longer holds the parts: Copy takes the box whole.
    window->TextBox()->setPlainText(parts.mid(1).join(separator));
    window->OnCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Text());
    Press(Id::Decrypt);
    ASSERT_EQ(responder.Messages().size(), 1u);
    EXPECT_NE(responder.Messages()[0].find("Part 1 of"), std::string::npos) << responder.Messages()[0];
}

// A block that would need more parts than a reader takes is not shown: the
// draft stays in the boxes, and the user is told to choose longer parts.
TEST_F(ComposeTest, TooManyPartsKeepTheDraftAndSayWhy) {
    std::mt19937 rng(5);
    QString noise;
    while (noise.size() < 120000) noise += QChar(u'a' + static_cast<char16_t>(rng() % 26));
    window->SubjectBox()->setText(QStringLiteral("noise"));
    window->TextBox()->setPlainText(noise);
    responder.recipients = {"bob@example.org"};
    const int most = static_cast<int>(kMinPartChars);
    responder.whileRecipientsOpen = [&](RecipientDialog* dialog) { dialog->SetShape({false, true, most}); };
    Press(Id::Encrypt);
    responder.whileRecipientsOpen = nullptr;
    EXPECT_EQ(responder.Messages(), Strings{SplitFaultText(SplitFault::TooManyParts, kMinPartChars)});
    EXPECT_EQ(Text(), noise);
    EXPECT_EQ(Subject(), QStringLiteral("noise"));
}

// A message to alice and others, made elsewhere: dave has no key here, and
// the domain key that serves him is not here either.
std::string MessageFromElsewhere(const char* subject, const Strings& to) {
    Keychain chain;
    for (const char* file : {"alice@example.com#.pubrsa", "bob@example.org#.pubrsa", "carol@example.net#.pubrsa",
                             "@example.com#.pubrsa"})
        EXPECT_TRUE(chain.LoadKeyFile(file, test::KeyDir() + file)) << file;
    CIsaac global;
    std::uint8_t seed[32] = {1, 2, 3};
    EXPECT_TRUE(global.InitSession(seed, sizeof seed));
    const TextEncryptOutcome sent = EncryptText(chain, global, TextRequest{to, subject, "Lunch at one?\nBob", {1}});
    EXPECT_TRUE(sent.ok);
    return sent.armour;
}

// Reply answers the message read last: "Re: " once, the message's other
// recipients that have keys here ticked with the copy for oneself, and the
// text empty or quoted as set. Signed messages are not made yet; an
// unsigned one has no proven sender to add.
TEST_F(ComposeTest, ReplyMarksTheSubjectAndTicksTheOtherRecipients) {
    const struct {
        const char* subject;
        Strings to;
        bool quote;
        const char* replySubject;
        Strings ticked;
        const char* text;
    } rows[] = {
        {"Lunch", {"bob@example.org", "alice@example.com"}, false, "Re: Lunch",
         {"alice@example.com", "bob@example.org"}, ""},
        {"RE: Lunch", {"dave@example.com", "alice@example.com", "carol@example.net", "bob@example.org"}, true,
         "Re: Lunch", {"alice@example.com", "bob@example.org", "carol@example.net"}, "> Lunch at one?\n> Bob"},
        {"re: Re: x", {"alice@example.com"}, false, "Re: x", {"alice@example.com"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.subject);
        SetProgramSetting(kSettingsQuoteInReply, row.quote);
        window->RefreshCommandStates();
        window->TextBox()->setPlainText(QString::fromStdString(MessageFromElsewhere(row.subject, row.to)));
        Press(Id::Decrypt);
        ASSERT_EQ(Text(), QStringLiteral("Lunch at one?\nBob"));
        Press(Id::Reply);
        EXPECT_EQ(Subject(), QString::fromUtf8(row.replySubject));
        EXPECT_EQ(Text(), QString::fromUtf8(row.text));
        EXPECT_FALSE(window->Button(Id::Reply)->isEnabled());
        QTest::keyClicks(window->TextBox(), QStringLiteral("Yes!"));
        Strings ticked = EncryptKeepingTicks();
        std::sort(ticked.begin(), ticked.end());
        EXPECT_EQ(ticked, row.ticked);
    }
}

TEST_F(ComposeTest, ReplyWaitsForAMessageRead) {
    window->RefreshCommandStates();
    EXPECT_FALSE(window->Button(Id::Reply)->isEnabled());
    EXPECT_EQ(window->Button(Id::Reply)->toolTip(), QStringLiteral("Reply to the message (Ctrl+R)"));
    Type("", "not a message");
    QTest::keySequence(window->TextBox(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(Subject(), QString());
    EXPECT_EQ(Text(), QStringLiteral("not a message"));
    window->TextBox()->document()->setModified(false);
}

// A message bob signed, to alice and carol.
std::string SignedByBob(const char* subject) {
    Keychain chain;
    chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>("bob secret"); });
    for (const char* file : {"bob@example.org#.privrsa", "alice@example.com#.pubrsa", "carol@example.net#.pubrsa"})
        EXPECT_TRUE(chain.LoadKeyFile(file, test::KeyDir() + file)) << file;
    CIsaac global;
    std::uint8_t seed[32] = {4, 5, 6};
    EXPECT_TRUE(global.InitSession(seed, sizeof seed));
    RewindableText text{"Lunch at one?\nBob"};
    EncryptRequest request{{"alice@example.com", "carol@example.net"}, subject, {1}, 7};
    request.signer = chain.FindPrivateKey("bob@example.org");
    request.rewind = text.Rewind();
    std::string block;
    EXPECT_TRUE(EncryptStream(chain, global, request, text.Reader(), AppendTo(block)).ok);
    return block;
}

// The verdict stands under the subject after a decrypt, in the tone of its
// verdict, with "verified" once the signer's key is marked, and goes as soon
// as the text is edited; Reply adds the proven sender to the recipients.
TEST_F(ComposeTest, ASignedMessageShowsItsSignerAndReplyAnswersThem) {
    const VerdictLine* line = window->MessageLine();
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        VerifiedKeys marks;
        if (marked) {
            MarkVerified(marks, "bob@example.org",
                         KeyFingerprint(window->GetKeychain().FindPublicKey("bob@example.org")->key.get()));
        }
        ASSERT_EQ(WriteVerifiedKeys(VerifiedKeysPath(window->Home()), marks), 0);
        window->TextBox()->setPlainText(QString::fromStdString(SignedByBob("Lunch")));
        Press(Id::Decrypt);
        ASSERT_EQ(Text(), QStringLiteral("Lunch at one?\nBob"));
        EXPECT_FALSE(line->isHidden());
        EXPECT_EQ(line->CurrentTone(), VerdictLine::Tone::Good);
        EXPECT_EQ(line->Text(), marked ? QStringLiteral("Signed by Bob Example <bob@example.org>, verified")
                                       : QStringLiteral("Signed by Bob Example <bob@example.org>"));
    }
    Press(Id::Reply);
    EXPECT_TRUE(line->isHidden());
    QTest::keyClicks(window->TextBox(), QStringLiteral("Yes!"));
    Strings ticked = EncryptKeepingTicks();
    std::sort(ticked.begin(), ticked.end());
    EXPECT_EQ(ticked, (Strings{"alice@example.com", "bob@example.org", "carol@example.net"}));

    window->TextBox()->setPlainText(QString::fromStdString(MessageFromElsewhere("Lunch", {"alice@example.com"})));
    Press(Id::Decrypt);
    EXPECT_EQ(line->Text(), QStringLiteral("Not signed: the sender is not proven"));
    QTest::keyClicks(window->TextBox(), QStringLiteral("x"));
    EXPECT_TRUE(line->isHidden());
    window->TextBox()->document()->setModified(false);
}

// With one key of one's own, Sign as names it from the start; "Don't sign"
// is remembered for the next message. What the window signs, it verifies.
TEST_F(ComposeTest, SignAsSignsWithTheOwnKeyAndRemembersDontSign) {
    const struct {
        int pick;  // the Sign as row to choose; -1 keeps what the dialog shows
        QString shown;
        QString verdict;
    } rows[] = {
        {-1, QStringLiteral("Alice Example <alice@example.com>"),
         QStringLiteral("Signed by Alice Example <alice@example.com>")},
        {1, QStringLiteral("Alice Example <alice@example.com>"), QStringLiteral("Not signed: the sender is not proven")},
        {-1, QStringLiteral("Don't sign"), QStringLiteral("Not signed: the sender is not proven")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.verdict.toStdString());
        Type("Hi", "signed or not");
        QString shown;
        responder.whileRecipientsOpen = [&](RecipientDialog* dialog) {
            auto* signAs = dialog->findChild<QComboBox*>(QStringLiteral("signAs"));
            ASSERT_NE(signAs, nullptr);
            shown = signAs->currentText();
            if (row.pick >= 0) signAs->setCurrentIndex(row.pick);
        };
        responder.recipients = {"bob@example.org", "alice@example.com"};
        Press(Id::Encrypt);
        responder.whileRecipientsOpen = nullptr;
        EXPECT_EQ(shown, row.shown);
        ASSERT_TRUE(Text().startsWith(QStringLiteral("--Begin Kalmo 1.1--")));
        Press(Id::Decrypt);
        EXPECT_EQ(window->MessageLine()->Text(), row.verdict);
    }
}

}  // namespace
}  // namespace kalmo
