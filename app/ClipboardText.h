// The system clipboard as plain text, as the window's commands use it.
//
// Whether the clipboard holds text is learnt when the clipboard announces a
// change (and once at construction), never on demand: asking a clipboard
// owner that has hung can block for seconds, and the window asks every
// second. Reading and writing happen only on a user's command. Changed()
// passes the announcement on, so the window can follow it at once.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace kalmo {

class ClipboardText : public QObject {
    Q_OBJECT
public:
    explicit ClipboardText(QObject* parent = nullptr);
    ~ClipboardText() override;

    // True when the clipboard held text at its last change. Does not touch
    // the clipboard.
    bool HasText() const noexcept { return hasText; }

    // The clipboard's text, up to its first zero character; nullopt when the
    // clipboard holds no text.
    std::optional<QString> Read() const;

    // Replaces the clipboard's content by the text. With `secret`, clipboard
    // managers are asked not to keep a history of it.
    void Write(const QString& text, bool secret);

    // Empties the clipboard.
    void Clear();

signals:
    // The clipboard announced a change; HasText() holds the new answer.
    void Changed();

private:
    void OnChanged();

    bool hasText = false;
};

// The hint clipboard managers honour for text they should not record.
inline constexpr const char* kClipboardSecretHintFormat = "x-kde-passwordManagerHint";
inline constexpr const char* kClipboardSecretHintValue = "secret";

}  // namespace kalmo
