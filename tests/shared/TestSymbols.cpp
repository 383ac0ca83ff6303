/*
 * Checks Symbols, which maps symbol names to SVG resources and draws them tinted as pixmaps, icons
 * or straight onto a painter. inkOf is the measure every test shares: it counts the pixels that
 * carry ink, the clearly opaque ones that stray from the tint, and the highest alpha, over the
 * whole image or a sub-rect. With it the tests confirm that every table entry loads and renders
 * opaque in its tint, that filled symbols outweigh outlines, and that bad or path-like names all
 * draw one fallback. They also check that a translucent tint keeps its alpha, that sizes follow
 * the pixel ratio, and that painting stays inside its rect.
 */
#include "shared/Symbols.h"

#include "TestShots.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace vondrel;

namespace {

// What a rendering holds: how many pixels carry ink, how many of the clearly visible ones
// are not the tint, and the strongest opacity.
struct Ink {
    // Counts every pixel whose alpha is not zero.
    int painted = 0;
    int offTint = 0;
    int maxAlpha = 0;
};

// A null area means the whole image. QRect edges are inclusive, so QRect(0, 0, 3, 24) covers
// columns 0 to 2.
Ink inkOf(const QImage& rendered, const QColor& tint, const QRect& area = {})
{
    // The image is converted to non-premultiplied ARGB32 so a faint pixel's colour channels can be
    // compared with the tint directly; premultiplied channels would be scaled down by alpha.
    const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
    const QRect r = area.isNull() ? image.rect() : area;
    Ink ink;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb px = image.pixel(x, y);
            const int a = qAlpha(px);
            // Fully transparent pixels are neither counted nor checked.
            if (a == 0)
                continue;
            ++ink.painted;
            ink.maxAlpha = qMax(ink.maxAlpha, a);
            // Only pixels with alpha 128 or more are checked, and each channel may differ from the
            // tint by up to 3, so anti-aliased edges and rounding do not count as off-tint.
            if (a >= 128 && (qAbs(qRed(px) - tint.red()) > 3 || qAbs(qGreen(px) - tint.green()) > 3 ||
                             qAbs(qBlue(px) - tint.blue()) > 3))
                ++ink.offTint;
        }
    }
    return ink;
}

} // namespace

class TestSymbols : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every table name must map to its own existing, parseable SVG. At 24x24 it must paint more
    // than 20 pixels, reach full opacity somewhere, and have no opaque pixel off the tint. Each
    // one is also drawn onto a contact sheet.
    void everyTableIconLoadsTinted()
    {
        const QColor tint(0xFF, 0x3B, 0x30);
        const QStringList names = Symbols::names();
        QVERIFY(!names.isEmpty());
        // The sheet has eight 28 px cells per row, with the row count rounded up: 17 names give
        // (17 + 7) / 8 = 3 rows, 84 px high.
        QImage sheet(8 * 28, int((names.size() + 7) / 8) * 28, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter sheetPainter(&sheet);
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            const QString path = Symbols::resourcePath(name);
            // A name that resolved to the fallback path would pass the later checks while drawing
            // the wrong symbol.
            QVERIFY2(path != Symbols::fallbackResourcePath(), qPrintable(name));
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QVERIFY2(QSvgRenderer(path).isValid(), qPrintable(path));

            const QPixmap pm = Symbols::pixmap(name, tint, QSize(24, 24));
            QVERIFY2(!pm.isNull(), qPrintable(name));
            QCOMPARE(pm.size(), QSize(24, 24));
            const Ink ink = inkOf(pm.toImage(), tint);
            QVERIFY2(ink.painted > 20, qPrintable(name));
            QVERIFY2(ink.maxAlpha == 255, qPrintable(name));
            QCOMPARE(ink.offTint, 0);
            // Each 24 px pixmap sits 2 px inside its 28 px cell; name 9 lands in column 1, row 1,
            // at (30, 30).
            sheetPainter.drawPixmap((i % 8) * 28 + 2, (i / 8) * 28 + 2, pm);
        }
        // The painter is ended before the sheet is saved, so all drawing has reached the image.
        sheetPainter.end();
        test::saveRendering(sheet, QStringLiteral("symbols-sheet"));
    }

    // The names the popover, the settings window and the widgets draw.
    void viewNamesAreInTheTable()
    {
        // Each name listed here must be a table entry, because a name that is not one draws the
        // fallback, as the test further down shows.
        const QStringList used{
            "arrow.clockwise", "bolt.fill", "bolt.slash", "brain.head.profile",
            "bubble.left.and.bubble.right", "chart.bar", "checkmark.circle.fill",
            "chevron.left.forwardslash.chevron.right", "circle", "circle.fill", "clock", "doc.text",
            "dollarsign.circle", "ellipsis", "exclamationmark.circle", "exclamationmark.triangle",
            "exclamationmark.triangle.fill", "gear", "gearshape", "gift.fill", "hourglass", "info.circle",
            "line.3.horizontal", "macwindow", "menubar.rectangle", "minus", "person.2.crop.square.stack",
            "person.crop.circle.badge.plus", "plus", "power", "slash.circle", "sparkles", "square.grid.2x2",
            "terminal", "timer", "trash", "xmark", "xmark.circle", "xmark.circle.fill",
            // the twelve profile symbols
            "person.fill", "briefcase.fill", "house.fill", "building.2.fill", "graduationcap.fill",
            "hammer.fill", "flask.fill", "star.fill", "heart.fill", "leaf.fill", "gamecontroller.fill"};
        for (const QString& name : used)
            QVERIFY2(Symbols::contains(name), qPrintable(name));
    }

    void filledNamesDrawMoreInkThanOutlines_data()
    {
        QTest::addColumn<QString>("filled");
        QTest::addColumn<QString>("outline");
        QTest::newRow("circle") << "circle.fill"
                                << "circle";
        QTest::newRow("triangle") << "exclamationmark.triangle.fill"
                                  << "exclamationmark.triangle";
        QTest::newRow("xmark circle") << "xmark.circle.fill"
                                      << "xmark.circle";
    }
    // The filled symbol must paint more than one and a half times the outline's pixels; in integer
    // maths an outline of 101 pixels needs more than 151.
    void filledNamesDrawMoreInkThanOutlines()
    {
        QFETCH(QString, filled);
        QFETCH(QString, outline);
        const int solid =
            inkOf(Symbols::pixmap(filled, Qt::black, QSize(32, 32)).toImage(), Qt::black).painted;
        const int line =
            inkOf(Symbols::pixmap(outline, Qt::black, QSize(32, 32)).toImage(), Qt::black).painted;
        QVERIFY2(solid > line * 3 / 2, qPrintable(QStringLiteral("%1 vs %2").arg(solid).arg(line)));
    }

    // Lookup is exact. Path fragments, resource paths, absolute paths, a different case and
    // surrounding spaces are all rejected rather than resolved as files.
    void unknownAndPathLikeNamesDrawTheFallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "no.such.symbol";
        QTest::newRow("empty") << "";
        QTest::newRow("parent path") << "../x";
        QTest::newRow("table file as name") << "outline/x";
        QTest::newRow("resource path") << ":/icons/symbols/outline/x.svg";
        QTest::newRow("absolute path") << "/etc/passwd";
        QTest::newRow("case differs") << "Plus";
        QTest::newRow("blank around") << " plus";
    }
    void unknownAndPathLikeNamesDrawTheFallback()
    {
        QFETCH(QString, name);
        QVERIFY(!Symbols::contains(name));
        QCOMPARE(Symbols::resourcePath(name), Symbols::fallbackResourcePath());
        const QColor tint(0x34, 0xC7, 0x59);
        const QImage drawn = Symbols::pixmap(name, tint, QSize(20, 20)).toImage();
        const Ink ink = inkOf(drawn, tint);
        QVERIFY(ink.painted > 10);
        QCOMPARE(ink.offTint, 0);
        // Each rejected name must render pixel for pixel the same as an unknown name, so nothing
        // in the name can select another file.
        QCOMPARE(drawn, Symbols::pixmap(QStringLiteral("no.such.symbol"), tint, QSize(20, 20)).toImage());
    }

    void translucentTintKeepsItsOpacity()
    {
        // The tint's alpha is 90 out of 255.
        const QColor tint(0, 0, 0, 90);
        const Ink ink =
            inkOf(Symbols::pixmap(QStringLiteral("circle.fill"), tint, QSize(16, 16)).toImage(), tint);
        QVERIFY(ink.painted > 0);
        // The most opaque pixel must end up at the tint's alpha, within 1 for rounding, and not at
        // full opacity.
        QVERIFY2(qAbs(ink.maxAlpha - 90) <= 1, qPrintable(QString::number(ink.maxAlpha)));
    }

    void pixmapFollowsPixelRatio()
    {
        // A 16x12 logical box at ratio 2 gives a 32x24 device pixmap.
        const QPixmap pm = Symbols::pixmap(QStringLiteral("plus"), Qt::blue, QSize(16, 12), 2.0);
        QCOMPARE(pm.size(), QSize(32, 24));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        QCOMPARE(pm.deviceIndependentSize(), QSizeF(16, 12));
        // Kept square and centred in the wider box: nothing drawn at the far edges.
        const QImage image = pm.toImage();
        // A square of side 24 centred in a width of 32 leaves 4 columns free on each side; these
        // checks cover columns 0 to 2 and 29 to 31, leaving one column of slack.
        QCOMPARE(inkOf(image, Qt::blue, QRect(0, 0, 3, 24)).painted, 0);
        QCOMPARE(inkOf(image, Qt::blue, QRect(29, 0, 3, 24)).painted, 0);
        QVERIFY(inkOf(image, Qt::blue).painted > 0);
    }

    void iconRendersAtRequestedSizeAndRatio()
    {
        const QColor tint(0x00, 0x7A, 0xFF);
        const QIcon icon = Symbols::icon(QStringLiteral("gearshape"), tint, 16);
        QVERIFY(!icon.isNull());
        // The icon reports only the base size it was made with.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});

        // Asked for 20x20 at ratio 2, it renders at 40x40 device pixels and not at its 16 px base.
        const QPixmap sharp = icon.pixmap(QSize(20, 20), 2.0);
        QCOMPARE(sharp.size(), QSize(40, 40));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        const Ink normal = inkOf(sharp.toImage(), tint);
        QVERIFY(normal.painted > 0);
        QCOMPARE(normal.offTint, 0);

        const Ink disabled = inkOf(icon.pixmap(QSize(20, 20), 2.0, QIcon::Disabled).toImage(), tint);
        QVERIFY(disabled.painted > 0);
        // The disabled mode must peak below half the normal alpha; with a normal peak of 255 that
        // means below 127.
        QVERIFY(disabled.maxAlpha < normal.maxAlpha / 2);

        // A copy (as widgets keep) still draws.
        const QIcon copy = icon;
        QVERIFY(inkOf(copy.pixmap(12, 12).toImage(), tint).painted > 0);
    }

    void repeatedRenderingsMatchAndColoursStaySeparate()
    {
        const QImage first = Symbols::pixmap(QStringLiteral("bolt.fill"), Qt::red, QSize(18, 18)).toImage();
        // Two renders with the same inputs must be identical, and a green render after a red one
        // must have no off-tint pixels, so a result reused across tints would be caught.
        QCOMPARE(Symbols::pixmap(QStringLiteral("bolt.fill"), Qt::red, QSize(18, 18)).toImage(), first);
        const Ink green =
            inkOf(Symbols::pixmap(QStringLiteral("bolt.fill"), Qt::green, QSize(18, 18)).toImage(),
                  QColor(Qt::green));
        QCOMPARE(green.offTint, 0);
        QVERIFY(green.painted > 0);
        // A zero size gives a null pixmap instead of an empty drawing.
        QVERIFY(Symbols::pixmap(QStringLiteral("bolt.fill"), Qt::red, QSize(0, 0)).isNull());
    }

    void sideFollowsTheFont_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("side");
        // The expected sides equal the pixel size times 1.25, rounded: 7 gives 8.75, so 9; 10
        // gives 12.5, so 13; 13 gives 16.25, so 16.
        QTest::newRow("dot, 7") << 7 << 9;
        QTest::newRow("caption, 10") << 10 << 13;
        QTest::newRow("body, 13") << 13 << 16;
        QTest::newRow("large, 40") << 40 << 50;
    }
    void sideFollowsTheFont()
    {
        QFETCH(int, pixelSize);
        QFETCH(int, side);
        QFont font;
        font.setPixelSize(pixelSize);
        QCOMPARE(Symbols::sideFor(font), side);
    }

    void paintFillsOnlyTheRectAtTheDeviceRatio()
    {
        // 100x60 device pixels at ratio 2 make a 50x30 logical canvas.
        QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2.0);
        canvas.fill(Qt::transparent);
        const QColor tint(0xAF, 0x52, 0xDE);
        {
            QPainter p(&canvas);
            Symbols::paint(p, QRectF(10, 5, 20, 20), QStringLiteral("circle.fill"), tint);
        }
        // The logical rect (10,5)-(30,25) is device (20,10)-(60,50).
        const Ink inside = inkOf(canvas, tint, QRect(20, 10, 40, 40));
        // Of the 1600 device pixels in the rect, more than 900 must carry ink.
        QVERIFY(inside.painted > 900);
        QCOMPARE(inside.offTint, 0);
        // Equal counts for the whole canvas and for the rect mean nothing was drawn outside the
        // rect.
        QCOMPARE(inkOf(canvas, tint).painted, inside.painted);
        test::saveRendering(canvas, QStringLiteral("symbols-paint-2x"));
    }
};

QTEST_MAIN(TestSymbols)
#include "TestSymbols.moc"
