/*
 * Tests the popover's error banner: a short message strip with a dismiss button and a details
 * link. The link opens a popup window holding the whole message in a read-only, selectable text
 * box. Dismissing only emits dismissRequested and leaves hiding to the owner. The popup is a
 * Qt::Popup, 360 wide, and is checked to sit at least 8 pixels inside the screen's available area
 * with a frame that contrasts on light and dark palettes. Markup in the message is shown as
 * literal text, and setMessage updates both the strip and an open details box. test::saveRendering
 * stores grabs of the banner and popup.
 */
#include "core/Colors.h"
#include "ui/PopoverButton.h"
#include "ui/PopoverErrorBanner.h"
#include "ui/TextLabel.h"

#include "TestShots.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vondrel;

namespace {

QString longMessage()
{
    // Forty newline-separated lines, enough to overflow both the strip and the details box so that
    // the scroll bar has a range.
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("Line %1 of a long failure report from a tool.").arg(i);
    return lines.join(QLatin1Char('\n'));
}

QPalette paletteFor(bool dark)
{
    // A minimal palette with window, base and their text colours set for dark or light, so the
    // frame contrast check runs against both backgrounds.
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x26, 0x26, 0x26) : QColor(0xEC, 0xEC, 0xEC));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    palette.setColor(QPalette::Base, dark ? QColor(0x1E, 0x1E, 0x1E) : Qt::white);
    palette.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
    return palette;
}

} // namespace

class TestPopoverErrorBanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dismissCallsOncePerClickAndDoesNotHide()
    {
        PopoverErrorBanner banner(QStringLiteral("Login did not complete"));
        banner.resize(400, 40);
        banner.show();
        QSignalSpy dismissed(&banner, &PopoverErrorBanner::dismissRequested);
        // Clicks the dismiss button widget itself rather than a point on the banner.
        QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
        QCOMPARE(dismissed.count(), 1);
        // The banner stays visible; hiding it is left to whoever handles the signal.
        QVERIFY(banner.isVisible());
        QCOMPARE(banner.dismissButton()->size(), QSize(18, 18));
        QCOMPARE(banner.dismissButton()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(banner.detailsButton()->focusPolicy(), Qt::NoFocus);
        // The popover's links are brand-coloured, not the platform's link blue.
        QCOMPARE(banner.detailsButton()->contentColor(), Colors::brand());
        test::saveRendering(banner.grab().toImage(), QStringLiteral("error-banner"));
    }

    void shortMessageStillOffersDetails()
    {
        PopoverErrorBanner banner(QStringLiteral("Oops"));
        banner.resize(400, 40);
        banner.show();
        // Details are offered even when the whole message fits in the strip.
        QVERIFY(banner.detailsButton()->isVisible());
        QTest::mouseClick(banner.detailsButton(), Qt::LeftButton);
        QVERIFY(banner.isShowingDetails());
        QCOMPARE(banner.detailsText()->toPlainText(), QStringLiteral("Oops"));
        // The popup is 360 wide for this one-word message, so its width does not follow the text.
        QCOMPARE(banner.detailsPopup()->width(), 360);
        QVERIFY(banner.detailsPopup()->windowFlags().testFlag(Qt::Popup));
    }

    // The details window has a frame that shows on light and dark, and stays off the
    // screen's edges even when its button sits at the very edge.
    void detailsAreFramedAndInsideTheScreen_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("atRight"); // else at the bottom left
        QTest::newRow("light, right edge") << false << true;
        QTest::newRow("dark, bottom left") << true << false;
    }
    void detailsAreFramedAndInsideTheScreen()
    {
        QFETCH(bool, dark);
        QFETCH(bool, atRight);
        PopoverErrorBanner banner(longMessage());
        banner.setPalette(paletteFor(dark));
        banner.resize(400, 40);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Both placements put the banner flush against a screen edge. The right case puts its
        // right edge on area.right() (399 is width 400 minus 1). The left case puts its bottom on
        // area.bottom() (39 is height 40 minus 1). A popup opened beside the button would spill
        // off the screen unless it is moved.
        banner.move(atRight ? QPoint(area.right() - 399, area.top() + 40)
                            : QPoint(area.left(), area.bottom() - 39));
        banner.show();
        // Waits until the window is exposed so that it has a real screen position before the popup
        // is placed from it.
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        QTest::mouseClick(banner.detailsButton(), Qt::LeftButton);
        QVERIFY(banner.isShowingDetails());
        QWidget* popup = banner.detailsPopup();
        // The available area shrunk by 8 on every side; the popup's frameGeometry, window frame
        // included, must fit inside it.
        const QRect inside = area.adjusted(8, 8, -8, -8);
        // On failure, the message gives the popup's position and size.
        QVERIFY2(inside.contains(popup->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                         .arg(popup->x())
                                                                         .arg(popup->y())
                                                                         .arg(popup->width())
                                                                         .arg(popup->height())));
        const QImage shot = popup->grab().toImage();
        test::saveRendering(shot, dark ? QStringLiteral("error-banner-details-dark")
                                       : QStringLiteral("error-banner-details-light"));
        const QColor window = popup->palette().color(QPalette::Window);
        // Samples the middle of each side of the grab. Each must differ in lightness from the
        // popup's window colour by at least 40, so a visible frame is drawn on all four sides.
        for (const QPoint& edge :
             {QPoint(0, shot.height() / 2), QPoint(shot.width() - 1, shot.height() / 2),
              QPoint(shot.width() / 2, 0), QPoint(shot.width() / 2, shot.height() - 1)}) {
            const int contrast = std::abs(shot.pixelColor(edge).lightness() - window.lightness());
            QVERIFY2(contrast >= 40, qPrintable(QStringLiteral("frame contrast %1").arg(contrast)));
        }
    }

    void longMessageIsCutInTheStripAndWholeInDetails()
    {
        const QString message = longMessage();
        PopoverErrorBanner banner(message);
        banner.resize(400, 60);
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        // At 60 pixels tall, the strip shows two lines and marks the text as cut.
        QCOMPARE(banner.messageLabel()->visibleLines().size(), 2);
        QVERIFY(banner.messageLabel()->isTruncated());

        // showDetails opens the popup without a click.
        banner.showDetails();
        QPlainTextEdit* text = banner.detailsText();
        QCOMPARE(text->toPlainText(), message);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        // 240 is shorter than the forty lines need, so the text must scroll.
        QCOMPARE(banner.detailsPopup()->height(), 240);
        // QTRY_VERIFY retries while running the event loop, since the scroll bar range is only set
        // after layout.
        QTRY_VERIFY(text->verticalScrollBar()->maximum() > 0);

        // The text can be selected whole (for copying).
        text->selectAll();
        // selectedText turns each newline into one paragraph separator character, so a whole
        // selection has the same length as the message.
        QCOMPARE(text->textCursor().selectedText().size(), message.size());
    }

    void messageIsPlainText()
    {
        // Markup that rich text would turn into a link.
        PopoverErrorBanner banner(QStringLiteral("<a href=\"x\">click</a>"));
        banner.resize(400, 40);
        banner.show();
        // The first visible line is the raw markup, so the label did not interpret the tags.
        QCOMPARE(banner.messageLabel()->visibleLines().first(), QStringLiteral("<a href=\"x\">click</a>"));
        banner.showDetails();
        QCOMPARE(banner.detailsText()->toPlainText(), QStringLiteral("<a href=\"x\">click</a>"));
    }

    void newMessageUpdatesInPlace()
    {
        PopoverErrorBanner banner(QStringLiteral("first"));
        banner.resize(400, 40);
        // Details are opened before the change, so the check covers an already open text box.
        banner.showDetails();
        banner.setMessage(QStringLiteral("second"));
        QCOMPARE(banner.messageLabel()->text(), QStringLiteral("second"));
        QCOMPARE(banner.detailsText()->toPlainText(), QStringLiteral("second"));
    }
};

QTEST_MAIN(TestPopoverErrorBanner)
#include "TestPopoverErrorBanner.moc"
