/*
 * Paints the main window's skin and its button and slider-thumb pictures at a chosen pixel scale.
 * The constructor fills the union of rounded shapes into a coverage field, blurs and re-thresholds
 * it into a filleted mask, lights a second blur of that mask as a bevel, adds a vertical gradient,
 * a sheen and faint grain, paints the fixed panels and captions on top, and finally marks every
 * pixel off the body with the Outside colour. compose copies that body image, paints every button
 * over it with one of them in a chosen look, then stamps the Outside colour back; skin and button
 * crop or convert its result. thumb paints a separate transparent picture. All vector drawing is
 * written in client pixels and enlarged through QPainter::scale, so each shape is described once
 * for every scale.
 */
#include "SkinPainter.h"

#include "skin/SkinLayout.h"
#include "skin/SkinShapes.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace art {

using tb::ButtonPlace;
using tb::mainButtonPlaces;

namespace {

// The palette: the deep blues of the dialogs' default theme, lit from the top left.
const QColor BodyTop("#2d4d7c"), BodyMiddle("#1f3659"), BodyBottom("#14233b");
// Rim colours every pixel whose mask is zero before the outline is cut, and is the colour the lit
// body blends toward along its anti-aliased edge.
const QColor Rim("#060b14");
const QColor Highlight("#b4d4f7"), Shadow("#02050b");
const QColor Accent("#5aa0ff"), AccentLight("#9cc8ff");
const QColor Engraving("#8eb1dc");
// Pure red marks pixels outside the body; the code compares raw QRgb values with Outside.rgb(), so
// any body pixel that came out exactly this colour would be treated as outside too.
const QColor Outside(255, 0, 0);

// ---- Float images for the body's silhouette and bevel ------------------------------------

struct Field {
    // A row-major float image, w columns by h rows, zero at construction. at() indexes without
    // checks, while get() clamps coordinates to the nearest edge, so the blur and gradient code
    // can read one pixel past any border and get the border value; get needs w and h above zero.
    int w = 0, h = 0;
    std::vector<float> v;
    Field(int width, int height) : w(width), h(height), v(static_cast<size_t>(width) * height, 0.f) {}
    float &at(int x, int y) { return v[static_cast<size_t>(y) * w + x]; }
    float get(int x, int y) const
    {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return v[static_cast<size_t>(y) * w + x];
    }
};

// One pass of a box blur along rows, then along columns; three passes come close to a Gaussian.
void boxBlur(Field &f, int radius)
{
    // line holds one finished row or column, because writing results straight back would feed
    // already-blurred samples into sums still to be made for the same line.
    std::vector<float> line;
    const float norm = 1.f / static_cast<float>(2 * radius + 1);
    // pass blurs count lines of length samples; read(i, j) and write(i, j, v) map line i, position
    // j onto the field, so one body serves both rows and columns.
    auto pass = [&](int count, int length, auto read, auto write) {
        line.resize(static_cast<size_t>(length));
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            // Primes the window centred on position 0, clamping positions before the start to the
            // first sample, as get does at borders. With radius 1 over samples a, b, c, d the sum
            // is 2a+b, so line[0] is (2a+b)/3.
            for (int k = -radius; k <= radius; ++k)
                sum += read(i, std::clamp(k, 0, length - 1));
            for (int j = 0; j < length; ++j) {
                line[static_cast<size_t>(j)] = sum * norm;
                // Slides one step: adds the sample entering on the right and drops the one leaving
                // on the left, both clamped. In the example the sum becomes 2a+b+c-a = a+b+c, so
                // line[1] is (a+b+c)/3; each output costs two reads whatever the radius.
                sum += read(i, std::min(j + radius + 1, length - 1)) - read(i, std::max(j - radius, 0));
            }
            for (int j = 0; j < length; ++j)
                write(i, j, line[static_cast<size_t>(j)]);
        }
    };
    // Rows first (h lines of w samples), then columns over the row-blurred data; a radius of 0
    // leaves the field unchanged.
    pass(f.h, f.w, [&](int y, int x) { return f.get(x, y); }, [&](int y, int x, float v) { f.at(x, y) = v; });
    pass(f.w, f.h, [&](int x, int y) { return f.get(x, y); }, [&](int x, int y, float v) { f.at(x, y) = v; });
}

void gaussian(Field &f, int radius)
{
    // Three passes of width 2r+1 give a bell-shaped kernel 6r+1 wide with variance r(r+1), the
    // figure the bevel's gain in the constructor is built on.
    for (int i = 0; i < 3; ++i)
        boxBlur(f, radius);
}

// ---- The outline -------------------------------------------------------------------------

// The body: a main panel, the ear that carries the side buttons, the arc of transport keys and
// the round pod of the convert button. The joins are rounded afterwards by blurring.
QPainterPath bodyPath()
{
    QPainterPath main, ear, lower, arc, pod;
    // Coordinates are client pixels: the main panel spans x 60 to 432 and y 0 to 360, the ear x 4
    // to 96, the lower strip reaches y 412, the closed arc shape reaches down to about y 461
    // between x 56 and 294, and the pod is an ellipse 84 by 76 centred at (379, 408).
    main.addRoundedRect(QRectF(60, 0, 372, 360), 20, 20);
    ear.addRoundedRect(QRectF(4, 54, 92, 236), 24, 24);
    lower.addRoundedRect(QRectF(56, 328, 376, 84), 22, 22);
    arc.moveTo(56, 340);
    arc.lineTo(56, 410);
    arc.cubicTo(56, 440, 84, 452, 130, 456);
    arc.cubicTo(180, 461, 240, 461, 266, 457);
    arc.cubicTo(286, 453, 294, 442, 294, 420);
    arc.lineTo(294, 340);
    arc.closeSubpath();
    pod.addEllipse(QPointF(379, 408), 42, 38);
    // united merges the overlapping pieces into one outline, which the constructor fills white as
    // the hard silhouette.
    return main.united(ear).united(lower).united(arc).united(pod);
}

// ---- Small drawing helpers ---------------------------------------------------------------

QColor mix(const QColor &a, const QColor &b, double t)
{
    // t is clamped to 0..1, so callers may pass ratios that overshoot, such as the lighting terms;
    // the result is opaque because fromRgbF gets no alpha, which defaults to 1.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Takes the colour by value and returns it with only its alpha replaced, a in 0..1.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// A panel pressed into the body: lit on its lower right lip, shadowed inside along the top.
void drawRecess(QPainter &p, const QRectF &r, double radius, const QColor &top, const QColor &bottom,
                double innerShadow = 0.55)
{
    // The highlight rectangle grows mostly right and down, the shadow rectangle mostly up and left
    // and is painted after it, so the shadow hides the highlight except for a thin lit lip along
    // the lower right and leaves a dark lip along the upper left.
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Highlight, 0.20));
    p.drawRoundedRect(r.adjusted(-0.5, -0.5, 1.2, 1.2), radius + 1, radius + 1);
    p.setBrush(alpha(Shadow, 0.75));
    p.drawRoundedRect(r.adjusted(-1.2, -1.2, 0.4, 0.4), radius + 1, radius + 1);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setBrush(fill);
    // The recess's own fill runs from top colour to bottom colour and covers the middle of both
    // lips.
    p.drawRoundedRect(r, radius, radius);
    // The inner shadow under the top edge and along the left.
    QPainterPath inside;
    inside.addRoundedRect(r, radius, radius);
    // save/restore scopes the clip, so later drawing is not confined to this recess.
    p.save();
    p.setClipPath(inside);
    // The top shade fades to nothing 7 pixels below the top edge; the side shade fades over 4
    // pixels at 0.6 of the strength, 0.48 for the tracks' innerShadow of 0.8.
    QLinearGradient shade(r.topLeft(), r.topLeft() + QPointF(0, 7));
    shade.setColorAt(0, alpha(Shadow, innerShadow));
    shade.setColorAt(1, alpha(Shadow, 0));
    p.fillRect(r, shade);
    QLinearGradient side(r.topLeft(), r.topLeft() + QPointF(4, 0));
    side.setColorAt(0, alpha(Shadow, innerShadow * 0.6));
    side.setColorAt(1, alpha(Shadow, 0));
    p.fillRect(r, side);
    p.restore();
}

QPainterPath textPath(const QString &text, const QFont &font, QPointF centre)
{
    QPainterPath path;
    // addText puts the baseline at y 0, so the glyphs sit mostly above the origin; translating by
    // the bounding box's centre puts the drawn ink at centre. A box centred at (4, -5) moved to
    // (100, 50) shifts by (96, 55).
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(centre - box.center());
    return path;
}

QFont font(int pixels, int weight, double spacing = 0, const char *family = "DejaVu Sans")
{
    // Letter spacing is absolute, in pixels added between letters; unhinted outlines are requested
    // so the paths are not fitted to the pixel grid.
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// ---- Glyphs ------------------------------------------------------------------------------

QPainterPath triangle(QPointF tip, double width, double height, bool right)
{
    QPainterPath t;
    // dir puts the base behind the tip: tip (10, 0), width 4, height 6 and right give base corners
    // (6, -3) and (6, 3).
    const double dir = right ? 1 : -1;
    t.moveTo(tip);
    t.lineTo(tip.x() - dir * width, tip.y() - height / 2);
    t.lineTo(tip.x() - dir * width, tip.y() + height / 2);
    t.closeSubpath();
    return t;
}

QPainterPath roundedBar(QRectF r, double radius)
{
    QPainterPath b;
    b.addRoundedRect(r, radius, radius);
    return b;
}

QPainterPath stroked(const QPainterPath &line, double width)
{
    // Returns the filled region a pen of this width covers along the path, with round ends and
    // corners, half the width on each side, so it can be united or subtracted like any other
    // shape.
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line);
}

QPainterPath arrow(QPointF c, double size, bool up)
{
    // d is -1 for up, putting the head's tip 0.55 size above c and its base 0.02 size above; the
    // stem lies on the other side of c, and a thin stroke of the head rounds its corners before
    // the three are united.
    const double d = up ? -1 : 1;
    QPainterPath head;
    head.moveTo(c.x(), c.y() + d * size * 0.55);
    head.lineTo(c.x() - size * 0.5, c.y() + d * size * 0.02);
    head.lineTo(c.x() + size * 0.5, c.y() + d * size * 0.02);
    head.closeSubpath();
    QPainterPath stem = roundedBar(QRectF(c.x() - size * 0.16, c.y() - (up ? -size * 0.1 : size * 0.5),
                                          size * 0.32, size * 0.6),
                                   size * 0.08);
    QPainterPath stroke = stroked(head, size * 0.12);
    return head.united(stem).united(stroke);
}

QPainterPath gear(QPointF c, double r)
{
    QPainterPath g;
    // The outline is 16 sectors of pi/8 each: even sectors lie at full radius as teeth, odd ones
    // at 0.74 of it as gaps, and neighbouring sectors share the angle where they meet, so the
    // steps join by radial edges. For the options button r is 7.5, giving roots at 5.55 and a hole
    // of radius 2.4.
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * std::numbers::pi / teeth, a1 = (i + 0.5) * std::numbers::pi / teeth;
        const double rr = i % 2 == 0 ? r : r * 0.74;
        const QPointF p0 = c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr);
        const QPointF p1 = c + QPointF(std::cos(a1) * rr, std::sin(a1) * rr);
        // The first point starts the path; every later one draws the radial edge between a tooth
        // and a gap.
        if (i == 0)
            g.moveTo(p0);
        else
            g.lineTo(p0);
        g.lineTo(p1);
    }
    g.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, r * 0.32, r * 0.32);
    return g.subtracted(hole);
}

QPainterPath folder(QPointF c, double s)
{
    // The folder is 1.05 s wide and 0.78 s tall, set 0.04 s lower so that together with the tab
    // above it the glyph spans about 0.45 s above c and 0.43 s below.
    const double w = s * 1.05, h = s * 0.78;
    const QRectF r(c.x() - w / 2, c.y() - h / 2 + s * 0.04, w, h);
    QPainterPath back;
    back.moveTo(r.left(), r.top() + h * 0.12);
    back.lineTo(r.left() + w * 0.38, r.top() + h * 0.12);
    back.lineTo(r.left() + w * 0.46, r.top() - h * 0.06);
    back.lineTo(r.left() + w * 0.12, r.top() - h * 0.06);
    back.closeSubpath();
    // Stroking the tab's outline and uniting it with its fill rounds its corners by half the 0.1 s
    // width.
    QPainterPath tab = stroked(back, s * 0.1).united(back);
    QPainterPath body = roundedBar(QRectF(r.left(), r.top() + h * 0.1, w, h * 0.9), s * 0.08);
    // The open front flap, slanted, cut out from the body so the folder reads as opened.
    QPainterPath flap;
    flap.moveTo(r.left() + w * 0.18, r.top() + h * 0.38);
    flap.lineTo(r.right() + w * 0.06, r.top() + h * 0.38);
    flap.lineTo(r.right() - w * 0.1, r.bottom());
    flap.lineTo(r.left(), r.bottom());
    flap.closeSubpath();
    // The flap's outline stroke is 0.13 s wide; cutting it from the body and then adding the flap
    // back leaves a gap of half that width, 0.065 s, around the flap.
    QPainterPath gap = stroked(flap, s * 0.13);
    return tab.united(body).subtracted(gap).united(flap);
}

QPainterPath floppy(QPointF c, double s)
{
    // The disk is an s-by-s square with its top-right corner cut off 0.2 s deep and the other
    // three corners rounded by 0.1 s.
    const QRectF r(c.x() - s / 2, c.y() - s / 2, s, s);
    QPainterPath disk;
    disk.moveTo(r.left() + s * 0.1, r.top());
    disk.lineTo(r.right() - s * 0.2, r.top());
    disk.lineTo(r.right(), r.top() + s * 0.2);
    disk.lineTo(r.right(), r.bottom() - s * 0.1);
    disk.quadTo(r.right(), r.bottom(), r.right() - s * 0.1, r.bottom());
    disk.lineTo(r.left() + s * 0.1, r.bottom());
    disk.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - s * 0.1);
    disk.lineTo(r.left(), r.top() + s * 0.1);
    disk.quadTo(r.left(), r.top(), r.left() + s * 0.1, r.top());
    disk.closeSubpath();
    QPainterPath shutter = roundedBar(QRectF(r.left() + s * 0.24, r.top() + s * 0.0, s * 0.46, s * 0.3), s * 0.04);
    QPainterPath label = roundedBar(QRectF(r.left() + s * 0.18, r.top() + s * 0.5, s * 0.64, s * 0.38), s * 0.05);
    QPainterPath slot = roundedBar(QRectF(r.left() + s * 0.52, r.top() + s * 0.04, s * 0.1, s * 0.2), s * 0.02);
    // The slot is taken out of the shutter first, so it stays solid inside the shutter's hole;
    // then the shutter and the label are cut through the disk.
    return disk.subtracted(shutter.subtracted(slot)).subtracted(label);
}

QPainterPath cycle(QPointF c, double s)
{
    // Two half circles chasing each other, each with an arrow head.
    const double r = s * 0.42;
    QPainterPath out;
    for (int half = 0; half < 2; ++half) {
        // The arcs start at 200 and 20 degrees and each sweeps 140 degrees clockwise, ending at 60
        // and -120, which leaves two 40-degree gaps where the heads sit.
        const double start = half == 0 ? 200 : 20;
        QPainterPath arc;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        arc.arcMoveTo(box, start);
        arc.arcTo(box, start, -140);
        out = out.united(stroked(arc, s * 0.15));
        // Converts the end angle to radians; screen y grows downward, hence the minus before the
        // sine.
        const double end = (start - 140) * std::numbers::pi / 180;
        const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
        // The head points along the arc's direction of travel (clockwise on screen).
        const QPointF along(std::sin(end), std::cos(end));
        // across is along turned a quarter turn; the head reaches 0.2 s ahead of the tip, sits
        // 0.06 s behind it and is 0.38 s wide.
        const QPointF across(along.y(), -along.x());
        QPainterPath head;
        head.moveTo(tip + along * (s * 0.2));
        head.lineTo(tip + across * (s * 0.19) - along * (s * 0.06));
        head.lineTo(tip - across * (s * 0.19) - along * (s * 0.06));
        head.closeSubpath();
        // The thin stroke rounds the head's corners.
        out = out.united(head).united(stroked(head, s * 0.05));
    }
    return out;
}

QPainterPath glyphFor(const QString &name, QPointF c, double s)
{
    // Names are matched exactly, and any name not listed gets an empty path, so its button is
    // drawn with no glyph. Every size is a fraction of s, the glyph size from shapeOf; the help
    // mark is text at round(1.25 s) pixels, 11 for s 9.
    if (name == "btnHelp" || name == "btnSysHelp")
        return textPath(QStringLiteral("?"), font(static_cast<int>(std::lround(s * 1.25)), QFont::Bold), c);
    if (name == "btnMinimize" || name == "btnSysMinimize")
        return roundedBar(QRectF(c.x() - s * 0.45, c.y() + s * 0.12, s * 0.9, s * 0.24), s * 0.12);
    if (name == "btnExit" || name == "btnSysExit") {
        QPainterPath x;
        x.moveTo(c + QPointF(-s * 0.36, -s * 0.36));
        x.lineTo(c + QPointF(s * 0.36, s * 0.36));
        x.moveTo(c + QPointF(s * 0.36, -s * 0.36));
        x.lineTo(c + QPointF(-s * 0.36, s * 0.36));
        // Two diagonals ±0.36 s from c, stroked 0.24 s wide with round ends.
        return stroked(x, s * 0.24);
    }
    if (name == "btnAdd") {
        QPainterPath plus = roundedBar(QRectF(c.x() - s * 0.5, c.y() - s * 0.11, s, s * 0.22), s * 0.08);
        return plus.united(roundedBar(QRectF(c.x() - s * 0.11, c.y() - s * 0.5, s * 0.22, s), s * 0.08));
    }
    if (name == "btnRemove")
        return roundedBar(QRectF(c.x() - s * 0.5, c.y() - s * 0.11, s, s * 0.22), s * 0.08);
    if (name == "btnOpen")
        return folder(c, s);
    if (name == "btnSave")
        return floppy(c, s * 0.9);
    if (name == "btnMoveUp")
        return arrow(c, s, true);
    if (name == "btnMoveDown")
        return arrow(c, s, false);
    // soft adds a 0.08 s stroke, rounding corners and growing the shape by 0.04 s on each side.
    auto soft = [s](const QPainterPath &path) { return path.united(stroked(path, s * 0.08)); };
    if (name == "btnPlay")
        return soft(triangle(c + QPointF(s * 0.56, 0), s * 0.86, s, true));
    if (name == "btnPause")
        return roundedBar(QRectF(c.x() - s * 0.4, c.y() - s * 0.45, s * 0.28, s * 0.9), s * 0.06)
            .united(roundedBar(QRectF(c.x() + s * 0.12, c.y() - s * 0.45, s * 0.28, s * 0.9), s * 0.06));
    if (name == "btnStop")
        return roundedBar(QRectF(c.x() - s * 0.4, c.y() - s * 0.4, s * 0.8, s * 0.8), s * 0.12);
    if (name == "btnPrevious" || name == "btnNext") {
        const bool right = name == "btnNext";
        const double d = right ? 1 : -1;
        // Moving c back 0.2 s makes the group symmetric about the button centre: for next, the
        // first base lies at -0.3 s and the bar's far edge at +0.7 s from the moved c, which is
        // -0.5 s and +0.5 s from the original one.
        c -= QPointF(d * s * 0.2, 0);
        QPainterPath g = soft(triangle(c + QPointF(d * s * 0.12, 0), s * 0.42, s * 0.7, right));
        g = g.united(soft(triangle(c + QPointF(d * s * 0.5, 0), s * 0.42, s * 0.7, right)));
        return g.united(roundedBar(QRectF(c.x() + d * s * 0.5 - (right ? 0 : s * 0.14), c.y() - s * 0.38, s * 0.14,
                                          s * 0.76),
                                   s * 0.04)
                            .translated(d * s * 0.06, 0));
    }
    if (name == "btnConvert")
        return cycle(c, s);
    if (name == "btnOptions")
        return gear(c, s * 0.5);
    return {};
}

// ---- Buttons -----------------------------------------------------------------------------

struct ButtonShape {
    // face is the button's outline from tb::buttonFace in client pixels; centre is the middle of
    // the place's rectangle, where the glyph is drawn.
    QPainterPath face;
    QPointF centre;
    double glyph; // glyph size in client pixels
};

ButtonShape shapeOf(const ButtonPlace &place)
{
    const QRectF r = QRectF(place.rect);
    const QString name = QString::fromLatin1(place.name);
    ButtonShape b;
    b.face = tb::buttonFace(place);
    b.centre = r.center();
    // Rectangles 50 or more tall get 17 (15 for stop and pause); otherwise convert gets 22,
    // rectangles wider than 30 get 14, and the narrower rest get 9 except options at 15.
    if (r.height() >= 50) // the transport keys
        b.glyph = name == "btnStop" || name == "btnPause" ? 15 : 17;
    else if (name == "btnConvert")
        b.glyph = 22;
    else
        b.glyph = r.width() > 30 ? 14 : (name == "btnOptions" ? 15 : 9);
    return b;
}

void drawButton(QPainter &p, const ButtonPlace &place, Look look)
{
    const ButtonShape b = shapeOf(place);
    const QRectF box = b.face.boundingRect();
    const QString name = QString::fromLatin1(place.name);
    p.setPen(Qt::NoPen);

    // The socket the button sits in: shadowed above, lit below.
    p.setBrush(alpha(Highlight, 0.22));
    // The socket: a lit copy shifted 0.6 right and 1 down, then a dark copy grown by 1.1 pixels
    // and nudged up-left over it, so only a sliver of light shows at the lower right.
    p.drawPath(b.face.translated(0.6, 1.0));
    p.setBrush(alpha(Shadow, 0.8));
    p.drawPath(stroked(b.face, 2.2).united(b.face).translated(-0.3, -0.4));

    if (look == Look::Active) {
        // A soft glow around the lit button.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(alpha(Accent, 0.10 + 0.06 * (3 - i)));
            p.drawPath(stroked(b.face, 1.4 * i).united(b.face));
        }
    }

    // The face gradient runs top to bottom; Down goes from dark to light, the reverse of Up and
    // Active.
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    switch (look) {
    case Look::Up:
        face.setColorAt(0, QColor("#4a72a8"));
        face.setColorAt(0.5, QColor("#2c4b78"));
        face.setColorAt(1, QColor("#1a2f4f"));
        break;
    case Look::Active:
        face.setColorAt(0, QColor("#7fb2f0"));
        face.setColorAt(0.5, QColor("#3f78c4"));
        face.setColorAt(1, QColor("#285691"));
        break;
    case Look::Down:
        face.setColorAt(0, QColor("#10203a"));
        face.setColorAt(0.6, QColor("#1c3458"));
        face.setColorAt(1, QColor("#2c4c7a"));
        break;
    }
    p.setBrush(face);
    p.drawPath(b.face);

    // The rim, then the gloss on the upper half (or the shadow of the pressed-in face).
    p.setBrush(Qt::NoBrush);
    // A 1-pixel rim, a little denser when pressed.
    p.setPen(QPen(alpha(Rim, look == Look::Down ? 0.95 : 0.85), 1.0));
    p.drawPath(b.face);
    p.setPen(Qt::NoPen);
    p.save();
    // The clip keeps the gloss and shadow on the face; save/restore drops it before the glyph.
    p.setClipPath(b.face);
    if (look == Look::Down) {
        QLinearGradient in(box.topLeft(), box.topLeft() + QPointF(0, box.height() * 0.35));
        in.setColorAt(0, alpha(Shadow, 0.6));
        in.setColorAt(1, alpha(Shadow, 0));
        p.fillRect(box, in);
    } else {
        QPainterPath gloss;
        // The gloss ellipse is 1.3 face widths wide and runs from 0.45 of the face's height above
        // its top to 0.47 below, so clipped to the face it lights roughly the upper half with a
        // curved lower edge.
        gloss.addEllipse(QRectF(box.left() - box.width() * 0.15, box.top() - box.height() * 0.45, box.width() * 1.3,
                                box.height() * 0.92));
        QLinearGradient g(box.topLeft(), QPointF(box.left(), box.top() + box.height() * 0.5));
        g.setColorAt(0, alpha(Qt::white, look == Look::Active ? 0.42 : 0.26));
        g.setColorAt(1, alpha(Qt::white, 0.02));
        p.setBrush(g);
        p.drawPath(gloss);
        // A faint bounce of light along the lower edge.
        QLinearGradient bounce(QPointF(box.left(), box.bottom() - box.height() * 0.25), box.bottomLeft());
        bounce.setColorAt(0, alpha(AccentLight, 0));
        bounce.setColorAt(1, alpha(AccentLight, look == Look::Active ? 0.35 : 0.16));
        p.fillRect(box, bounce);
    }
    p.restore();

    // The glyph: engraved shadow, then the symbol; lit buttons make it glow.
    const QPointF shift = look == Look::Down ? QPointF(0.5, 0.8) : QPointF(0, 0);
    const QPainterPath glyph = glyphFor(name, b.centre + shift, b.glyph);
    if (look == Look::Active) {
        p.setBrush(alpha(AccentLight, 0.35));
        // The glow extends 1.3 pixels around the glyph.
        p.drawPath(stroked(glyph, 2.6).united(glyph));
    }
    p.setBrush(alpha(Shadow, look == Look::Down ? 0.4 : 0.65));
    // The engraved shadow sits 0.9 below, and the ink is painted over it.
    p.drawPath(glyph.translated(0, 0.9));
    // The ink gradient spans the face's box, not the glyph's, so it darkens with the face's
    // height.
    QLinearGradient ink(box.topLeft(), box.bottomLeft());
    switch (look) {
    case Look::Up:
        ink.setColorAt(0, QColor("#eef5ff"));
        ink.setColorAt(1, QColor("#bcd3ef"));
        break;
    case Look::Active:
        ink.setColorAt(0, QColor("#ffffff"));
        ink.setColorAt(1, QColor("#e4f1ff"));
        break;
    case Look::Down:
        ink.setColorAt(0, QColor("#9fb9dc"));
        ink.setColorAt(1, QColor("#c6d8ee"));
        break;
    }
    p.setBrush(ink);
    p.drawPath(glyph);
}

// ---- The body's panels -------------------------------------------------------------------

void drawPanels(QPainter &p)
{
    // The product name and its mark, top left.
    const QPointF mark(80, 15);
    p.setPen(Qt::NoPen);
    // The orb's gradient is centred 2 left and 3 above the mark, putting its brightest point
    // toward the top left; the disk 0.5 larger and 0.8 lower painted first is its drop shadow.
    QRadialGradient orb(mark + QPointF(-2, -3), 9);
    orb.setColorAt(0, AccentLight);
    orb.setColorAt(1, QColor("#2f6cc0"));
    p.setBrush(alpha(Shadow, 0.7));
    p.drawEllipse(mark + QPointF(0, 0.8), 7.5, 7.5);
    p.setBrush(orb);
    p.drawEllipse(mark, 7, 7);
    QPainterPath wave;
    wave.moveTo(mark + QPointF(-4.5, 0.5));
    // Two cubic halves, one bulging up and one down, stroked 1.6 wide into an S-shaped wave.
    wave.cubicTo(mark + QPointF(-2.5, -4.5), mark + QPointF(-0.5, -4.5), mark + QPointF(0, 0.5));
    wave.cubicTo(mark + QPointF(0.5, 4.5), mark + QPointF(2.5, 4.5), mark + QPointF(4.5, -0.5));
    p.setBrush(QColor("#0e1a2c"));
    p.drawPath(stroked(wave, 1.6));

    const QFont title = font(14, QFont::Bold, 0.6);
    QPainterPath name;
    // Unlike textPath this fixes the baseline at (94, 20.5), so the title's left edge stays put;
    // its shadow copy is 1 pixel below.
    name.addText(QPointF(94, 20.5), title, QStringLiteral("Tonebridge"));
    p.setBrush(alpha(Shadow, 0.8));
    p.drawPath(name.translated(0, 1));
    QLinearGradient ink(QPointF(0, 8), QPointF(0, 21));
    ink.setColorAt(0, QColor("#ffffff"));
    ink.setColorAt(1, QColor("#b8d2f2"));
    p.setBrush(ink);
    p.drawPath(name);
    QPainterPath tag;
    // The tag starts 8 pixels after the title's ink, so it follows whatever width the font gives
    // the title.
    tag.addText(QPointF(name.boundingRect().right() + 8, 20), font(9, QFont::DemiBold, 1.2),
                QStringLiteral("MP3 \u00B7 WAV"));
    p.setBrush(alpha(AccentLight, 0.85));
    p.drawPath(tag);

    // A fine groove under the title strip, up to the system buttons.
    p.setBrush(alpha(Shadow, 0.55));
    // A dark 1-pixel line with a faint light one just below it reads as a groove.
    p.drawRect(QRectF(74, 27.5, 250, 1));
    p.setBrush(alpha(Highlight, 0.12));
    p.drawRect(QRectF(74, 28.5, 250, 1));

    // The list panel, under the tabs.
    drawRecess(p, tb::listPanelRect(), tb::ListPanelRadius, QColor("#0b1626"), QColor("#0f1d31"));

    // The position track under the slider.
    const QRectF play = QRectF(tb::PlaySliderRect);
    const double y = play.center().y();
    // The track is 5 pixels high through the slider's middle and stops 7 pixels short of each end.
    drawRecess(p, QRectF(play.left() + 7, y - 2.5, play.width() - 14, 5), 2.5, QColor("#050b15"), QColor("#0c1a2d"),
               0.8);
    for (int i = 0; i <= 10; ++i) {
        // Eleven ticks 23.2 pixels apart, 232 in all, starting 6 plus half a thumb from the
        // slider's left; ticks 0, 5 and 10 are longer and brighter.
        const double x = play.left() + 6 + tb::PlayThumbSize.width() / 2.0 + 23.2 * i;
        p.setBrush(alpha(Engraving, i % 5 == 0 ? 0.55 : 0.28));
        p.drawRect(QRectF(x - 0.5, play.bottom() - 2.5, 1, i % 5 == 0 ? 3 : 2));
    }

    // The volume track, its scale and a loudspeaker above it.
    const QRectF vol = QRectF(tb::VolumeSliderRect);
    const double x = vol.center().x();
    drawRecess(p, QRectF(x - 2.5, vol.top() + 7, 5, vol.height() - 14), 2.5, QColor("#050b15"), QColor("#0c1a2d"),
               0.8);
    for (int i = 0; i <= 10; ++i) {
        // The volume scale runs down from the top: eleven ticks 14 pixels apart, 140 in all.
        const double ty = vol.top() + 6 + tb::VolumeThumbSize.height() / 2.0 + 14 * i;
        p.setBrush(alpha(Engraving, i % 5 == 0 ? 0.55 : 0.28));
        p.drawRect(QRectF(vol.left() - 1, ty - 0.5, i % 5 == 0 ? 4 : 2.5, 1));
    }
    QPainterPath speaker;
    // The loudspeaker sits 3 left of the track's centre and 9 above the slider; its waves are arcs
    // of radius 3.5 and 6.5 about a point 2 to its right, each spanning 45 to -45 degrees so they
    // open to the right.
    const QPointF s(x - 3, vol.top() - 9);
    speaker.moveTo(s + QPointF(-4, -2));
    speaker.lineTo(s + QPointF(-1.5, -2));
    speaker.lineTo(s + QPointF(2, -5));
    speaker.lineTo(s + QPointF(2, 5));
    speaker.lineTo(s + QPointF(-1.5, 2));
    speaker.lineTo(s + QPointF(-4, 2));
    speaker.closeSubpath();
    QPainterPath waves;
    for (double r : {3.5, 6.5}) {
        QPainterPath a;
        a.arcMoveTo(QRectF(s.x() + 2 - r, s.y() - r, 2 * r, 2 * r), 45);
        a.arcTo(QRectF(s.x() + 2 - r, s.y() - r, 2 * r, 2 * r), 45, -90);
        waves.addPath(stroked(a, 1.3));
    }
    p.setBrush(alpha(Shadow, 0.6));
    p.drawPath(speaker.translated(0, 0.8));
    p.drawPath(waves.translated(0, 0.8));
    p.setBrush(alpha(Engraving, 0.9));
    p.drawPath(speaker);
    p.drawPath(waves);

    // The information display: a pale backlit screen for the status, format and clocks.
    const QRectF info = QRectF(tb::InfoDisplayRect);
    // The display is a pale recess with a lighter inner shadow of 0.35.
    drawRecess(p, info, 5, QColor("#e3ecf6"), QColor("#c3d3e6"), 0.35);
    p.save();
    QPainterPath screen;
    screen.addRoundedRect(info, 5, 5);
    p.setClipPath(screen);
    // The sheen runs diagonally from the top-left corner to 35% across the bottom, clipped to the
    // screen's rounded shape.
    QLinearGradient sheen(info.topLeft(), info.topLeft() + QPointF(info.width() * 0.35, info.height()));
    sheen.setColorAt(0, alpha(Qt::white, 0.35));
    sheen.setColorAt(1, alpha(Qt::white, 0));
    p.fillRect(info, sheen);
    p.restore();

    // A speaker grille between the transport keys and the convert button.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 6; ++col) {
            // Holes are 8 pixels apart in a row and 7 between rows, every other row shifted 4 so
            // they interlock; a lit disk offset down-right sits under each dark hole and shows as
            // a lower-right rim.
            const QPointF h(294 + col * 8 + (row % 2) * 4, 368 + row * 7);
            if (h.x() > 338)
                continue;
            p.setBrush(alpha(Highlight, 0.16));
            p.drawEllipse(h + QPointF(0.5, 0.7), 1.7, 1.7);
            p.setBrush(alpha(Shadow, 0.85));
            p.drawEllipse(h, 1.7, 1.7);
        }

    // Engraved captions.
    auto caption = [&p](const QString &text, QPointF centre) {
        // Captions are centred by textPath in 8-pixel bold with 1.4 spacing, with a shadow 0.8
        // below.
        const QPainterPath t = textPath(text, font(8, QFont::Bold, 1.4), centre);
        p.setBrush(alpha(Shadow, 0.7));
        p.drawPath(t.translated(0, 0.8));
        p.setBrush(alpha(Engraving, 0.85));
        p.drawPath(t);
    };
    caption(QStringLiteral("CONVERT"), QPointF(379, 377));
    caption(QStringLiteral("VOL"), QPointF(381.5, 279));
}

} // namespace

// ---- The whole picture -------------------------------------------------------------------

SkinPainter::SkinPainter(int scale) : scale_(scale)
{
    // Device-pixel size of the images.
    const int w = tb::MainClientWidth * scale, h = tb::MainClientHeight * scale;

    // The hard silhouette, anti-aliased.
    QImage cover(w, h, QImage::Format_Grayscale8);
    // Starts all black so only the body has coverage; the anti-aliased fill leaves partial greys
    // along the edge.
    cover.fill(0);
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.fillPath(bodyPath(), Qt::white);
    }
    Field shape(w, h);
    for (int y = 0; y < h; ++y) {
        // Each byte becomes a coverage between 0 and 1.
        const uchar *row = cover.constScanLine(y);
        for (int x = 0; x < w; ++x)
            shape.at(x, y) = row[x] / 255.f;
    }
    // Blurring and cutting at one half rounds every corner and fillets every join.
    Field smooth = shape;
    // The blur radius is 3 per scale, so the rounding has the same size in client pixels at every
    // scale.
    gaussian(smooth, 3 * scale);
    Field mask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The smoothed field crosses 0.5 along the rounded outline; dividing its distance from
            // 0.5 by the local slope estimates the signed distance in pixels to that contour, and
            // adding 0.5 and clamping gives an edge about one pixel wide whatever the blur. A
            // value of 0.52 with a slope of 0.05 per pixel is 0.4 pixels inside, giving 0.9.
            const float gx = (smooth.get(x + 1, y) - smooth.get(x - 1, y)) / 2;
            const float gy = (smooth.get(x, y + 1) - smooth.get(x, y - 1)) / 2;
            // The floor avoids dividing by zero where the field is flat; there any difference from
            // 0.5 is multiplied by 10000 and clamps to 0 or 1.
            const float slope = std::max(std::sqrt(gx * gx + gy * gy), 1e-4f);
            mask.at(x, y) = std::clamp(0.5f + (smooth.at(x, y) - 0.5f) / slope, 0.f, 1.f);
        }

    // The bevel: the mask blurred once more is a height field, lit from the top left.
    Field height = mask;
    const int bevel = 3 * scale;
    gaussian(height, bevel);
    // Three box passes of radius r leave variance r(r+1), so sigma is sqrt(bevel(bevel+1)); a
    // blurred straight edge is steepest at about 1/(sigma·sqrt(2 pi)), roughly 0.4/sigma, and
    // multiplying by 2.5 sigma brings that peak near 1 at any scale. For bevel 3, sigma is about
    // 3.46 and gain about 8.66.
    const float gain = 2.5f * std::sqrt(static_cast<float>(bevel * (bevel + 1)));
    // A few streaks of brushed metal, the same at every scale.
    Field brush(w, h);
    // A fixed seed and a linear congruential step make the noise identical on every run for a
    // given image size.
    uint32_t seed = 0x9E3779B9u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the state divided by 2^24, less one half, give values in [-0.5,
            // 0.5).
            brush.at(x, y) = static_cast<float>(seed >> 8) / 16777216.f - 0.5f;
        }
    // One box pass of radius 6 per scale averages the noise into soft blotches; at scale 1 that is
    // 169 samples, leaving a spread near 0.022, which the factor 9 and the later division by 255
    // turn into about a fifth of one 8-bit level.
    boxBlur(brush, 6 * scale);
    for (float &v : brush.v)
        v *= 9.f;

    body_ = QImage(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // The base colour runs from top to middle over the first 45% of the height, then from
        // middle to bottom.
        const double t = static_cast<double>(y) / (h - 1);
        const QColor base = t < 0.45 ? mix(BodyTop, BodyMiddle, t / 0.45) : mix(BodyMiddle, BodyBottom, (t - 0.45) / 0.55);
        auto *row = reinterpret_cast<QRgb *>(body_.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float m = mask.at(x, y);
            // Pixels fully outside the mask take the rim colour and skip the lighting.
            if (m <= 0.f) {
                row[x] = Rim.rgb();
                continue;
            }
            const float gx = (height.get(x + 1, y) - height.get(x - 1, y)) / 2;
            const float gy = (height.get(x, y + 1) - height.get(x, y - 1)) / 2;
            // Projects the height gradient onto the diagonal toward the top left: gx is positive
            // where height rises to the right, as on the body's left edge, and gy where it rises
            // downward, as on its top edge, so edges facing up or left are lit and those facing
            // down or right shaded.
            const double light = (gx + gy) / std::numbers::sqrt2 * gain;
            // The light falls from the top left across the whole body, too.
            const double sheen = 0.10 * (1.0 - std::hypot(x / double(w) - 0.15, y / double(h) - 0.05));
            // The sheen is 0.10 at 15% across and 5% down and falls linearly with distance,
            // reaching 0 one image size away; negative values are dropped.
            QColor c = mix(base, Highlight, std::max(sheen, 0.0));
            c = light > 0 ? mix(c, Highlight, light * 0.8) : mix(c, Shadow, -light * 0.9);
            // The grain is added to every channel, 1.2 times on blue, and each channel is clamped.
            const double grain = brush.at(x, y) / 255.0;
            c = QColor::fromRgbF(static_cast<float>(std::clamp(c.redF() + grain, 0.0, 1.0)),
                                 static_cast<float>(std::clamp(c.greenF() + grain, 0.0, 1.0)),
                                 static_cast<float>(std::clamp(c.blueF() + grain * 1.2, 0.0, 1.0)));
            // The mask blends from the rim colour, so an edge pixel with m 0.9 is 90% lit body.
            row[x] = mix(Rim, c, m).rgb();
        }
    }
    {
        QPainter p(&body_);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // Panels are painted before the outline is cut, so the cut also trims anything painted
        // past the edge.
        drawPanels(p);
    }

    // Everything outside the body becomes the transparent colour, decided at one client pixel
    // per pixel so that both scales cut exactly the same outline.
    Field outline = shape;
    if (scale != 1) {
        // Builds a whole scale-1 painter, running this constructor again, and samples it
        // nearest-neighbour: at scale 2 each client pixel decides a 2-by-2 block, so the larger
        // outline is the smaller one enlarged exactly.
        SkinPainter base(1);
        const QImage one = base.body_;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                outline.at(x, y) = one.pixel(x / scale, y / scale) == Outside.rgb() ? 0.f : 1.f;
    } else {
        // At scale 1 the cut is the mask at one half.
        for (int i = 0; i < w * h; ++i)
            outline.v[static_cast<size_t>(i)] = mask.v[static_cast<size_t>(i)] >= 0.5f ? 1.f : 0.f;
    }
    // Cut pixels take the Outside colour, replacing the rim and any panel drawing.
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(body_.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (outline.at(x, y) == 0.f)
                row[x] = Outside.rgb();
    }
}

// index is -1 for no chosen button, otherwise a position in mainButtonPlaces, which is indexed
// without a bounds check.
QImage SkinPainter::compose(int index, Look look) const
{
    // Works on a copy, so body_ stays unchanged for later calls and serves as the mask below.
    QImage out = body_.copy();
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale_, scale_);
    const auto &places = mainButtonPlaces();
    // The chosen button comes last, so where rectangles overlap it lies on top.
    for (size_t i = 0; i < places.size(); ++i)
        if (static_cast<int>(i) != index)
            drawButton(p, places[i], Look::Up);
    if (index >= 0)
        drawButton(p, places[static_cast<size_t>(index)], look);
    // The painter is ended before the rows are written directly.
    p.end();
    // Painting never reaches outside the body.
    for (int y = 0; y < out.height(); ++y) {
        const auto *mask = reinterpret_cast<const QRgb *>(body_.constScanLine(y));
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (mask[x] == Outside.rgb())
                row[x] = Outside.rgb();
    }
    return out;
}

// Every button up, converted to 24-bit RGB with no alpha.
QImage SkinPainter::skin() const { return compose(-1, Look::Up).convertToFormat(QImage::Format_RGB888); }

QImage SkinPainter::button(int index, Look look) const
{
    const ButtonPlace &place = mainButtonPlaces()[static_cast<size_t>(index)];
    // The place's rectangle in device pixels: position (10, 20) and size 30 by 18 become (20, 40)
    // and 60 by 36 at scale 2.
    const QRect r(place.rect.topLeft() * scale_, place.rect.size() * scale_);
    // The up picture is exactly what the skin shows there.
    QImage image = compose(look == Look::Up ? -1 : index, look).copy(r).convertToFormat(QImage::Format_RGB888);
    if (QString::fromLatin1(place.name) == "btnOptions") {
        // This button's pictures leave out the colour of their bottom-left pixel: everything
        // outside its round face is given that colour, so only the face is ever drawn.
        const ButtonShape shape = shapeOf(place);
        // The cut mask is drawn with scale, then a shift by the place's corner in client units, so
        // the face lands where it is in the crop; the 2.4 stroke keeps 1.2 pixels around the face.
        QImage cut(image.size(), QImage::Format_Grayscale8);
        cut.fill(0);
        QPainter p(&cut);
        p.scale(scale_, scale_);
        p.translate(-QPointF(place.rect.topLeft()));
        p.fillPath(stroked(shape.face, 2.4).united(shape.face), Qt::white);
        p.end();
        const QColor key(255, 0, 255);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(cut.pixel(x, y)) < 128)
                    image.setPixelColor(x, y, key);
    }
    return image;
}

QImage SkinPainter::thumb(bool horizontal) const
{
    const QSize size = horizontal ? tb::PlayThumbSize : tb::VolumeThumbSize;
    // The thumb is painted on a transparent premultiplied image of its client size times the
    // scale.
    QImage image(size * scale_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale_, scale_);
    // The half-pixel inset keeps the outline inside the image, and a radius of half the shorter
    // side rounds the ends fully into a pill.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(r.width(), r.height()) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Shadow, 0.7));
    p.drawRoundedRect(r, radius, radius);
    // The face is inset 0.6 on three sides and 1.0 at the bottom, so the dark pill behind it shows
    // thicker underneath.
    const QRectF face = r.adjusted(0.6, 0.6, -0.6, -1.0);
    // The metal runs top to bottom on the horizontal thumb and corner to corner on the vertical
    // one.
    QLinearGradient metal(face.topLeft(), horizontal ? face.bottomLeft() : face.bottomRight());
    metal.setColorAt(0, QColor("#f4f8fd"));
    metal.setColorAt(0.5, QColor("#c3d2e5"));
    metal.setColorAt(1, QColor("#8299b8"));
    p.setBrush(metal);
    p.drawRoundedRect(face, radius - 0.6, radius - 0.6);
    // A lit line across the middle marks the exact position.
    const QPointF c = face.center();
    // A 2-pixel dark bar across the short side at the centre, 2 pixels clear of the ends, with a
    // 1-pixel lighter line inside it.
    p.setBrush(QColor("#1f5fb4"));
    if (horizontal)
        p.drawRoundedRect(QRectF(c.x() - 1, face.top() + 2, 2, face.height() - 4), 1, 1);
    else
        p.drawRoundedRect(QRectF(face.left() + 2, c.y() - 1, face.width() - 4, 2), 1, 1);
    p.setBrush(alpha(Accent, 0.6));
    if (horizontal)
        p.drawRoundedRect(QRectF(c.x() - 0.5, face.top() + 2.5, 1, face.height() - 5), 0.5, 0.5);
    else
        p.drawRoundedRect(QRectF(face.left() + 2.5, c.y() - 0.5, face.width() - 5, 1), 0.5, 0.5);
    p.end();
    return image;
}

} // namespace art
