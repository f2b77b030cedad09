/*
 * Measures and gathers text for the text box. AvailableMemory reads the free memory, and
 * FitsInTextBox checks a text's bytes and lines against the cap and that memory. BoxTextCollector
 * receives the decrypt's output through the writer Writer() returns. It counts each write, turns
 * CR LF into LF, and decodes whole UTF-8 sequences into pieces. It keeps a sequence cut by the
 * write in carry until the next write. TakePieces belongs after the last write, since it flushes a
 * waiting CR and the carry. VisibleControls stands apart and turns control and bidi characters
 * into visible marks.
 */
#include "app/BoxText.h"

#include <QFile>

#include <unistd.h>
#include <algorithm>

#include "app/EditText.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

// Where the last UTF-8 sequence of `bytes` starts when it is cut short, or
// bytes.size() when it is whole.
std::size_t IncompleteTail(std::string_view bytes) {
    const std::size_t size = bytes.size();
    // Only the last three bytes are checked, because a cut-short sequence has at most three.
    // Example: a tail of E2 82: back=1 sees the continuation byte 82, back=2 sees lead E2 (length
    // 3 > 2), so the result is size-2. For a whole E2 82 AC, length 3 is not > 3, so the result is
    // size.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

QString Escaped(char16_t c) {
    const int width = c <= 0xFF ? 2 : 4;
    return (width == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
           QStringLiteral("%1").arg(static_cast<unsigned>(c), width, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

std::uint64_t AvailableMemory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (!line.startsWith("MemAvailable:")) continue;
            bool ok = false;
            // "MemAvailable:" is 13 characters. The rest, such as "  123456 kB", is trimmed and
            // split, and its first field is kibibytes.
            const qulonglong kib = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
            if (ok) return std::uint64_t{kib} * 1024;
        }
    }
    // This fallback gives 0 when either count fails. With 0, only an empty text fits the box.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool FitsInTextBox(std::uint64_t bytes, std::uint64_t lines, std::uint64_t available) {
    // The && tests the 64 MiB cap first, which keeps bytes*8 small. Example: 1 MiB in 10000 lines
    // needs 8 MiB plus 1,600,000 bytes of memory.
    return bytes <= kMaxBoxTextBytes && bytes * kBoxBytesPerTextByte + lines * kBoxBytesPerLine <= available;
}

BoxTextCollector::BoxTextCollector(std::uint64_t availableMemory) : available(availableMemory) {}

BoxTextCollector::~BoxTextCollector() {
    for (QString& piece : pieces) WipeText(piece);
    SecureWipe(carry);
}

StreamWriter BoxTextCollector::Writer() {
    return [this](std::string_view written) { return Take(written); };
}

bool BoxTextCollector::Take(std::string_view written) {
    // The counts include the refused write. Once refused, tooLarge stays set and the writer's
    // false ends the run.
    bytes += written.size();
    lines += static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\n'));
    if (!FitsInTextBox(bytes, lines, available)) {
        tooLarge = true;
        return false;
    }
    // CR LF becomes LF, also when the write ends between the two.
    std::string lf = std::move(carry);
    carry.clear();
    lf.reserve(lf.size() + written.size() + 1);
    for (const char c : written) {
        // A CR is held in pendingCr across writes. Example: "a\r" and then "\nb" gives "a", then
        // "\nb". A CR followed by anything but LF is put back.
        if (pendingCr && c != '\n') lf.push_back('\r');
        pendingCr = c == '\r';
        if (!pendingCr) lf.push_back(c);
    }
    Decode(lf, false);
    return true;
}

void BoxTextCollector::Decode(std::string& utf8, bool last) {
    // With last false, a cut sequence waits in carry. With last true, all of it is decoded, so a
    // truncated tail becomes U+FFFD.
    const std::size_t whole = last ? utf8.size() : IncompleteTail(utf8);
    carry.assign(utf8, whole, std::string::npos);
    if (whole > 0) pieces.push_back(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(whole)));
    // carry has already taken its copy, so the temporary buffer can be wiped.
    SecureWipe(utf8);
}

QStringList BoxTextCollector::TakePieces() {
    std::string rest = std::move(carry);
    carry.clear();
    // A CR still waiting for an LF at the end is kept as a CR.
    if (pendingCr) rest.push_back('\r');
    pendingCr = false;
    Decode(rest, true);
    carry.clear();
    QStringList taken;
    // The swap leaves pieces empty for any later writes.
    taken.swap(pieces);
    return taken;
}

QString VisibleControls(const QString& text, bool keepLineBreaks) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\n' && keepLineBreaks) {
            shown += ch;
        } else if (c < 0x20) {
            // Example: tab (0x09) becomes U+2409, and LF becomes U+240A when keepLineBreaks is
            // false.
            shown += QChar(char16_t(0x2400 + c));
        } else if (c == 0x7F) {
            shown += QChar(char16_t(0x2421));
        } else if ((c >= 0x80 && c < 0xA0) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            // C1 controls and bidi embeddings, overrides and isolates show as escapes instead of
            // acting on the display.
            shown += Escaped(c);
        } else {
            shown += ch;
        }
    }
    return shown;
}

}  // namespace kalmo
