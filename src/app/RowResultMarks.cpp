/*
 * Draws each of the four result marks once, on the first call, into a static table, and builds
 * tooltip notes from a matching table of words. Both tables are indexed by size_t(result), so
 * their order has to match the RowResult values: Converted, Skipped, Failed, NotDone.
 */
#include "RowResultMarks.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace tb {

namespace {
constexpr int MarkSize = 12;

QIcon Draw(RowResult result)
{
    // Drawn at twice the size so it stays sharp on scaled screens.
    QPixmap pixmap(MarkSize * 2, MarkSize * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    // Each mark uses a stroke 2 units wide with round ends and joins; only the colour differs.
    auto pen = [&p](const QColor &colour) { p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); };
    switch (result) {
    case RowResult::Converted: {
        pen(QColor(46, 160, 67));
        QPainterPath tick;
        // A tick drawn as two strokes: down to (5, 9.5), then up to the top right.
        tick.moveTo(2, 6.5);
        tick.lineTo(5, 9.5);
        tick.lineTo(10, 2.5);
        p.drawPath(tick);
        break;
    }
    case RowResult::Skipped:
        pen(QColor(140, 150, 160));
        p.drawLine(QPointF(2.5, 6), QPointF(9.5, 6));
        break;
    case RowResult::Failed:
        pen(QColor(215, 58, 73));
        p.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
        break;
    case RowResult::NotDone:
        pen(QColor(219, 171, 9));
        p.drawEllipse(QPointF(6, 6), 3.5, 3.5);
        break;
    }
    return QIcon(pixmap);
}
} // namespace

QIcon RowResultMarks::Mark(RowResult result)
{
    // Built on the first call; since it draws QPixmaps, that first call must come after the
    // application object exists.
    static const std::array<QIcon, 4> marks{Draw(RowResult::Converted), Draw(RowResult::Skipped),
                                            Draw(RowResult::Failed), Draw(RowResult::NotDone)};
    return marks[size_t(result)];
}

QString RowResultMarks::Note(RowResult result, const QString &reason)
{
    static const std::array<const char *, 4> words{"Converted", "Skipped", "Failed", "Not done"};
    const QString word = QString::fromLatin1(words[size_t(result)]);
    // For example, Failed with "disk full" gives "Failed: disk full", while an empty reason gives
    // just "Failed".
    return reason.isEmpty() ? word : word + QStringLiteral(": ") + reason;
}

} // namespace tb
