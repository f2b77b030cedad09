#include "app/WindowControls.h"

#include "widgets/VerdictLine.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/AppTexts.h"
#include "app/CommandStrip.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/PicturePanel.h"
#include "widgets/VerdictLine.h"

namespace kalmo {

namespace {

// Background of the animation, and how often it plays after its first pass.
const QColor kAnimationBackground(0, 80, 40);
constexpr int kAnimationLoops = 2;

constexpr const char* kPanelPicture = ":/kalmo/panel.png";
constexpr const char* kAnimationPicture = ":/kalmo/emblem.gif";

QString Latin(const char* text) { return QString::fromLatin1(text); }

// The text box wishes for kTextColumns by kTextLines of its font: the
// window's first size follows from it.
class MessageTextBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int frame = 2 * frameWidth();
        return QSize(metrics.averageCharWidth() * kTextColumns + frame + verticalScrollBar()->sizeHint().width(),
                     metrics.lineSpacing() * kTextLines + frame);
    }
};

void MakeArt(QWidget* window, WindowControls& made) {
    made.panel = new PicturePanel(window);
    made.panel->setObjectName(QStringLiteral("picturePanel"));
    made.panel->SetTextAlignment(Qt::AlignVCenter);
    (void)made.panel->LoadBitmap(Latin(kPanelPicture));

    made.animation = new AnimatedPicture(made.panel);
    made.animation->setObjectName(QStringLiteral("animation"));
    if (made.animation->Load(Latin(kAnimationPicture))) {
        made.animation->SetBkColor(kAnimationBackground);
        made.animation->SetLoopLimit(kAnimationLoops);
        made.animation->Draw();
        made.animation->setFixedSize(made.animation->PictureSize());
    } else {
        made.animation->hide();
    }
    // The panel is as wide as the animation with its margins, and as tall
    // as the window lets it be.
    auto* onPanel = new QVBoxLayout(made.panel);
    onPanel->addWidget(made.animation, 0, Qt::AlignHCenter | Qt::AlignTop);
    onPanel->addStretch(1);
    made.panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void MakeBoxes(QWidget* window, WindowControls& made) {
    made.text = new MessageTextBox(window);
    made.text->setObjectName(QStringLiteral("textBox"));
    made.text->setAccessibleName(Latin(kAccessibleText));
    // Long lines wrap at the box's edge; the text itself keeps its lines.
    made.text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    made.text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    made.text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    made.text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made.text->setTabChangesFocus(true);

    made.subject = new QLineEdit(window);
    made.subject->setObjectName(QStringLiteral("subjectBox"));
    made.subject->setAccessibleName(Latin(kAccessibleSubject));

    made.subjectLabel = new QLabel(Latin(kSubjectLabel), window);
    made.subjectLabel->setObjectName(QStringLiteral("subjectLabel"));
    made.subjectLabel->setTextFormat(Qt::PlainText);
    made.subjectLabel->setAlignment(Qt::AlignCenter);
    made.subjectLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    made.subjectLabel->setBuddy(made.subject);
    made.subjectLabel->setMargin(made.subjectLabel->fontMetrics().averageCharWidth() / 2);

    QFont font(Latin(kTextFontFamily));
    if (!QFontDatabase::hasFamily(Latin(kTextFontFamily))) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kTextFontPoints);
    made.text->setFont(font);
    made.subject->setFont(font);
    made.text->setMinimumHeight(QFontMetrics(font).lineSpacing() * kLeastTextLines + 2 * made.text->frameWidth());
}

}  // namespace

WindowControls MakeWindowControls(QWidget* window) {
    WindowControls made;
    MakeArt(window, made);
    MakeBoxes(window, made);
    made.signature = new VerdictLine(window);
    made.signature->setObjectName(QStringLiteral("signature"));
    return made;
}

void LayOutWindow(QWidget* window, CommandStrip* strip, const WindowControls& controls) {
    // The rows stand apart by half a line of the window's font, and the
    // strip by a whole line, as they always have.
    const int apart = window->fontMetrics().height() / 2;
    auto* subjectRow = new QHBoxLayout;
    subjectRow->setSpacing(apart);
    subjectRow->addWidget(controls.subjectLabel);
    subjectRow->addWidget(controls.subject, 1);

    auto* column = new QVBoxLayout;
    column->setSpacing(apart);
    column->addWidget(strip);
    column->addSpacing(apart);
    column->addLayout(subjectRow);
    column->addWidget(controls.signature);
    column->addWidget(controls.text, 1);

    auto* root = new QHBoxLayout(window);
    root->addWidget(controls.panel);
    root->addLayout(column, 1);
}

}  // namespace kalmo
