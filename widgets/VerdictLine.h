// One line that stays beside a text and says how far it can be trusted: an
// icon for the tone and a plain text, on a background tinted by the tone so
// that it reads in light and dark themes alike. Hover shows more (a
// fingerprint, say). The text is never read as markup: names in it may
// hold angle brackets.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace kalmo {

class VerdictLine : public QFrame {
    Q_OBJECT
public:
    enum class Tone { Good, Caution, Bad, Neutral };

    explicit VerdictLine(QWidget* parent = nullptr);

    // Shows the line; an empty text hides it.
    void Show(Tone tone, const QString& text, const QString& more = QString());
    void Clear() { Show(Tone::Neutral, QString()); }

    Tone CurrentTone() const { return m_tone; }
    QString Text() const;

    // The background for tone over the palette's window colour.
    static QColor Tint(Tone tone, const QColor& window);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Repaint();

    QLabel* m_icon;
    QLabel* m_text;
    Tone m_tone = Tone::Neutral;
};

}  // namespace kalmo
