#pragma once

#include "shared/WidgetData.h"
#include "widget/WidgetRenderer.h"

#include <QImage>
#include <optional>

namespace vondrel::test {

inline const QDateTime kWidgetNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

WidgetAccountData widgetAccount(const QString& name, bool active = false, std::optional<double> session = 10,
                                std::optional<double> weekly = 20);
WidgetData widgetData(const QList<WidgetAccountData>& accounts);

// One widget drawn offscreen, with what it drew.
struct RenderedWidget {
    QImage image;
    WidgetRecording recording;

    QStringList texts() const;
    std::optional<CanvasText> text(const QString& shown) const;
    bool hasSymbol(const QString& name) const;
    // The colour at a point in logical pixels.
    QColor pixel(qreal x, qreal y) const;
};

// Saves the PNG to $VONDREL_TEST_SHOTS when set, under `shot`.
RenderedWidget renderWidget(const QString& widget, const std::optional<WidgetData>& data,
                            const QString& shot = {}, const QDateTime& now = kWidgetNow);

// The gallery over a snapshot in a temporary folder: the names and descriptions it lists, in
// order. Saves a shot under `shot` when $VONDREL_TEST_SHOTS is set.
struct GalleryTexts {
    QStringList names;
    QStringList descriptions;
};
GalleryTexts galleryTexts(const QString& shot);

// Close enough to tell a colour from its neighbours in a render.
bool sameColor(const QColor& a, const QColor& b, int tolerance = 40);

} // namespace vondrel::test
