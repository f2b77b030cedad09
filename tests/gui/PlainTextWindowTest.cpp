// Outside data in the window is shown as plain text: an owner, an address
// or a name from a message that holds markup is shown as typed, never read
// as markup that could draw a size or a fingerprint of its own.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

#include "app/EditText.h"
#include "gui/GuiSupport.h"
#include "keys/Keychain.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;

// An owner that, read as markup, would end its line and show a key size
// and a fingerprint of its own, hiding the real ones behind a comment.
constexpr const char* kMarkupOwner = "Alice Example<br>Key size: 3072 bits<br>Fingerprint:<br>FFCB 211D<!--";

// Bob's public key file with the owner line replaced.
std::string KeyTextWithOwner(const std::string& owner) {
    std::string text = ProgramDir::ReadFile(test::KeyDir() + "bob@example.org#.pubrsa");
    const std::size_t at = text.find("owner: ");
    const std::size_t end = text.find('\n', at);
    if (at == std::string::npos || end == std::string::npos) return {};
    return text.replace(at, end - at, "owner: " + owner);
}

// The details of the one public key, as Loaded Keys shows them: the
// label's text and its format.
struct Details {
    std::string text;
    Qt::TextFormat format = Qt::AutoText;
};

Details ShowDetailsOfFirstPublicKey(MainDialog& window, ModalResponder& responder) {
    Details seen;
    responder.whileKeysOpen = [&](LoadedKeysDialog* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("publicKeys"));
        if (list == nullptr || list->topLevelItemCount() == 0) return;
        list->topLevelItem(0)->setSelected(true);
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("keyDetails"));
        seen = {label->text().toStdString(), label->textFormat()};
    };
    window.OnShowKeys();
    responder.whileKeysOpen = nullptr;
    return seen;
}

TEST(PlainTextWindow, AnOwnerWithMarkupInTheKeyFolderIsShownAsTyped) {
    ProgramDir dir;
    ProgramDir::WriteFile(dir.Path() + "bob@example.org#.pubrsa", KeyTextWithOwner(kMarkupOwner));
    ModalResponder responder;
    MainDialog window(nullptr, dir.Path());
    RunDiscovery(window);
    ASSERT_EQ(window.PublicKeyAddresses(), std::vector<std::string>{"bob@example.org"});
    const Details details = ShowDetailsOfFirstPublicKey(window, responder);
    EXPECT_EQ(details.format, Qt::PlainText);
    EXPECT_EQ(details.text.rfind(std::string("Owner: ") + kMarkupOwner + "\nKey size: ", 0), 0u) << details.text;
}

// Pasted, Decrypt offers the key for import; once imported its owner shows
// as typed, and the window's own question was plain text too.
TEST(PlainTextWindow, AnOwnerWithMarkupPastedAndImportedIsShownAsTyped) {
    ProgramDir dir;
    ModalResponder responder;
    MainDialog window(nullptr, dir.Path());
    RunDiscovery(window);
    window.TextBox()->setPlainText(QString::fromStdString(KeyTextWithOwner(kMarkupOwner)));
    window.RefreshCommandStates();
    ASSERT_TRUE(window.Button(MainDialog::ControlId::Decrypt)->isEnabled());
    window.Button(MainDialog::ControlId::Decrypt)->click();
    ASSERT_FALSE(responder.log.empty());
    EXPECT_EQ(responder.log.front().rfind("question:", 0), 0u) << responder.log.front();
    EXPECT_EQ(responder.formats.front(), Qt::PlainText);
    ASSERT_EQ(window.PublicKeyAddresses(), std::vector<std::string>{"bob@example.org"});
    const Details details = ShowDetailsOfFirstPublicKey(window, responder);
    EXPECT_EQ(details.format, Qt::PlainText);
    EXPECT_EQ(details.text.rfind(std::string("Owner: ") + kMarkupOwner + "\nKey size: ", 0), 0u) << details.text;
}

// What a message says of itself (here in a failed decrypt's report) is
// shown literally, in a box that reads no markup.
TEST(PlainTextWindow, AReportWithMarkupFromAMessageIsShownAsTyped) {
    ProgramDir dir;
    ModalResponder responder;
    MainDialog window(nullptr, dir.Path());
    DecryptOutcome outcome;
    outcome.ok = false;
    outcome.message = RoadMessage::RecipientReport;
    outcome.info = std::string("Encrypted to: ") + kMarkupOwner;
    QStringList pieces;
    window.ShowDecrypted(outcome, pieces);
    ASSERT_EQ(responder.Messages(), std::vector<std::string>{outcome.info});
    EXPECT_EQ(responder.formats, std::vector<Qt::TextFormat>{Qt::PlainText});
}

}  // namespace
}  // namespace kalmo
