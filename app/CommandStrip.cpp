#include "app/CommandStrip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>

#include <algorithm>

#include "widgets/CHoverButton.h"

namespace kalmo {

CommandStrip::CommandStrip(QWidget* parent, std::vector<Command> commands_, const QStringList& statusTexts_)
    : QGroupBox(parent), commands(std::move(commands_)), statusTexts(statusTexts_) {
    auto* row = new QHBoxLayout(this);
    // The pictures stand close together, a pixel or two of the font apart,
    // so that the row of eight still fits a small screen at scale 2.
    row->setSpacing(fontMetrics().averageCharWidth() / 4);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        auto* button = new CHoverButton(this);
        button->setObjectName(QString::fromLatin1(command.name));
        // A missing picture leaves its button blank; the window works without.
        (void)button->LoadBitmap(QString::fromLatin1(command.picture), true);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QKeySequence keys(QString::fromLatin1(command.keys));
        const QString tip = QString::fromLatin1(command.tip);
        button->SetTooltipText(tip + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')'),
                               true);
        button->setAccessibleName(tip);
        connect(button, &QAbstractButton::clicked, this, [this, i] { commands[i].run(); });
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, i] { emit ShortcutPressed(i); });
        row->addWidget(button);
        buttons.push_back(button);
        shortcuts.push_back(keys);
    }
    row->addStretch(1);

    status = new QLabel(statusTexts.value(0), this);
    status->setObjectName(QStringLiteral("statusText"));
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignCenter);
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    row->addWidget(status, 0, Qt::AlignVCenter);
    FitStatus();
}

CommandStrip::~CommandStrip() = default;

CHoverButton* CommandStrip::ButtonAt(std::size_t index) const {
    return index < buttons.size() ? buttons[index] : nullptr;
}

bool CommandStrip::IsShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    return std::any_of(shortcuts.begin(), shortcuts.end(),
                       [&](const QKeySequence& bound) { return bound.matches(pressed) == QKeySequence::ExactMatch; });
}

// As wide as the widest text it will show, with a character's room beside
// it; as high as a line of its font with the same room.
void CommandStrip::FitStatus() {
    const QFontMetrics metrics = status->fontMetrics();
    int widest = 0;
    for (const QString& text : statusTexts) widest = std::max(widest, metrics.horizontalAdvance(text));
    const int frame = 2 * status->frameWidth();
    const int room = metrics.averageCharWidth();
    status->setMinimumSize(widest + frame + 2 * room, metrics.height() + frame + room);
}

void CommandStrip::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitStatus();
}

}  // namespace kalmo
