/*
 * Tests TextLabel, the plain-text label that wraps, limits lines, elides, can keep a message's
 * cause and can be redacted, along with the tooltip escaper. visibleLines and isTruncated report
 * what the label draws at its current size, so most tests resize the label and read those back
 * rather than inspecting pixels. The accent tests compare the label's grab against the same lines
 * painted with 40 pixels of room above and below. They use summed darkness to show that no part of
 * a glyph is clipped. A separate test checks that ordinary text still gets exactly the font's
 * height. The cause tests derive each width from a target string, so every case has just enough
 * room.
 */
#include "TestShots.h"

#include "shared/TextStyles.h"
#include "ui/EscapedToolTip.h"
#include "ui/Redaction.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <cmath>

using namespace vondrel;

class TestTextLabel : public QObject {
    Q_OBJECT

    // How much darker than white the image is, summed over its pixels.
    static qint64 ink(const QImage& image)
    {
        // Summed in 64 bits: at up to 255 per pixel, an int would overflow past about 8.4 million
        // pixels.
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += 255 - qGray(image.pixel(x, y));
        return sum;
    }

private Q_SLOTS:
    void outsideTextIsNeverRichText()
    {
        TextLabel label(QStringLiteral("<b>team</b> &amp; co"));
        label.resize(400, 20);
        // The tags and the entity come back unchanged, so the text is never parsed as markup.
        QCOMPARE(label.visibleLines(), QStringList{QStringLiteral("<b>team</b> &amp; co")});
    }

    void oneLineIsCutWithAnEllipsis()
    {
        TextLabel label(QStringLiteral("someone.with.a.long.address@example.com"));
        // At 60 pixels the address cannot fit; it stays on one visible line that ends in an
        // ellipsis (U+2026).
        label.resize(60, 20);
        QCOMPARE(label.visibleLines().size(), 1);
        QVERIFY(label.isTruncated());
        QVERIFY(label.visibleLines().first().endsWith(QStringLiteral("\u2026")));
        // Widening the label clears the truncated state, so it is recomputed on resize.
        label.resize(1000, 20);
        QVERIFY(!label.isTruncated());
    }

    void linesAreLimited()
    {
        TextLabel label(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
        label.setMaxLines(2);
        // At 60 wide the words wrap to more than two lines, and the limit keeps two.
        label.resize(60, 100);
        QCOMPARE(label.visibleLines().size(), 2);
        QVERIFY(label.isTruncated());

        // A text of explicit lines beyond the limit is marked as cut too.
        TextLabel lines(QStringLiteral("a\nb\nc"));
        lines.setMaxLines(2);
        lines.resize(300, 100);
        QCOMPARE(lines.visibleLines().size(), 2);
        QVERIFY(lines.isTruncated());

        TextLabel unlimited(QStringLiteral("a\nb\nc"));
        // Zero means no limit, so all three lines are shown.
        unlimited.setMaxLines(0);
        unlimited.resize(300, 100);
        QCOMPARE(unlimited.visibleLines(), (QStringList{"a", "b", "c"}));
        // With no limit and no wrapping at 300, the height for that width equals the hint's
        // height.
        QCOMPARE(unlimited.heightForWidth(300), unlimited.sizeHint().height());
    }

    // A paragraph cut after its last shown line gets one ellipsis, never a full stop and
    // an ellipsis that read as four dots.
    void cutAfterASentenceShowsOneEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lastLine");
        // Two of three lines are kept, and the second line's full stop is replaced by the ellipsis
        // rather than followed by it.
        QTest::newRow("full stop") << QStringLiteral("First.\nSecond.\nThird.")
                                   << QStringLiteral("Second\u2026");
        // Three ASCII dots count as a stop as well and are dropped before the ellipsis.
        QTest::newRow("three dots") << QStringLiteral("First\nWait...\nRest") << QStringLiteral("Wait\u2026");
        // The ideographic full stop is handled like the Latin one.
        QTest::newRow("Japanese full stop")
            << QString::fromUtf8("一つ目。\n二つ目。\n三つ目。") << QString::fromUtf8("二つ目\u2026");
        // With no stop, the ellipsis is simply appended.
        QTest::newRow("no stop") << QStringLiteral("First\nSecond\nThird") << QStringLiteral("Second\u2026");
    }
    void cutAfterASentenceShowsOneEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(QString, lastLine);
        TextLabel label(text);
        label.setMaxLines(2);
        // At 400 wide each line fits whole, so only the line limit cuts the text.
        label.resize(400, 100);
        QVERIFY(label.isTruncated());
        QCOMPARE(label.visibleLines().last(), lastLine);
    }

    // A message cut to its room keeps its cause or status code whole and gives up its lead-in
    // (between words where it has spaces); a message of sentences keeps the ones that fit.
    void messagesKeepTheirCause_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room"); // the text that must just fit
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("shown"); // the lines joined by a space
        // The same message at two widths: one leaves room for two words of the lead-in, the other
        // only for the cause.
        const QString fetch = QStringLiteral("Could not fetch usage: The request timed out.");
        QTest::newRow("cause after a colon") << fetch << QStringLiteral("Could not…: The request timed out.")
                                             << 1 << QStringLiteral("Could not…: The request timed out.");
        QTest::newRow("no room for the lead-in") << fetch << QStringLiteral("The request timed out.") << 1
                                                 << QStringLiteral("The request timed out.");
        QTest::newRow("status code in parentheses")
            << QStringLiteral("Codex usage request failed (HTTP 503).")
            << QStringLiteral("Codex usage… (HTTP 503).") << 1 << QStringLiteral("Codex usage… (HTTP 503).");
        QTest::newRow("Japanese parentheses")
            << QString::fromUtf8("Codex の使用量リクエストに失敗しました（HTTP 503）。")
            << QString::fromUtf8("Codex の使用量…（HTTP 503）。") << 1
            << QString::fromUtf8("Codex の使用量…（HTTP 503）。");
        // With no colon or parentheses, the first sentence is kept whole, ending in the ellipsis,
        // and the rest is dropped.
        QTest::newRow("sentences") << QStringLiteral("API Rate Limited. Try again later.")
                                   << QStringLiteral("API Rate Limited…") << 1
                                   << QStringLiteral("API Rate Limited…");
        QTest::newRow("Japanese sentences")
            << QString::fromUtf8("レート制限に達しました。しばらくしてから再試行してください。")
            << QString::fromUtf8("レート制限に達しました…") << 1
            << QString::fromUtf8("レート制限に達しました…");
        // With two lines, the lead-in is cut on the first line and the cause wraps onto the
        // second, so the joined lines read as the cut lead-in followed by the whole cause.
        QTest::newRow("two lines")
            << QStringLiteral("Could not fetch usage: The server could not be found. Check the network.")
            << QStringLiteral("Could not fetch…: The server could") << 2
            << QStringLiteral("Could not fetch…: The server could not be found. Check the network.");
    }
    void messagesKeepTheirCause()
    {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(int, maxLines);
        QFETCH(QString, shown);
        TextLabel label(text);
        label.setMaxLines(maxLines);
        // The target text's advance rounded up plus one pixel, so the target fits and nothing
        // longer does; e.g. an advance of 180.3 gives 182.
        const int width = int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(room))) + 1;
        label.resize(width, 100);
        // Without the request, the end of the message is what goes.
        QVERIFY(label.isTruncated());
        QVERIFY(label.visibleLines().last().endsWith(QChar(0x2026)));
        // With keepsCause on, the lead-in is cut instead, and the label still reports that it is
        // truncated.
        label.setKeepsCause(true);
        QVERIFY(label.isTruncated());
        QCOMPARE(label.visibleLines().join(QLatin1Char(' ')), shown);
        // At 2000 wide the whole text fits on one line and is shown unchanged.
        label.resize(2000, 100);
        QVERIFY(!label.isTruncated());
        QCOMPARE(label.visibleLines(), QStringList{text});
    }

    void redactionReplacesTextExceptWhereKeptReadable()
    {
        QWidget root;
        auto* layout = new QHBoxLayout(&root);
        auto* header = new TextLabel(QStringLiteral("COSTS"));
        auto* figure = new TextLabel(QStringLiteral("$1.00"));
        // The header sits inside a container, and the container is what is marked readable, so the
        // check covers a label below the marked widget.
        auto* headerBox = new QWidget;
        auto* headerLayout = new QHBoxLayout(headerBox);
        headerLayout->addWidget(header);
        layout->addWidget(headerBox);
        layout->addWidget(figure);
        Redaction::keepReadable(headerBox);

        // Redaction is switched on from the root; the header under the kept box must stay readable
        // while the figure is redacted.
        Redaction::apply(&root, true);
        QVERIFY(figure->isRedacted());
        QVERIFY(!header->isRedacted());

        // A redacted label keeps its text and draws no glyphs in the text colour.
        figure->setColor(QColor(Qt::black));
        figure->resize(80, 20);
        const QImage image = figure->grab().toImage();
        bool black = false;
        // Scans until the first pixel that is exactly the text colour.
        for (int x = 0; x < image.width() && !black; ++x)
            for (int y = 0; y < image.height() && !black; ++y)
                black = image.pixelColor(x, y) == QColor(Qt::black);
        QVERIFY(!black);
        QCOMPARE(figure->text(), QStringLiteral("$1.00"));

        // Switching redaction off from the root clears it on the figure again.
        Redaction::apply(&root, false);
        QVERIFY(!figure->isRedacted());
    }

    // An accent over a capital ("COÛTS", "É") may stand above the font's ascent, a mark under a
    // letter below its descent; a label at the size a layout gives it shows them whole.
    void accentsAreDrawnWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("alignment");
        // The popover card title's font.
        QFont caption = TextStyles::font(TextStyle::Caption, QFont::DemiBold);
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        const QFont callout = TextStyles::font(TextStyle::Callout);
        const int centred = Qt::AlignLeft | Qt::AlignVCenter;
        QTest::newRow("card title") << "COÛTS" << caption << 1 << centred;
        QTest::newRow("card title ja") << "コスト使用状況" << caption << 1 << centred;
        // Each text style gets a row with a Latin text carrying accents above capitals and a
        // cedilla below a letter.
        const std::pair<const char*, TextStyle> styles[] = {
            {"caption", TextStyle::Caption}, {"subheadline", TextStyle::Subheadline},
            {"callout", TextStyle::Callout}, {"body", TextStyle::Body},
            {"title3", TextStyle::Title3},   {"title2", TextStyle::Title2},
            {"title", TextStyle::Title},     {"large title", TextStyle::LargeTitle}};
        for (const auto& [name, style] : styles)
            QTest::newRow(name) << "ÉTÉ À L'ÎLE, Ça" << TextStyles::font(style) << 1 << centred;
        QTest::newRow("Japanese") << "使用状況" << TextStyles::font(TextStyle::Subheadline) << 1 << centred;
        // Top and bottom alignment put the line against an edge, where a clipped mark would be
        // lost.
        QTest::newRow("top aligned") << "Émilie Ça" << callout << 1 << int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("bottom aligned")
            << "Émilie Ça" << callout << 1 << int(Qt::AlignLeft | Qt::AlignBottom);
        // maxLines 0 lets both lines show, so accents on the second line are checked too.
        QTest::newRow("lines") << "Ångström\nÇà et Ô" << callout << 0 << centred;
    }

    void accentsAreDrawnWhole()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, maxLines);
        QFETCH(int, alignment);
        TextLabel label(text);
        label.setFont(font);
        label.setMaxLines(maxLines);
        label.setAlignment(Qt::Alignment(alignment));
        label.setColor(QColor(Qt::black));
        QPalette white = label.palette();
        white.setColor(QPalette::Window, Qt::white);
        label.setPalette(white);
        label.setAutoFillBackground(true);
        // Sized as a layout would size it: the hint's width and, if the label reports height for
        // width, that height.
        const QSize hint = label.sizeHint();
        label.resize(hint.width(),
                     label.hasHeightForWidth() ? label.heightForWidth(hint.width()) : hint.height());
        const QImage shot = label.grab().toImage();
        // A ratio of 1 keeps image pixels equal to logical pixels, so the reference drawn below
        // matches the grab in scale.
        QCOMPARE(shot.devicePixelRatio(), 1.0);

        // The same lines drawn with room all around them.
        constexpr int room = 40;
        // Same width with 40 pixels more above and below, so no mark can be clipped in the
        // reference.
        QImage free(shot.width(), shot.height() + 2 * room, shot.format());
        free.fill(Qt::white);
        {
            QPainter p(&free);
            p.setFont(label.font());
            p.setPen(Qt::black);
            const QFontMetricsF fm(label.font());
            const QStringList lines = label.visibleLines();
            // The visible lines rejoined must equal the text, so nothing was elided and both
            // images draw the same glyphs.
            QCOMPARE(lines.join(QLatin1Char('\n')), text);
            for (qsizetype i = 0; i < lines.size(); ++i)
                p.drawText(QPointF(0, room + fm.ascent() + i * fm.lineSpacing()), lines.at(i));
        }
        // A reference with no ink would let the equality below pass trivially.
        QVERIFY(ink(free) > 0);
        // Equal summed ink means the label lost no dark pixels to clipping; where the glyphs sit
        // is not compared.
        QCOMPARE(ink(shot), ink(free));
        test::saveRendering(shot, QStringLiteral("text-label-accents-") + QTest::currentDataTag());
    }

    // A text whose glyphs stay inside the font's height keeps the height it always had, in
    // every style, so layouts change only where a glyph was cut.
    void textsThatFitKeepTheFontsHeight()
    {
        for (const TextStyle style :
             {TextStyle::Caption, TextStyle::Subheadline, TextStyle::Callout, TextStyle::Body,
              TextStyle::Title3, TextStyle::Title2, TextStyle::Title, TextStyle::LargeTitle}) {
            for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
                TextLabel label(QStringLiteral("Add your Claude Code account to get started (5h, 7d)."));
                label.setFont(TextStyles::font(style, weight));
                const QFontMetricsF fm(label.font());
                // One line is the font's height rounded up; e.g. a height of 16.8 gives 17.
                QCOMPARE(label.sizeHint().height(), int(std::ceil(fm.height())));
                label.setMaxLines(2);
                // Half the hint width plus 10 forces the sentence onto more than one line, capped
                // at two.
                label.resize(label.sizeHint().width() / 2 + 10, 100);
                QCOMPARE(label.visibleLines().size(), 2);
                // Two lines take one line spacing plus one font height, rounded up; e.g. 17.2 plus
                // 16.8 gives 34.
                QCOMPARE(label.heightForWidth(label.width()), int(std::ceil(fm.lineSpacing() + fm.height())));
            }
        }
    }

    void toolTipsAreEscaped()
    {
        // Angle brackets and ampersands are escaped, and the result is wrapped in qt tags so the
        // tooltip is read as rich text that shows them literally.
        QCOMPARE(escapedToolTip(QStringLiteral("<img src=x> & Opus")),
                 QStringLiteral("<qt>&lt;img src=x&gt; &amp; Opus</qt>"));
        // A newline becomes a br tag inside the rich text.
        QCOMPARE(escapedToolTip(QStringLiteral("a\nb")), QStringLiteral("<qt>a<br>b</qt>"));
        // An empty text gives an empty tooltip, not an empty pair of qt tags.
        QCOMPARE(escapedToolTip(QString()), QString());
    }
};

QTEST_MAIN(TestTextLabel)
#include "TestTextLabel.moc"
