/*
 * Tests for the popover error banner: dismissing only emits a request, the strip cuts a long
 * message to two lines, a details popup shows the whole text read-only and selectable, markup is
 * shown as plain text, and a new message replaces the text in both places. Each test builds its
 * own banner, sizes it and mostly shows it before checking.
 */
#include "app/PopoverButton.h"
#include "app/PopoverErrorBanner.h"
#include "app/TextLabel.h"

#include "TestShots.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vondrel;

namespace {

// Forty lines is far more than the two-line strip or the 240-pixel-high popup can show, so both
// truncation and scrolling come into play.
QString longMessage()
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("Line %1 of a long failure report from a tool.").arg(i);
    return lines.join(QLatin1Char('\n'));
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
        // Clicking only emits the signal; the banner stays visible, so hiding is left to whoever
        // handles it.
        QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(banner.isVisible());
        QCOMPARE(banner.dismissButton()->size(), QSize(18, 18));
        QCOMPARE(banner.dismissButton()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(banner.detailsButton()->focusPolicy(), Qt::NoFocus);
        test::saveRendering(banner.grab().toImage(), QStringLiteral("error-banner"));
    }

    void shortMessageStillOffersDetails()
    {
        PopoverErrorBanner banner(QStringLiteral("Oops"));
        banner.resize(400, 40);
        banner.show();
        QVERIFY(banner.detailsButton()->isVisible());
        // Details are offered even when the whole message fits in the strip.
        QTest::mouseClick(banner.detailsButton(), Qt::LeftButton);
        QVERIFY(banner.isShowingDetails());
        QCOMPARE(banner.detailsText()->toPlainText(), QStringLiteral("Oops"));
        QCOMPARE(banner.detailsPopup()->width(), 360);
        QVERIFY(banner.detailsPopup()->windowFlags().testFlag(Qt::Popup));
    }

    void longMessageIsCutInTheStripAndWholeInDetails()
    {
        const QString message = longMessage();
        PopoverErrorBanner banner(message);
        banner.resize(400, 60);
        banner.show();
        // The label's visible lines depend on layout, which is only settled once the window is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        QCOMPARE(banner.messageLabel()->visibleLines().size(), 2);
        QVERIFY(banner.messageLabel()->isTruncated());

        banner.showDetails();
        QPlainTextEdit* text = banner.detailsText();
        QCOMPARE(text->toPlainText(), message);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(banner.detailsPopup()->height(), 240);
        // Retried because the scroll range is set by layout after the popup opens.
        QTRY_VERIFY(text->verticalScrollBar()->maximum() > 0);

        // The text can be selected whole (for copying).
        text->selectAll();
        // selectedText turns each newline into a paragraph separator, one character each, so the
        // lengths still match.
        QCOMPARE(text->textCursor().selectedText().size(), message.size());
    }

    void messageIsPlainText()
    {
        // Markup must come through as literal characters in both the strip and the details.
        PopoverErrorBanner banner(QStringLiteral("<a href=\"x\">click</a>"));
        banner.resize(400, 40);
        banner.show();
        QCOMPARE(banner.messageLabel()->visibleLines().first(), QStringLiteral("<a href=\"x\">click</a>"));
        banner.showDetails();
        QCOMPARE(banner.detailsText()->toPlainText(), QStringLiteral("<a href=\"x\">click</a>"));
    }

    void newMessageUpdatesInPlace()
    {
        PopoverErrorBanner banner(QStringLiteral("first"));
        banner.resize(400, 40);
        // Details are open before the change, so the open popup's text must also update.
        banner.showDetails();
        banner.setMessage(QStringLiteral("second"));
        QCOMPARE(banner.messageLabel()->text(), QStringLiteral("second"));
        QCOMPARE(banner.detailsText()->toPlainText(), QStringLiteral("second"));
    }
};

QTEST_MAIN(TestPopoverErrorBanner)
#include "TestPopoverErrorBanner.moc"
