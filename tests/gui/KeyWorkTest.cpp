// Keys taken in while the window runs: a dropped key file, a pasted key
// text pressed Decrypt on, and a key pair made since start-up, each in use
// without a restart.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/AppTexts.h"
#include "gui/GuiSupport.h"
#include "keys/KeyGen.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;
using Strings = std::vector<std::string>;

// A window beside carol's public key only.
class KeyWork : public ::testing::Test {
protected:
    void SetUp() override {
        dir.AddKey("carol@example.net#.pubrsa");
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        RunDiscovery(*window);
        responder.log.clear();
        ASSERT_EQ(window->PublicKeyAddresses(), Strings{"carol@example.net"});
    }

    void Drop(const std::vector<std::string>& files) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
        data->setUrls(urls);
        // As a drag does it: the drop goes where the entering drag was taken.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->TextBox()->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->TextBox()->viewport(), &drop);
        delete data;
    }

    ProgramDir dir;
    ModalResponder responder;
    std::unique_ptr<MainDialog> window;
};

TEST_F(KeyWork, ADroppedKeyFileIsImportedAndInUseAtOnce) {
    window->TextBox()->setPlainText(QStringLiteral("a letter in progress"));
    Drop({test::KeyDir() + "bob@example.org#.pubrsa"});
    ASSERT_EQ(responder.Messages().size(), 1u);
    EXPECT_EQ(responder.Messages()[0].rfind("Imported the public key for bob@example.org\n", 0), 0u);
    EXPECT_EQ(ProgramDir::ReadFile(dir.Path() + "bob@example.org#.pubrsa"),
              ProgramDir::ReadFile(test::KeyDir() + "bob@example.org#.pubrsa"));
    EXPECT_EQ(window->PublicKeyAddresses(), (Strings{"carol@example.net", "bob@example.org"}));
    EXPECT_EQ(window->TextBox()->toPlainText().toStdString(), "a letter in progress");  // not pasted as a name

    // Only public key files are taken from a drop: a private one is left alone.
    responder.log.clear();
    Drop({test::KeyDir() + "alice@example.com#.privrsa"});
    EXPECT_TRUE(responder.log.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "alice@example.com#.privrsa"));
}

// Decrypt on a public key text offers to import it instead of failing.
TEST_F(KeyWork, DecryptOnAPastedKeyOffersToImportIt) {
    QString mail = QStringLiteral("Hi, my key:\n\n> ") +
                   QString::fromStdString(ProgramDir::ReadFile(test::KeyDir() + "alice@example.com#.pubrsa"))
                       .replace(QLatin1String("\n"), QLatin1String("\n> "));
    window->TextBox()->setPlainText(mail);
    window->RefreshCommandStates();
    ASSERT_TRUE(window->Button(MainDialog::ControlId::Decrypt)->isEnabled());
    window->OnDecrypt();
    ASSERT_EQ(responder.log.size(), 2u);
    EXPECT_EQ(responder.log[0], std::string("question:") + kOfferKeyImport);
    EXPECT_EQ(responder.log[1].rfind("message:Imported the public key for alice@example.com\nowner: Alice Example\n"
                                     "fingerprint: E321 B52C",
                                     0),
              0u)
        << responder.log[1];
    EXPECT_EQ(window->PublicKeyAddresses(), (Strings{"carol@example.net", "alice@example.com"}));
    EXPECT_EQ(window->TextBox()->toPlainText(), mail);
}

// A key pair made while the window runs: the public key is in use at once,
// the private one after its passphrase, which is the only one asked for.
TEST_F(KeyWork, ANewKeyPairLoadsWithoutARestart) {
    KeyGenOptions options;
    options.address = "new@example.com";
    options.keyDir = dir.Path();
    options.bits = 2048;
    options.passphrase = "correct horse battery";
    options.pbkdf2Iterations = 1000;
    KeyGenResult made;
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(options, made, error)) << error;
    responder.passphrases = {{"new@example.com", "correct horse battery"}};

    window->ReloadKeyFiles({made.publicPath, made.privatePath});
    EXPECT_EQ(responder.log, Strings{"passphrase:new@example.com"});
    EXPECT_EQ(window->PublicKeyAddresses(), (Strings{"carol@example.net", "new@example.com"}));
    EXPECT_EQ(window->PrivateKeyAddresses(), Strings{"new@example.com"});
    EXPECT_EQ(window->StatusText()->text().toStdString(), kStatusKeysLoaded);
    ASSERT_NE(window->GetKeychain().FindPrivateKey("new@example.com"), nullptr);
}

}  // namespace
}  // namespace kalmo
