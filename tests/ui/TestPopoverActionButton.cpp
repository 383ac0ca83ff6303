/*
 * Checks the popover's full-width action row with Qt Test. A click anywhere on it emits clicked
 * exactly once. It takes no focus, has no shortcut, is at least 36 pixels tall and widens to fill
 * its row. Its title follows the language set in the user defaults, and hovering tints it with no
 * delay. Each test builds its own button, so no state passes between tests; the language test
 * points L10n at a temporary defaults store only while the button is built.
 */
#include "core/Preferences.h"
#include "ui/PopoverActionButton.h"

#include "TempHome.h"
#include "core/L10n.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace vondrel;
using vondrel::test::TempHome;

class TestPopoverActionButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three points spread over a 300 by 36 button (one at the edge, one in the empty space past
    // the title, one in the middle), so the whole row must react, not just its label.
    void clickAnywhereRunsOnce_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("near the corner") << QPoint(4, 4);
        QTest::newRow("blank space beside the title") << QPoint(290, 18);
        QTest::newRow("centre") << QPoint(150, 18);
    }
    void clickAnywhereRunsOnce()
    {
        QFETCH(QPoint, at);
        PopoverActionButton button(QStringLiteral("Quit"), QStringLiteral("power"));
        // The size matches the data points, which must fall inside the button for mouseClick to
        // land on it.
        button.resize(300, 36);
        button.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        // A count of exactly one rules out both a missed click and a doubled emission.
        QCOMPARE(clicked.count(), 1);
    }

    void takesNoFocusAndIsAtLeast36Tall()
    {
        PopoverActionButton button(QStringLiteral("Settings"), QStringLiteral("gearshape"));
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
        QVERIFY(button.sizeHint().height() >= 36);
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QVERIFY(button.shortcut().isEmpty());
    }

    void titleInTheChosenLanguage()
    {
        TempHome home;
        // The defaults store is opened at the defaults path under this test's TempHome.
        UserDefaults defaults(Paths::defaultsFile());
        // L10n must be given the store before the button is built, because the check after
        // detaching shows the title is translated at construction.
        L10n::setDefaults(&defaults);
        defaults.setValue(pref::appLanguage.key, QStringLiteral("fr"));
        PopoverActionButton button(QStringLiteral("Quit"), QStringLiteral("power"));
        // Detached before the check, so the translated text must already be on the button and L10n
        // no longer points at the local store when it goes out of scope.
        L10n::setDefaults(nullptr);
        QCOMPARE(button.text(), QStringLiteral("Quitter"));
    }

    void hoverTintsThePanelAtOnce()
    {
        PopoverActionButton button(QStringLiteral("Quit"), QStringLiteral("power"));
        button.resize(300, 36);
        button.show();
        // A point right of the title, where only the panel background is drawn, so its colour
        // shows the tint alone.
        const QPoint blank(280, 18);
        const QColor before = button.grab().toImage().pixelColor(blank);

        // Local, window and screen positions are the same point; sending the event directly avoids
        // depending on a real cursor.
        QEnterEvent enter(QPointF(280, 18), QPointF(280, 18), QPointF(280, 18));
        QCoreApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovering());
        const QImage hovered = button.grab().toImage();
        // The change must show in the very next grab with no wait, so the hover tint cannot be
        // animated in.
        QVERIFY(hovered.pixelColor(blank) != before);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        QVERIFY(!button.isHovering());
        // After Leave, the pixel must match the untinted colour exactly.
        QCOMPARE(button.grab().toImage().pixelColor(blank), before);
    }
};

QTEST_MAIN(TestPopoverActionButton)
#include "TestPopoverActionButton.moc"
