#include "app/AboutDialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "app/AppTexts.h"
#include "widgets/DialogUnits.h"

namespace kalmo {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromLatin1(kAboutCaption));
    setFixedSize(DluSize(217, 55));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const QIcon appIcon(QStringLiteral(":/kalmo/icon.png"));
    icon->setGeometry(QRect(DluRect(11, 17, 0, 0).topLeft(), QSize(32, 32)));
    icon->setPixmap(appIcon.pixmap(32, 32));

    auto* version = new QLabel(QString::fromLatin1(kAboutVersion), this);
    version->setObjectName(QStringLiteral("version"));
    version->setGeometry(DluRect(40, 10, 119, 8));

    auto* second = new QLabel(QString::fromLatin1(kAboutSecondLine), this);
    second->setObjectName(QStringLiteral("secondLine"));
    second->setGeometry(DluRect(40, 25, 135, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(DluRect(178, 7, 32, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::~AboutDialog() = default;

}  // namespace kalmo
