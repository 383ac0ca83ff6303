#include "ui/HeadGlyph.h"

#include <QTest>

using namespace vondrel;

namespace {

// The colours of the pixels the glyph covers, ignoring its coverage (alpha).
QSet<QRgb> coveredColours(const QImage& image)
{
    QSet<QRgb> colours;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb px = plain.pixel(x, y);
            if (qAlpha(px) == 255)
                colours.insert(px);
        }
    }
    return colours;
}

} // namespace

class TestHeadGlyph : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Asked in turn and again, each glyph has the size, shape and colour it was asked for:
    // none is taken for another that was drawn before.
    void eachGlyphAsAskedFor()
    {
        struct Ask {
            bool filled;
            QColor color;
            int size;
        };
        QList<Ask> asks;
        for (const int size : {24, 32, 12})
            for (const bool filled : {false, true})
                for (const QColor& color : {QColor(Qt::red), QColor(Qt::blue)})
                    asks.append({filled, color, size});
        QList<QImage> first;
        for (const Ask& a : asks)
            first.append(HeadGlyph::image(a.filled, a.color, a.size));
        for (qsizetype i = 0; i < asks.size(); ++i) {
            const Ask& a = asks.at(i);
            const QByteArray what =
                QByteArray::number(a.size) + (a.filled ? " filled " : " plain ") + a.color.name().toUtf8();
            const QImage again = HeadGlyph::image(a.filled, a.color, a.size);
            QVERIFY2(again == first.at(i), what);
            QVERIFY2(again.size() == QSize(a.size, a.size), what);
            QVERIFY2(coveredColours(again) == QSet<QRgb>{a.color.rgba()}, what);
            if (!a.filled) {
                const QImage filled = HeadGlyph::image(true, a.color, a.size);
                QVERIFY2(filled != again, what);
            }
        }
    }

    // Below 16 pixels the ring and the thin V blur: the bold V alone is drawn, which leaves the
    // middle of the left edge, where the ring runs, empty.
    void smallSizesDrawTheBoldGlyph_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ring");
        for (const int size : {12, 14, 15})
            QTest::addRow("%d px", size) << size << false;
        for (const int size : {16, 19, 32})
            QTest::addRow("%d px", size) << size << true;
    }
    void smallSizesDrawTheBoldGlyph()
    {
        QFETCH(int, size);
        QFETCH(bool, ring);
        const QImage glyph = HeadGlyph::image(false, Qt::white, size);
        int leftEdge = 0;
        for (int x = 0; x < size / 4; ++x)
            leftEdge += glyph.pixelColor(x, size / 2).alpha();
        QCOMPARE(leftEdge > 100, ring);
    }
};

QTEST_MAIN(TestHeadGlyph)
#include "TestHeadGlyph.moc"
