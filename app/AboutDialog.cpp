/*
 * Builds the About box as one row whose size is fixed by its layout: the program icon from the
 * resources at 32 pixels, a column of two plain-text lines with a stretch under them, and a
 * default OK button that accepts the dialog. The window flags keep only a title, a system menu and
 * a close button.
 */
#include "app/AboutDialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppTexts.h"

namespace kalmo {

namespace {

// The icon's own size.
constexpr int kIconSize = 32;

// Plain text format stops the label from reading its text as rich text. The object name lets the
// line be found with findChild.
QLabel* MakeLine(QWidget* parent, const char* text, const char* name) {
    auto* line = new QLabel(QString::fromLatin1(text), parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setTextFormat(Qt::PlainText);
    return line;
}

}  // namespace

// The icon at the left, the two lines beside it, OK at the right; as large
// as its texts need and no larger.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromLatin1(kAboutCaption));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const QIcon appIcon(QStringLiteral(":/kalmo/icon.png"));
    icon->setPixmap(appIcon.pixmap(kIconSize, kIconSize));

    auto* lines = new QVBoxLayout;
    lines->addWidget(MakeLine(this, kAboutVersion, "version"));
    lines->addWidget(MakeLine(this, kAboutSecondLine, "secondLine"));
    lines->addStretch(1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // As the default button, OK is pressed by Enter, which accepts and closes the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout(this);
    // SetFixedSize pins the dialog to the layout's size hint, so the user cannot resize it.
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(lines, 1);
    row->addWidget(ok, 0, Qt::AlignTop);
}

AboutDialog::~AboutDialog() = default;

}  // namespace kalmo
