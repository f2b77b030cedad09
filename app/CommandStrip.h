// The window's command strip: a frame holding the row of picture buttons,
// left to right in the order of the table they are made from, and the
// status box at its right end. Each button gets its picture, its tooltip
// followed by its shortcut ("Help me (F1)"), an accessible name and a
// shortcut of the window's; a click runs the button's command. A shortcut
// does not click by itself: it is announced (ShortcutPressed), so that the
// window first looks whether the command applies now.
//
// The buttons keep their pictures' size; the status box is as wide as the
// widest of its texts in its own font, so none is ever cut.
#pragma once

#include <QGroupBox>
#include <QKeySequence>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class QKeyEvent;
class QLabel;

namespace kalmo {

class CHoverButton;

class CommandStrip : public QGroupBox {
    Q_OBJECT
public:
    struct Command {
        const char* name;     // the button's object name
        const char* picture;  // its strip of pictures (resource path)
        const char* tip;      // tooltip and accessible name
        const char* keys;     // its shortcut, in portable text
        std::function<void()> run;
    };

    // statusTexts: every text the status box will show; it starts with the
    // first.
    CommandStrip(QWidget* parent, std::vector<Command> commands, const QStringList& statusTexts);
    ~CommandStrip() override;

    // The button of the table's row `index`; null past its end.
    CHoverButton* ButtonAt(std::size_t index) const;
    std::size_t Size() const { return buttons.size(); }
    QLabel* Status() const { return status; }
    // True when the key press is one of the strip's shortcuts.
    bool IsShortcut(const QKeyEvent& key) const;

signals:
    // A shortcut was pressed for the button of row `index`.
    void ShortcutPressed(std::size_t index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitStatus();

    std::vector<Command> commands;
    std::vector<CHoverButton*> buttons;
    std::vector<QKeySequence> shortcuts;
    QStringList statusTexts;
    QLabel* status = nullptr;
};

}  // namespace kalmo
