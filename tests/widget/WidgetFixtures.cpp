/*
 * Test helpers that build widget snapshot data, draw a widget variant offscreen with a recording
 * of what it drew, and read back the gallery window's labels. widgetAccount and widgetData fill a
 * WidgetData with fixed figures. galleryTexts saves such data to a channel in a temporary home and
 * shows a gallery over a provider that reads it. Both renderWidget and galleryTexts save a PNG
 * only when VONDREL_TEST_SHOTS is set and a shot name is given.
 */
#include "WidgetFixtures.h"

#include "widget/KestrovaneProvider.h"
#include "widget/WidgetGallery.h"
#include "widget/WidgetVariant.h"

#include "TempHome.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <cstdlib>

namespace vondrel::test {

WidgetAccountData widgetAccount(const QString& name, bool active, std::optional<double> session,
                                std::optional<double> weekly)
{
    WidgetAccountData a;
    a.email = name.toLower() + QStringLiteral("@example.com");
    a.displayName = name;
    a.isActive = active;
    a.sessionUtilization = session;
    a.weeklyUtilization = weekly;
    return a;
}

WidgetData widgetData(const QList<WidgetAccountData>& accounts)
{
    WidgetData d;
    d.accounts = accounts;
    d.todayCost = 3.45;
    d.conversationTurns = 18;
    d.activeCodingTime = QStringLiteral("1h 30m");
    d.linesWritten = 326;
    d.modelUsage = {{QStringLiteral("Opus"), 2}};
    // Five minutes before kWidgetNow, which is 11:55 UTC.
    d.lastUpdated = kWidgetNow.addSecs(-5 * 60);
    return d;
}

GalleryTexts galleryTexts(const QString& shot)
{
    TempHome home;
    const WidgetChannel channel{QStringLiteral("group.test"), home.filePath(QStringLiteral("share/group.test"))};
    widgetData({widgetAccount(QStringLiteral("Desk"), true)}).save(channel);
    // The provider's clock is pinned to kWidgetNow, so the data's age is always five minutes.
    const KestrovaneProvider provider(channel, [] { return kWidgetNow; });
    WidgetGallery gallery(provider);
    gallery.show();
    if (!QTest::qWaitForWindowExposed(&gallery)) {
        // qFail records the failure, and the empty result gives the caller no names to match.
        QTest::qFail("the gallery window was not shown", __FILE__, __LINE__);
        return {};
    }
    GalleryTexts texts;
    // Each entry has its name in bold over its description; the line for a problem is hidden.
    const QList<QLabel*> labels = gallery.findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (!label->isHidden())
            (label->font().bold() ? texts.names : texts.descriptions) << label->text();
    }
    const QString dir = qEnvironmentVariable("VONDREL_TEST_SHOTS");
    if (!dir.isEmpty() && !shot.isEmpty())
        gallery.grab().toImage().save(dir + QLatin1Char('/') + shot + QStringLiteral(".png"));
    return texts;
}

QStringList RenderedWidget::texts() const
{
    QStringList list;
    for (const CanvasText& t : recording.texts)
        list << t.text;
    return list;
}

std::optional<CanvasText> RenderedWidget::text(const QString& shown) const
{
    for (const CanvasText& t : recording.texts) {
        // When the same text was drawn more than once, the first drawing is returned.
        if (t.text == shown)
            return t;
    }
    return std::nullopt;
}

bool RenderedWidget::hasSymbol(const QString& name) const
{
    for (const CanvasSymbol& s : recording.symbols) {
        if (s.name == name)
            return true;
    }
    return false;
}

QColor RenderedWidget::pixel(qreal x, qreal y) const
{
    const qreal dpr = image.devicePixelRatio();
    // Logical coordinates are scaled and truncated, so (10.6, 4) at ratio 2 reads pixel (21, 8).
    return image.pixelColor(int(x * dpr), int(y * dpr));
}

RenderedWidget renderWidget(const QString& widget, const std::optional<WidgetData>& data, const QString& shot,
                            const QDateTime& now)
{
    RenderedWidget r;
    const auto variant = WidgetVariant::fromName(widget);
    // The widget must name a known variant.
    Q_ASSERT(variant);
    // The entry and the render clock share `now`, at scale 1.
    r.image = WidgetRenderer::render(*variant, KestrovaneEntry{now, data}, now, QApplication::palette(), 1,
                                     &r.recording);
    const QString dir = qEnvironmentVariable("VONDREL_TEST_SHOTS");
    if (!dir.isEmpty() && !shot.isEmpty()) {
        // Creates the shots folder if it is missing, so the save can write into it.
        QDir().mkpath(dir);
        r.image.save(dir + QStringLiteral("/widget-%1-%2.png").arg(widget, shot));
    }
    return r;
}

bool sameColor(const QColor& a, const QColor& b, int tolerance)
{
    // Alpha is ignored. With tolerance 40, (100,100,100) matches (140,60,100) but not
    // (141,100,100).
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace vondrel::test
