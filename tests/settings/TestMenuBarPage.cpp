/*
 * Qt Test cases build a MenuBarPage over a SettingsFixture and check how its customise toggle,
 * colour wells, threshold slider and head-icon toggle read from and write to the fixture's
 * defaults and menu bar. Values are seeded before the page is built, because the page reads them
 * when it is constructed.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/ColorWell.h"
#include "settings/MenuBarPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QtTest>

using namespace vondrel;
using namespace vondrel::test;

class TestMenuBarPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void customColoursShownOnlyWhileOn()
    {
        SettingsFixture f;
        MenuBarPage page(f.context(), f.app.clock);
        QVERIFY(!page.customizeToggle()->isChecked());
        // With customisation off, the colour rows are hidden.
        QVERIFY(page.customRows()->isHidden());

        page.customizeToggle()->setChecked(true);
        QVERIFY(f.defaults().boolean(pref::customizesLimitBarColors.key, false));
        QVERIFY(!page.customRows()->isHidden());
        // When turned on, the wells show the default colours and the threshold reads 30%, with
        // nothing stored for them beforehand.
        QCOMPARE(page.sessionWell()->color(), QColor(QStringLiteral("#34C759")));
        QCOMPARE(page.weeklyWell()->color(), QColor(QStringLiteral("#0A84FF")));
        QCOMPARE(page.lowRemainingWell()->color(), QColor(QStringLiteral("#FF3B30")));
        QCOMPARE(page.thresholdText()->text(), QStringLiteral("30%"));

        // Off again hides them; the stored values stay.
        page.sessionWell()->colorPicked(QColor(1, 2, 3));
        page.customizeToggle()->setChecked(false);
        QVERIFY(page.customRows()->isHidden());
        // The picked colour was stored as hex and is still stored after the rows are hidden.
        QCOMPARE(f.defaults().string(pref::sessionLimitBarColor.key), QStringLiteral("#010203"));
    }

    void invalidStoredColourShowsFallbackAndStays()
    {
        SettingsFixture f;
        f.defaults().setValue(pref::customizesLimitBarColors.key, true);
        f.defaults().setValue(pref::sessionLimitBarColor.key, QStringLiteral("green"));
        f.defaults().setValue(pref::weeklyLimitBarColor.key, QStringLiteral(" 112233 "));
        MenuBarPage page(f.context(), f.app.clock);
        // The unparsable "green" shows the session default colour, and the stored text is left as
        // it was, not rewritten.
        QCOMPARE(page.sessionWell()->color(), QColor(QStringLiteral("#34C759")));
        // Surrounding spaces and a missing # are tolerated: " 112233 " reads as #112233.
        QCOMPARE(page.weeklyWell()->color(), QColor(QStringLiteral("#112233")));
        QCOMPARE(f.defaults().string(pref::sessionLimitBarColor.key), QStringLiteral("green"));
    }

    void pickedColourStoredAsHex()
    {
        SettingsFixture f;
        f.defaults().setValue(pref::customizesLimitBarColors.key, true);
        MenuBarPage page(f.context(), f.app.clock);
        emit page.sessionWell()->colorPicked(QColor(52, 199, 89));
        QCOMPARE(f.defaults().string(pref::sessionLimitBarColor.key), QStringLiteral("#34C759"));
        emit page.lowRemainingWell()->colorPicked(QColor::fromRgbF(1.0f, 0.5f, 0.0f));
        // Green 0.5 becomes 0x80, so the stored hex is #FF8000 and the well reads 128.
        QCOMPARE(f.defaults().string(pref::lowRemainingLimitBarColor.key), QStringLiteral("#FF8000"));
        QCOMPARE(page.lowRemainingWell()->color(), QColor(255, 128, 0));
    }

    void sliderStoresMultiplesOfFive()
    {
        SettingsFixture f;
        f.defaults().setValue(pref::customizesLimitBarColors.key, true);
        MenuBarPage page(f.context(), f.app.clock);
        QSlider* slider = page.thresholdSlider();
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 20);
        // Positions run from 0 to 20 in steps of 5%: the default 30% sits at position 6 without
        // writing the key.
        QCOMPARE(slider->value(), 6);
        QVERIFY(!f.defaults().contains(pref::lowRemainingWarningThreshold.key));

        for (int position : {0, 7, 20}) {
            slider->setValue(position);
            // Each position is stored times five, so 7 is stored as 35.0 and shown as 35%.
            QCOMPARE(f.defaults().number(pref::lowRemainingWarningThreshold.key, -1), position * 5.0);
            QCOMPARE(page.thresholdText()->text(), QStringLiteral("%1%").arg(position * 5));
        }
    }

    void headIconToggle()
    {
        SettingsFixture f;
        MenuBarPage page(f.context(), f.app.clock);
        QVERIFY(page.headIconToggle()->isChecked());
        page.headIconToggle()->setChecked(false);
        QCOMPARE(f.defaults().value(pref::menuBarShowsHeadIcon.key), QJsonValue(false));
        // Turning the toggle off both stores false and updates the menu bar at once.
        QVERIFY(!f.menuBar().showsHeadIcon());
        // A change made elsewhere is shown.
        f.menuBar().setShowsHeadIcon(true);
        QVERIFY(page.headIconToggle()->isChecked());
    }
};

QTEST_MAIN(TestMenuBarPage)
#include "TestMenuBarPage.moc"
