// The outlines of the controls drawn on the skin, in client pixels. The artwork program draws the
// buttons' faces and the list panel from them, and the window's focus mark follows them, so the
// mark always hugs what the user sees.
#pragma once

#include "SkinLayout.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <algorithm>

namespace tb {

// The face of a hover button: the transport keys are upright capsules, the convert key a wide
// capsule, every other button a round face.
inline QPainterPath buttonFace(const ButtonPlace &place)
{
    const QRectF r = QRectF(place.rect);
    QPainterPath face;
    if (r.height() >= 50) {
        const QRectF k = r.adjusted(3, 2.5, -3, -2.5);
        face.addRoundedRect(k, k.width() / 2, k.width() / 2);
    } else if (QString::fromLatin1(place.name) == QLatin1String("btnConvert")) {
        const QRectF k = r.adjusted(3, 3, -3, -3);
        face.addRoundedRect(k, k.height() / 2, k.height() / 2);
    } else {
        const double d = std::min(r.width(), r.height()) - (r.width() > 30 ? 5 : 3.5);
        face.addEllipse(r.center(), d / 2, d / 2);
    }
    return face;
}

// The recessed panel the two lists lie on.
inline constexpr double ListPanelRadius = 6;
inline QRectF listPanelRect() { return QRectF(ListAreaRect).adjusted(-3, -2, 3, 3); }

// A tab: rounded at its top corners, square where it meets the list panel.
inline constexpr double TabRadius = 6;
inline QPainterPath tabOutline(const QRect &tab)
{
    const QRectF r = QRectF(tab).adjusted(0.5, 0.5, -0.5, -0.5);
    const double d = 2 * TabRadius;
    QPainterPath outline;
    outline.moveTo(r.bottomLeft());
    outline.lineTo(r.left(), r.top() + TabRadius);
    outline.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    outline.lineTo(r.right() - TabRadius, r.top());
    outline.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    outline.lineTo(r.bottomRight());
    outline.closeSubpath();
    return outline;
}

// A capsule along a slider's track, as wide as its thumb and one pixel more on each side.
inline QPainterPath sliderOutline(const QRect &slider, const QSize &thumb)
{
    const bool horizontal = slider.width() > slider.height();
    QRectF r = QRectF(slider);
    if (horizontal)
        r.adjust(0.5, (r.height() - thumb.height()) / 2 - 1, -0.5, -(r.height() - thumb.height()) / 2 + 1);
    else
        r.adjust((r.width() - thumb.width()) / 2 - 1, 0.5, -(r.width() - thumb.width()) / 2 + 1, -0.5);
    const double radius = std::min(r.width(), r.height()) / 2;
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);
    return outline;
}

} // namespace tb
