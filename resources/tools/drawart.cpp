// Draws the program's artwork: the eight button strips, the panel bitmap, the
// emblem animation frames, the window icon, the dialog emblem and the row
// images of the key lists; and, in a mode of its own, the desktop icons
// (icons/). Run by make-art.sh, which also assembles the GIF; the pictures
// it writes are committed, so building the program needs neither this tool
// nor ImageMagick.
//
//   drawart OUTPUT_DIR FRAME_DIR
//   drawart --desktop-icons OUTPUT_DIR
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// The Emblem frames are filled with this colour, and the panel gradient is derived from it.
const QColor kGreen(0, 80, 40);  // the emblem background and the panel's base
// kGold is the accent ink of normal buttons, the hover border and the panel's outer edge lines.
// kGoldDark shades the emblem body, the dialog key and the panel's inner edge lines.
const QColor kGold(232, 197, 71);
const QColor kGoldDark(160, 118, 24);
// The symbol colour on normal buttons and the icon, and the colour of the emblem's name text.
const QColor kCream(250, 246, 228);
const QColor kInk(24, 40, 32);

// Symbols take their colours only through an Ink. This lets ButtonFrame recolour a symbol for each
// state and draw its shadow by passing all-black ink.
struct Ink {
    QColor fg;      // main symbol colour
    QColor accent;  // metal, rubber, highlight
    QColor dark;    // details on the accent
};

using Symbol = std::function<void(QPainter&, const Ink&)>;

// Round caps and joins give stroke ends and corners a rounded edge instead of a square one.
QPen RoundPen(const QColor& c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// ------------------------------------------------------------ symbols (36 x 36)

void Question(QPainter& p, const Ink& ink) {
    // All symbols draw in a 36 x 36 unit square. Here a 4.2-wide hook is drawn in fg, then a dot
    // of radius 2.7 at (18, 28.2) in accent.
    QPainterPath hook;
    hook.moveTo(12.5, 13.5);
    hook.cubicTo(12.0, 6.5, 24.5, 6.5, 24.0, 13.0);
    hook.cubicTo(23.8, 17.0, 18.0, 17.0, 18.0, 22.5);
    p.setPen(RoundPen(ink.fg, 4.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.accent);
    p.drawEllipse(QPointF(18, 28.2), 2.7, 2.7);
}

void Eraser(QPainter& p, const Ink& ink) {
    // save and restore enclose the rotation, so the two baseline strokes that follow are drawn
    // unrotated under the tilted eraser.
    p.save();
    p.translate(18.5, 16.5);
    p.rotate(-35);
    p.setPen(RoundPen(ink.dark, 1.2));
    p.setBrush(ink.fg);
    p.drawRoundedRect(QRectF(-12, -5.5, 24, 11), 2, 2);
    p.setBrush(ink.accent);
    // The accent end cap is 9 wide and is drawn over the left end of the 24-wide fg body.
    p.drawRoundedRect(QRectF(-12, -5.5, 9, 11), 2, 2);
    p.restore();
    p.setPen(RoundPen(ink.fg, 1.8));
    p.drawLine(QPointF(7, 29), QPointF(16, 29));
    p.drawLine(QPointF(19, 29), QPointF(29, 29));
}

// lift raises the whole shackle. When lift > 0, the left leg stops at 13.5 - lift instead of 17,
// short of the body top at 16, so the lock reads as open. With lift 5, the right leg runs from 17
// up to 7 and the left leg ends at 8.5. swing moves the left leg sideways; every call in this file
// passes 0.
void Padlock(QPainter& p, const Ink& ink, qreal lift, qreal swing) {
    QPainterPath shackle;
    shackle.moveTo(23.5, 17);
    shackle.lineTo(23.5, 12 - lift);
    shackle.cubicTo(23.5, 4.5 - lift, 12.5 - swing, 4.5 - lift, 12.5 - swing, 12 - lift);
    shackle.lineTo(12.5 - swing, (lift > 0 ? 13.5 - lift : 17));
    p.setPen(RoundPen(ink.fg, 3.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    // The gradient runs from y 16 to 30, exactly the top and bottom of the 14-high body below.
    QLinearGradient body(0, 16, 0, 30);
    body.setColorAt(0, ink.accent.lighter(115));
    body.setColorAt(1, ink.accent.darker(125));
    p.setPen(RoundPen(ink.dark, 1.0));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(9.5, 16, 17, 14), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.dark);
    // The keyhole is a circle with a 1.8-wide slot hanging below it.
    p.drawEllipse(QPointF(18, 21.5), 2.1, 2.1);
    p.drawRect(QRectF(17.1, 22, 1.8, 4.5));
}

void ClosedLock(QPainter& p, const Ink& ink) { Padlock(p, ink, 0, 0); }
// A lift of 5 draws the open shackle used for the decrypt strip.
void OpenLock(QPainter& p, const Ink& ink) { Padlock(p, ink, 5, 0); }

// The board colour is fixed rather than taken from ink, so it keeps the same brown in every state.
// The fg sheet sits on top of it and the accent clip at its top edge.
void Clipboard(QPainter& p, const Ink& ink) {
    p.setPen(RoundPen(ink.dark, 1.0));
    p.setBrush(QColor(176, 124, 64));
    p.drawRoundedRect(QRectF(8.5, 7.5, 19, 23), 2.5, 2.5);
    p.setBrush(ink.fg);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(11.5, 11, 13, 17));
    p.setPen(RoundPen(ink.dark, 1.2));
    for (qreal y : {15.5, 19.0, 22.5}) p.drawLine(QPointF(14, y), QPointF(22, y));
    p.setPen(RoundPen(ink.dark, 1.0));
    p.setBrush(ink.accent);
    p.drawRoundedRect(QRectF(13.5, 5.5, 9, 5), 1.5, 1.5);
}

// The back sheet is drawn darker, then the front sheet is drawn offset by (6, 5) over it, with
// accent lines of text.
void Sheets(QPainter& p, const Ink& ink) {
    p.setPen(RoundPen(ink.dark, 1.2));
    p.setBrush(ink.fg.darker(118));
    p.drawRoundedRect(QRectF(8, 6.5, 14, 18), 1.5, 1.5);
    p.setBrush(ink.fg);
    p.drawRoundedRect(QRectF(14, 11.5, 14, 18), 1.5, 1.5);
    p.setPen(RoundPen(ink.accent, 1.3));
    for (qreal y : {16.0, 19.5, 23.0}) p.drawLine(QPointF(17, y), QPointF(25, y));
}

// A key lying along the x axis: ring with its hole, shaft, two teeth.
struct KeyParts {
    // Coordinates are along the key's own x axis, so a caller can rotate and translate the whole
    // shape.
    QPointF ring;
    qreal ringRadius;
    QRectF shaft, tooth1, tooth2;
    QPointF hole;
    qreal holeRadius;
};

// simplified() merges the ring, shaft and teeth into one outline, so the pen traces only the outer
// edge and not the seams where the parts overlap. Subtracting the hole then punches it through,
// letting the background show.
QPainterPath KeyShape(const KeyParts& k) {
    QPainterPath key;
    key.addEllipse(k.ring, k.ringRadius, k.ringRadius);
    key.addRect(k.shaft);
    key.addRect(k.tooth1);
    key.addRect(k.tooth2);
    QPainterPath hole;
    hole.addEllipse(k.hole, k.holeRadius, k.holeRadius);
    return key.simplified().subtracted(hole);
}

void Key(QPainter& p, const Ink& ink) {
    p.save();
    // The key is drawn along x and turned 45 degrees about the cell centre. It spans -15 to 13
    // along its axis, so it fits across the diagonal.
    p.translate(18, 18);
    p.rotate(45);
    p.setPen(RoundPen(ink.dark, 1.0));
    p.setBrush(ink.accent);
    p.drawPath(KeyShape({QPointF(-8.5, 0), 6.5, QRectF(-3, -1.8, 15.5, 3.6), QRectF(6.5, 1.5, 2.5, 4),
                         QRectF(10.5, 1.5, 2.5, 3), QPointF(-10, 0), 2.2}));
    p.restore();
}

// A curved arrow turning back to the left: answer the message.
void ReplyArrow(QPainter& p, const Ink& ink) {
    // The curved stroke ends at x 13, inside the arrowhead that runs from its tip at 6 to its base
    // at 15, so the join is hidden.
    QPainterPath bend;
    bend.moveTo(28.5, 27.0);
    bend.cubicTo(28.5, 17.0, 22.0, 14.0, 13.0, 14.0);
    p.setPen(RoundPen(ink.fg, 4.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bend);
    QPainterPath head;
    head.moveTo(6.0, 14.0);
    head.lineTo(15.0, 6.5);
    head.lineTo(15.0, 21.5);
    head.closeSubpath();
    p.setPen(RoundPen(ink.accent, 1.5));
    p.setBrush(ink.accent);
    p.drawPath(head);
}

// ------------------------------------------------------------ button strips

enum State { Idle, Pressed, Hover, Disabled };

// The state chooses the face gradient, the border and the ink. Pressed reverses the gradient to
// dark on top and shifts the symbol by (1, 1). Hover brightens both, with a 2-wide gold border.
// Disabled greys everything and drops the symbol's shadow.
void ButtonFrame(QPainter& p, State state, const Symbol& symbol) {
    QColor top, bottom, border;
    Ink ink{kCream, kGold, kInk};
    switch (state) {
        case Idle:
            top = QColor(34, 128, 78);
            bottom = QColor(0, 74, 38);
            border = QColor(0, 46, 24);
            break;
        case Pressed:
            top = QColor(0, 52, 27);
            bottom = QColor(18, 100, 58);
            border = QColor(0, 30, 15);
            break;
        case Hover:
            top = QColor(76, 176, 116);
            bottom = QColor(10, 112, 60);
            border = kGold;
            ink.fg = QColor(255, 255, 255);
            ink.accent = QColor(255, 216, 90);
            break;
        case Disabled:
            top = QColor(174, 181, 177);
            bottom = QColor(140, 148, 144);
            border = QColor(116, 124, 120);
            ink = Ink{QColor(206, 212, 209), QColor(188, 194, 191), QColor(132, 140, 136)};
            break;
    }
    // The 33 x 33 face starts at 1.5, so the 1-wide border is centred on pixel centres and fills
    // whole pixel columns within the 36 cell.
    const QRectF face(1.5, 1.5, 33, 33);
    QLinearGradient g(0, 1, 0, 35);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, state == Hover ? 2.0 : 1.0));
    p.setBrush(g);
    p.drawRoundedRect(face, 6, 6);
    if (state == Idle || state == Hover) {
        // a soft sheen on the upper half
        QLinearGradient sheen(0, 2, 0, 18);
        sheen.setColorAt(0, QColor(255, 255, 255, 70));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawRoundedRect(QRectF(3, 3, 30, 15), 5, 5);
    }
    if (state == Pressed) {
        // An inner shadow along the top edge makes the pressed face look sunken.
        QLinearGradient inner(0, 2, 0, 10);
        inner.setColorAt(0, QColor(0, 0, 0, 90));
        inner.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(inner);
        p.drawRoundedRect(QRectF(2, 2, 32, 12), 5, 5);
    }
    p.save();
    if (state == Pressed) p.translate(1, 1);
    if (state != Disabled) {
        // drop shadow under the symbol
        p.save();
        p.translate(0.8, 1.2);
        p.setOpacity(0.35);
        // The shadow pass draws the same symbol in all-black ink, offset by (0.8, 1.2) at 35%
        // opacity, before the coloured pass covers it.
        symbol(p, Ink{QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0)});
        p.restore();
    }
    symbol(p, ink);
    p.restore();
}

// scale 2 draws the same strip at twice the size, for screens of two device
// pixels per pixel and buttons drawn larger.
QImage Strip(const Symbol& symbol, int scale = 1) {
    // Four 36 x 36 cells are laid out left to right in State order. Cell i starts at x = 36i, so
    // Hover occupies 72 to 108. At scale 2 the image is 288 x 72 and the painter is scaled, so the
    // drawing code stays the same.
    QImage strip(144 * scale, 36 * scale, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(36 * i, 0);
        // The clip keeps each state's drawing inside its own cell.
        p.setClipRect(0, 0, 36, 36);
        // The cast relies on Idle through Disabled being 0 to 3 in that order.
        ButtonFrame(p, static_cast<State>(i), symbol);
        p.restore();
    }
    return strip;
}

// ------------------------------------------------------------ panel

QImage Panel(int scale = 1) {
    // An opaque 120 x 31 image. The horizontal gradient darkens toward both edges.
    QImage img(120 * scale, 31 * scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QLinearGradient across(0, 0, 120, 0);
    across.setColorAt(0.0, kGreen.darker(130));
    across.setColorAt(0.12, kGreen);
    across.setColorAt(0.55, QColor(20, 116, 66));
    across.setColorAt(0.88, kGreen);
    across.setColorAt(1.0, kGreen.darker(140));
    p.fillRect(QRect(0, 0, 120, 31), across);
    // Vertical pinstripes survive being stretched down a tall panel.
    for (int x = 8; x < 114; x += 7) {
        p.setPen(QPen(QColor(255, 255, 255, (x / 7) % 2 ? 22 : 12), 1));
        p.drawLine(x, 0, x, 31);
    }
    // Drawn over the stripes: light at the top, clear in the middle, shaded at the bottom.
    QLinearGradient down(0, 0, 0, 31);
    down.setColorAt(0, QColor(255, 255, 255, 28));
    down.setColorAt(0.5, QColor(0, 0, 0, 0));
    down.setColorAt(1, QColor(0, 0, 0, 60));
    p.fillRect(QRect(0, 0, 120, 31), down);
    // The edge lines mirror about x 59.5: gold at 3 and 116, dark gold at 5 and 114.
    p.setPen(QPen(kGold, 1));
    p.drawLine(3, 0, 3, 31);
    p.drawLine(116, 0, 116, 31);
    p.setPen(QPen(kGoldDark, 1));
    p.drawLine(5, 0, 5, 31);
    p.drawLine(114, 0, 114, 31);
    return img;
}

// ------------------------------------------------------------ emblem (90 x 110)

struct LockScene {
    qreal lift = 0;       // shackle raised by this many pixels
    bool locked = false;  // keyhole lit
    qreal glint = -1;     // x of the sweeping highlight, -1 for none
    bool sparkle = false;
};

// A four-pointed star. Each quadTo has its control point at the centre, so the edges bow inward
// between the points.
void Sparkle(QPainter& p, QPointF c, qreal r) {
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    star.quadTo(c, QPointF(c.x() + r, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() + r));
    star.quadTo(c, QPointF(c.x() - r, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() - r));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 248, 200));
    p.drawPath(star);
}

// An opaque 90 x 110 scene on kGreen. Each animation frame is a crop of one scene, so the pixels
// outside the changed area match the previous frame.
QImage Emblem(const LockScene& s) {
    QImage img(90, 110, QImage::Format_RGB32);
    img.fill(kGreen);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // shackle
    QPainterPath shackle;
    shackle.moveTo(58, 56);
    shackle.lineTo(58, 34 - s.lift);
    shackle.cubicTo(58, 14 - s.lift, 32, 14 - s.lift, 32, 34 - s.lift);
    // This uses the same open rule as Padlock. When raised, the left leg ends at 44 - lift. When
    // closed, it reaches 56, below the body top at 48.
    shackle.lineTo(32, s.lift > 0 ? 44 - s.lift : 56);
    // The shackle is drawn twice, dark at 9 wide and then light at 5 wide on top, which leaves a
    // dark outline.
    p.setPen(RoundPen(QColor(70, 78, 74), 9));
    p.drawPath(shackle);
    p.setPen(RoundPen(QColor(214, 222, 218), 5));
    p.drawPath(shackle);

    // body
    const QRectF body(21, 48, 48, 40);
    QLinearGradient g(0, body.top(), 0, body.bottom());
    g.setColorAt(0, QColor(250, 224, 120));
    g.setColorAt(0.5, kGold);
    g.setColorAt(1, kGoldDark);
    p.setPen(QPen(QColor(110, 80, 10), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(body, 7, 7);
    if (s.glint >= 0) {
        p.save();
        // The glint band is 16 wide, centred on s.glint and clipped to the body inset by 1, so it
        // stays inside the body's outline.
        p.setClipRect(body.adjusted(1, 1, -1, -1));
        QLinearGradient band(s.glint - 8, 0, s.glint + 8, 0);
        band.setColorAt(0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 240, 200));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRect(body);
        p.restore();
    }
    // A locked scene lights the keyhole green; otherwise it is dark brown.
    const QColor hole = s.locked ? QColor(90, 230, 140) : QColor(60, 40, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(hole);
    p.drawEllipse(QPointF(45, 64), 5, 5);
    QPainterPath slot;
    slot.moveTo(42.5, 66);
    slot.lineTo(47.5, 66);
    slot.lineTo(49, 79);
    slot.lineTo(41, 79);
    slot.closeSubpath();
    p.drawPath(slot);

    // name plate
    QFont font("DejaVu Sans", 11, QFont::Bold);
    // setPixelSize overrides the 11-point size, so the text is 15 pixels high whatever the
    // screen's resolution. It is centred in the bottom 20 rows, from 90 to 110.
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(kCream);
    p.drawText(QRectF(0, 90, 90, 20), Qt::AlignCenter, "Kalmo");

    if (s.sparkle) {
        // Both stars fall inside the sparkle crop (6, 8, 78, 32). For example, the star at (74,
        // 18) with radius 8 covers x 66 to 82 and y 10 to 26.
        Sparkle(p, QPointF(74, 18), 8);
        Sparkle(p, QPointF(16, 30), 4.5);
    }
    return img;
}

// ------------------------------------------------------------ small pictures

// The program's icon on a 36 x 36 square: the window's icon, and the
// desktop's at every size (DrawApplicationIcons).
void PaintIcon(QPainter& p) {
    // A rounded green square with the closed lock in the normal button ink, which is the same
    // symbol as the encrypt strip.
    QLinearGradient g(0, 0, 0, 36);
    g.setColorAt(0, QColor(34, 128, 78));
    g.setColorAt(1, kGreen);
    p.setPen(QPen(QColor(0, 46, 24), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 34, 34), 7, 7);
    ClosedLock(p, Ink{kCream, kGold, kInk});
}

QImage Icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The 36-unit drawing is scaled to the requested size. For example, a size of 256 gives a
    // factor of about 7.11.
    p.scale(size / 36.0, size / 36.0);
    PaintIcon(p);
    return img;
}

QImage DialogEmblem() {
    // A transparent 70 x 89 picture: a closed padlock with a green body, a gold key lying across
    // it, and a flat shadow beneath.
    QImage img(70, 89, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // padlock
    QPainterPath shackle;
    // Both legs end at 40, inside the body whose top is at 36, so this shackle is drawn closed.
    shackle.moveTo(48, 40);
    shackle.lineTo(48, 24);
    shackle.cubicTo(48, 6, 22, 6, 22, 24);
    shackle.lineTo(22, 40);
    p.setPen(RoundPen(QColor(70, 78, 74), 8));
    p.drawPath(shackle);
    p.setPen(RoundPen(QColor(214, 222, 218), 4.5));
    p.drawPath(shackle);
    QLinearGradient g(0, 36, 0, 76);
    g.setColorAt(0, QColor(60, 150, 96));
    g.setColorAt(1, kGreen);
    p.setPen(QPen(QColor(0, 40, 20), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(11, 36, 48, 40), 7, 7);
    // key resting in the lock
    p.save();
    p.translate(35, 56);
    p.rotate(-30);
    // The gradient runs along the key's length in its rotated frame, from light gold at the ring
    // end to dark gold at the teeth.
    QLinearGradient kg(-26, -9, 26, 9);
    kg.setColorAt(0, QColor(252, 228, 130));
    kg.setColorAt(1, kGoldDark);
    p.setPen(QPen(QColor(110, 80, 10), 1.2));
    p.setBrush(kg);
    p.drawPath(KeyShape({QPointF(-17, 0), 9, QRectF(-9, -2.6, 34, 5.2), QRectF(16, 2, 3.5, 7), QRectF(21.5, 2, 3.5, 5),
                         QPointF(-19, 0), 3.2}));
    p.restore();
    // shadow
    QRadialGradient shadow(QPointF(35, 84), 26);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(35, 84), 26, 4);
    return img;
}

// Row images of the key lists: white is their mask colour, so they are drawn
// on white. Private list: key, closed lock; public list: key, open lock.
QImage RowImages(bool isPrivate) {
    // Two 16 x 16 cells on white: the key on the left and the padlock on the right.
    QImage img(32, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Ink ink = isPrivate ? Ink{QColor(60, 60, 60), QColor(222, 178, 40), QColor(90, 62, 0)}
                              : Ink{QColor(60, 60, 60), QColor(120, 170, 220), QColor(20, 60, 110)};
    p.save();
    // Scaling by 16/36 fits the 36-unit symbol into a 16-pixel cell.
    p.scale(16.0 / 36.0, 16.0 / 36.0);
    p.translate(0, 0);
    Key(p, Ink{ink.fg, ink.accent, ink.dark});
    p.restore();
    p.save();
    p.translate(16, 0);
    p.scale(16.0 / 36.0, 16.0 / 36.0);
    // Moves the padlock up 2 units, which is about 0.9 pixels.
    p.translate(0, -2);
    // The shackle is grey in both lists. Public rows pass lift 5, giving an open lock; private
    // rows pass 0.
    Padlock(p, Ink{QColor(90, 96, 92), ink.accent, ink.dark}, isPrivate ? 0 : 5, 0);
    p.restore();
    return img;
}

bool Save(const QImage& img, const QString& path) {
    // Reports the path on stderr and returns false. Callers combine the results with &=, so every
    // file is still attempted after a failure.
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "drawart: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// ------------------------------------------------------------ desktop icons

// The icon as a scalable picture: the same painter calls, recorded as SVG on
// a 256-unit canvas.
bool SaveIconSvg(const QString& path) {
    // Scaling by 256/36 makes the same PaintIcon calls fill the whole canvas.
    constexpr int kCanvas = 256;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kCanvas, kCanvas));
    svg.setViewBox(QRect(0, 0, kCanvas, kCanvas));
    svg.setResolution(96);
    svg.setTitle(QStringLiteral("KalmoClipBoard"));
    svg.setDescription(QStringLiteral("The KalmoClipBoard icon"));
    QPainter p;
    // A painter that cannot begin on the generator means the file could not be written. The result
    // of end() is what the function returns.
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "drawart: cannot write %s\n", qPrintable(path));
        return false;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kCanvas / 36.0, kCanvas / 36.0);
    PaintIcon(p);
    return p.end();
}

// drawart --desktop-icons DIR: the icon the desktop shows for the program
// (menus, docks, software centres) at the sizes installed into the hicolor
// theme, and as SVG.
int DrawDesktopIcons(const QString& out) {
    bool ok = true;
    // Writes kalmoclipboard-48.png, -128.png and -256.png. Because of &=, a failed size does not
    // stop the ones after it.
    for (const int size : {48, 128, 256}) ok &= Save(Icon(size), out + QString("kalmoclipboard-%1.png").arg(size));
    ok &= SaveIconSvg(out + "kalmoclipboard.svg");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the tool run without a display. It is set before QGuiApplication
    // is constructed, which is when the platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The desktop-icons form is checked first, because both forms take exactly two arguments.
    if (argc == 3 && std::strcmp(argv[1], "--desktop-icons") == 0)
        return DrawDesktopIcons(QString::fromLocal8Bit(argv[2]) + "/");
    if (argc != 3) {
        std::fprintf(stderr, "usage: drawart OUTPUT_DIR FRAME_DIR\n       drawart --desktop-icons OUTPUT_DIR\n");
        return 2;
    }
    // The trailing slash lets file names be appended directly.
    const QString out = QString::fromLocal8Bit(argv[1]) + "/";
    const QString frames = QString::fromLocal8Bit(argv[2]) + "/";
    bool ok = true;
    // The button strips and the panel at 1x ("strip_help.png") and 2x
    // ("strip_help@2x.png").
    const std::pair<Symbol, const char*> strips[] = {
        {Question, "strip_help"},   {Eraser, "strip_wipe"}, {OpenLock, "strip_decrypt"}, {ClosedLock, "strip_encrypt"},
        {Clipboard, "strip_paste"}, {Sheets, "strip_copy"}, {Key, "strip_keys"},
        {ReplyArrow, "strip_reply"}};
    // Each strip and the panel are written twice. The @2x files are drawn at scale 2.
    for (const int scale : {1, 2}) {
        const QString suffix = scale == 1 ? ".png" : "@2x.png";
        for (const auto& [symbol, name] : strips) ok &= Save(Strip(symbol, scale), out + name + suffix);
        ok &= Save(Panel(scale), out + "panel" + suffix);
    }
    ok &= Save(Icon(32), out + "icon.png");
    ok &= Save(Icon(64), out + "kalmoclipboard.png");
    ok &= Save(DialogEmblem(), out + "emblem_key.png");
    ok &= Save(RowImages(true), out + "keys_private.png");
    ok &= Save(RowImages(false), out + "keys_public.png");

    // Emblem frames: each is the changed part of the scene, cropped; the
    // list gives file, delay (1/100 s), disposal and offset for the GIF.
    struct Step {
        LockScene scene;
        QRect area;
        int delay;
        const char* dispose;
    };
    // Each crop covers what changes from the frame before. shackleArea covers the falling shackle
    // down to y 50. bodyArea is the body (21, 48, 48, 40) with 1 pixel to spare. sparkleArea holds
    // both stars.
    const QRect whole(0, 0, 90, 110);
    const QRect shackleArea(24, 0, 42, 50);
    const QRect bodyArea(20, 47, 50, 42);
    const QRect sparkleArea(6, 8, 78, 32);
    // The first frame is whole, with the shackle up 10, held for 0.8 s. The shackle then falls
    // through 7 and 3.5 to 0, and the keyhole lights. A glint crosses at x 24, 45 and 66 with
    // disposal Previous, so each band is undone before the next. Sparkles close the sequence.
    const Step steps[] = {
        {{10, false, -1, false}, whole, 80, "None"},          {{7, false, -1, false}, shackleArea, 8, "None"},
        {{3.5, false, -1, false}, shackleArea, 8, "None"},    {{0, false, -1, false}, shackleArea, 12, "None"},
        {{0, true, -1, false}, bodyArea, 40, "None"},         {{0, true, 24, false}, bodyArea, 6, "Previous"},
        {{0, true, 45, false}, bodyArea, 6, "Previous"},      {{0, true, 66, false}, bodyArea, 6, "Previous"},
        {{0, true, -1, true}, sparkleArea, 70, "Background"},
    };
    QFile list(frames + "frames.txt");
    // When the list cannot be created, the tool exits with 1 and no message.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream listOut(&list);
    int n = 0;
    for (const Step& step : steps) {
        // The index is zero-padded to two digits, giving frame00.png through frame08.png.
        const QString name = QString("frame%1.png").arg(n++, 2, 10, QChar('0'));
        ok &= Save(Emblem(step.scene).copy(step.area), frames + name);
        // One line per frame, for example "frame05.png 6 Previous 20 47": file name, delay,
        // disposal, then the crop's x and y.
        listOut << name << ' ' << step.delay << ' ' << step.dispose << ' ' << step.area.x() << ' ' << step.area.y()
                << '\n';
    }
    return ok ? 0 : 1;
}
