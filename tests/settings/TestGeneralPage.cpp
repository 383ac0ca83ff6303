/*
 * Qt Test cases drive a GeneralPage built over a SettingsFixture. Each case sets its widgets and
 * checks what lands in the fixture's defaults, the app state and the fake login item. Stored
 * values and accounts are seeded before the page is constructed, because the page reads them when
 * it is built. Many checks compare a widget both with the raw stored value and with what pref::get
 * or the state reports, so the two readings cannot drift apart. The cases cover the refresh
 * picker, the auto-switch rows and threshold, per-account inclusion toggles and their labels, the
 * language picker, picker widths and wheel handling, and launch at login on success and on
 * failure.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"

#include "platform/UserDefaults.h"
#include "settings/GeneralPage.h"
#include "state/AppState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest>

using namespace vondrel;
using namespace vondrel::test;

// Each private slot is one test case, and each slot ending in _data supplies the rows that QFETCH
// reads in the case of the same name.
class TestGeneralPage : public QObject {
    Q_OBJECT

private:
    // Scans the state's current account list for the id and returns a copy, or nullopt when no
    // account matches; it reads back what a toggle click saved.
    static std::optional<Account> stored(AppState& state, const QUuid& id)
    {
        for (const Account& account : state.accounts())
            if (account.id == id)
                return account;
        return std::nullopt;
    }

private Q_SLOTS:
    void refreshPickerStoresAndRestartsTimerOnlyOnChange()
    {
        SettingsFixture f;
        GeneralPage page(f.context(), f.loginItem, QStringLiteral("/opt/vondrel/vondrel"));
        QComboBox* picker = page.refreshPicker();
        // With nothing stored, the picker starts on the 300 entry.
        QCOMPARE(picker->currentData().toInt(), 300);

        picker->setCurrentIndex(picker->findData(600));
        QCOMPARE(f.defaults().value(pref::refreshInterval.key).toInteger(), 600);
        // The stored 600 seconds reaches the timer as 600 × 1000 = 600000 ms, so a change both
        // stores the value and restarts the timer.
        QCOMPARE(f.app.state->refreshTimerInterval(), std::chrono::milliseconds(600000));

        // Re-choosing the current entry calls nothing: the timer set in between stays.
        f.app.state->startAutoRefresh(42);
        picker->setCurrentIndex(picker->findData(600));
        // Selecting the index that is already current makes QComboBox emit no change, so the 42 s
        // timer (42000 ms) set by hand survives.
        QCOMPARE(f.app.state->refreshTimerInterval(), std::chrono::milliseconds(42000));
    }

    void anIntervalOfNoEntryMarksNone()
    {
        SettingsFixture f;
        f.defaults().setValue(pref::refreshInterval.key, 45);
        GeneralPage page(f.context(), f.loginItem, {});
        // With 45 stored and no matching entry, no entry is selected (index -1), the stored 45 is
        // not overwritten, and no timer interval is set.
        QCOMPARE(page.refreshPicker()->currentIndex(), -1);
        QCOMPARE(f.defaults().value(pref::refreshInterval.key).toInteger(), 45);
        QVERIFY(!f.app.state->refreshTimerInterval());
    }

    // Values written outside the app in forms the state reads as on or as a number show the
    // same on the page, so the page never shows a toggle off while the app acts on it.
    void storedFormsReadAsTheStateReadsThem_data()
    {
        // Each row pairs a key with a stored JSON value of another type (number or text) and the
        // on/off reading expected from both the page and the state.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("autoSwitchEnabled 1") << pref::autoSwitchEnabled.key << QJsonValue(1) << true;
        QTest::newRow("autoSwitchEnabled text yes")
            << pref::autoSwitchEnabled.key << QJsonValue("yes") << true;
        QTest::newRow("autoSwitchEnabled 0") << pref::autoSwitchEnabled.key << QJsonValue(0) << false;
        QTest::newRow("showFullEmail 1") << pref::showFullEmail.key << QJsonValue(1) << true;
        QTest::newRow("showFullEmail text 0") << pref::showFullEmail.key << QJsonValue("0") << false;
    }

    void storedFormsReadAsTheStateReadsThem()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(bool, on);
        SettingsFixture f;
        f.app.seedAccounts({AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"))});
        f.defaults().setValue(key, stored);
        GeneralPage page(f.context(), f.loginItem, {});
        // The same case checks either key, choosing the toggle and the side effect by which key
        // the row stores.
        const bool autoSwitch = key == pref::autoSwitchEnabled.key;
        QCOMPARE((autoSwitch ? page.autoSwitchToggle() : page.fullEmailToggle())->isChecked(), on);
        // What the state acts on.
        QCOMPARE(pref::get(f.defaults(), autoSwitch ? pref::autoSwitchEnabled : pref::showFullEmail), on);
        // With auto-switch on, the threshold rows are visible. With full email on, the account
        // toggle's label holds the unmasked address.
        if (autoSwitch) {
            QCOMPARE(!page.thresholdRows()->isHidden(), on);
        } else {
            const QString label = page.accountToggles().value(0)->text();
            QCOMPARE(label.contains(QStringLiteral("alice@example.com")), on);
        }
    }

    // The same shot is taken in three languages so that each translated layout is captured.
    void numericPreferencesShot_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("de") << QStringLiteral("de");
        QTest::newRow("ja") << QStringLiteral("ja");
    }

    // Switching and full addresses stored as 1, an interval as text: the page shows them on.
    void numericPreferencesShot()
    {
        QFETCH(QString, language);
        SettingsFixture f;
        f.app.seedAccounts({AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"))});
        f.defaults().setValue(pref::appLanguage.key, language);
        f.defaults().setValue(pref::autoSwitchEnabled.key, 1);
        f.defaults().setValue(pref::showFullEmail.key, 1);
        f.defaults().setValue(pref::refreshInterval.key, QStringLiteral("600"));
        GeneralPage page(f.context(), f.loginItem, {});
        // A fixed size keeps the shots comparable across runs and languages.
        page.resize(600, 640);
        QVERIFY(page.autoSwitchToggle()->isChecked());
        QVERIFY(page.fullEmailToggle()->isChecked());
        QCOMPARE(page.refreshPicker()->currentData().toInt(), 600);
        // Captures the page under a name that carries the language, one image per data row.
        SettingsFixture::shoot(page, QStringLiteral("general-numeric-preferences-") + language);
    }

    void textIntervalMarksItsEntry()
    {
        SettingsFixture f;
        f.defaults().setValue(pref::refreshInterval.key, QStringLiteral("600"));
        GeneralPage page(f.context(), f.loginItem, {});
        // The text "600" selects the entry whose integer data is 600.
        QCOMPARE(page.refreshPicker()->currentData().toInt(), 600);
    }

    void autoSwitchRows_data()
    {
        // rowsShown is whether the threshold rows are visible; accountsShown is whether the group
        // of per-account toggles is visible.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withClaude");
        QTest::addColumn<bool>("rowsShown");
        QTest::addColumn<bool>("accountsShown");
        QTest::newRow("off, Claude account") << false << true << false << false;
        QTest::newRow("on, Claude account") << true << true << true << true;
        // With switching on but no Claude account, the threshold rows show and the accounts group
        // stays hidden, because it would be empty.
        QTest::newRow("on, only Codex and Antigravity") << true << false << true << false;
    }

    void autoSwitchRows()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, withClaude);
        QFETCH(bool, rowsShown);
        QFETCH(bool, accountsShown);
        SettingsFixture f;
        QList<Account> accounts{AppStateFixture::codexAccount(QStringLiteral("c@example.com")),
                                AppStateFixture::antigravityAccount(QStringLiteral("a@example.com"))};
        if (withClaude)
            accounts << AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"));
        f.app.seedAccounts(accounts);
        f.defaults().setValue(pref::autoSwitchEnabled.key, enabled);
        GeneralPage page(f.context(), f.loginItem, {});
        QCOMPARE(!page.thresholdRows()->isHidden(), rowsShown);
        QCOMPARE(!page.accountsGroup()->isHidden(), accountsShown);
        // Only Claude accounts are listed.
        QCOMPARE(page.accountToggles().size(), withClaude ? 1 : 0);

        // The switch shows and hides the rows at once.
        page.autoSwitchToggle()->setChecked(!enabled);
        // Its fallback is the old value, so reading back the flipped value proves the toggle wrote
        // to the defaults.
        QCOMPARE(f.defaults().boolean(pref::autoSwitchEnabled.key, enabled), !enabled);
        QCOMPARE(!page.thresholdRows()->isHidden(), !enabled);
        // After the flip, the accounts group shows only if switching is now on and a Claude
        // account exists.
        QCOMPARE(!page.accountsGroup()->isHidden(), !enabled && withClaude);
    }

    void thresholdText_data()
    {
        // stored is seeded under the threshold key; text and slider are what the page shows for
        // it.
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("slider");
        QTest::newRow("absent") << QJsonValue() << "90%" << 90;
        QTest::newRow("90") << QJsonValue(90) << "90%" << 90;
        // A fraction is truncated, not rounded: 77.9 shows as 77%, not 78%.
        QTest::newRow("fraction truncated") << QJsonValue(77.9) << "77%" << 77;
        // The label keeps the stored 0 while the slider clamps it into its own range at 50.
        QTest::newRow("0 outside the slider") << QJsonValue(0) << "0%" << 50;
    }

    void thresholdText()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, text);
        QFETCH(int, slider);
        SettingsFixture f;
        f.defaults().setValue(pref::autoSwitchEnabled.key, true);
        if (!stored.isUndefined())
            f.defaults().setValue(pref::autoSwitchThreshold.key, stored);
        GeneralPage page(f.context(), f.loginItem, {});
        QCOMPARE(page.thresholdText()->text(), text);
        QCOMPARE(page.thresholdSlider()->value(), slider);
        // The slider's clamp writes nothing back.
        QCOMPARE(f.defaults().value(pref::autoSwitchThreshold.key), stored);

        page.thresholdSlider()->setValue(99);
        // Moving the slider stores the value as a number, so reading with fallback 0 gives 99.0,
        // and the label follows at once.
        QCOMPARE(f.defaults().number(pref::autoSwitchThreshold.key, 0), 99.0);
        QCOMPARE(page.thresholdText()->text(), QStringLiteral("99%"));
    }

    void inclusionToggleAndLabels()
    {
        SettingsFixture f;
        Account excluded = AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"));
        excluded.excludedFromAutoSwitch = true;
        Account included = AppStateFixture::claudeAccount(QStringLiteral("bob@example.org"));
        included.customLabel = QStringLiteral("Work");
        f.app.seedAccounts({excluded, included});
        f.defaults().setValue(pref::autoSwitchEnabled.key, true);
        GeneralPage page(f.context(), f.loginItem, {});

        auto toggles = page.accountToggles();
        QCOMPARE(toggles.size(), 2);
        // An account flagged excludedFromAutoSwitch shows unchecked; an unflagged one shows
        // checked.
        QVERIFY(!toggles[0]->isChecked());
        QVERIFY(toggles[1]->isChecked());
        QCOMPARE(toggles[0]->text(), QStringLiteral("ali*@*.com"));
        // A custom label takes the first line and the masked address the second.
        QCOMPARE(toggles[1]->text(), QStringLiteral("Work\nbob*@*.org"));

        // Full addresses at once when the preference turns on.
        page.fullEmailToggle()->setChecked(true);
        QVERIFY(f.defaults().boolean(pref::showFullEmail.key, false));
        // The toggle list is fetched again after the preference change before its texts are read.
        toggles = page.accountToggles();
        QCOMPARE(toggles[0]->text(), QStringLiteral("alice@example.com"));
        QCOMPARE(toggles[1]->text(), QStringLiteral("Work\nbob@example.org"));

        // Including removes the flag rather than storing false.
        toggles[0]->click();
        // Lets queued work from the click run before the stored account is read back.
        QCoreApplication::processEvents();
        const auto after = stored(*f.app.state, excluded.id);
        QVERIFY(after);
        // The flag is now absent (no value at all), not a stored false.
        QVERIFY(!after->excludedFromAutoSwitch.has_value());
    }

    void languagePicker()
    {
        SettingsFixture f;
        GeneralPage page(f.context(), f.loginItem, {});
        QComboBox* picker = page.languagePicker();
        // With nothing stored, the picker selects the "auto" entry.
        QCOMPARE(picker->currentData().toString(), QStringLiteral("auto"));
        QCOMPARE(page.launchAtLoginToggle()->text(), QStringLiteral("Launch at login"));

        // "Automatic", a divider, then each language by its own name, in the app's own order.
        const QStringList codes{"auto", "", "en", "zh-Hans", "ja", "de", "fr"};
        const QStringList names{"Automatic", "", "English", "中文（简体）", "日本語", "Deutsch", "Français"};
        QCOMPARE(picker->count(), codes.size());
        for (int i = 0; i < picker->count(); ++i) {
            QCOMPARE(picker->itemData(i).toString(), codes[i]);
            QCOMPARE(picker->itemText(i), names[i]);
        }

        picker->setCurrentIndex(picker->findData(QStringLiteral("de")));
        QCOMPARE(f.defaults().string(pref::appLanguage.key), QStringLiteral("de"));
        // A concrete language is also written as a one-element appleLanguages array, and the
        // page's texts are retranslated at once.
        QCOMPARE(f.defaults().value(pref::appleLanguages.key).toArray(), QJsonArray{QStringLiteral("de")});
        QCOMPARE(page.launchAtLoginToggle()->text(), QStringLiteral("Beim Anmelden starten"));
        QCOMPARE(picker->currentData().toString(), QStringLiteral("de"));

        picker->setCurrentIndex(picker->findData(QStringLiteral("auto")));
        QCOMPARE(f.defaults().string(pref::appLanguage.key), QStringLiteral("auto"));
        // Going back to automatic removes the appleLanguages key rather than writing an empty
        // array.
        QVERIFY(!f.defaults().contains(pref::appleLanguages.key));
        QCOMPARE(page.launchAtLoginToggle()->text(), QStringLiteral("Launch at login"));
    }

    // The pickers take the width of their longest entry in the language shown now: after a
    // change from Japanese to English, "5 minutes" is not cut to the Japanese width.
    void pickersFollowTheLanguage()
    {
        SettingsFixture f;
        f.defaults().setValue(pref::appLanguage.key, QStringLiteral("ja"));
        GeneralPage page(f.context(), f.loginItem, {});
        page.resize(600, 640);
        page.show();
        // The page must be shown and exposed so that the pickers have real laid-out widths to
        // compare.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QComboBox* refresh = page.refreshPicker();
        QCOMPARE(refresh->currentText(), QStringLiteral("5分"));
        const int japanese = refresh->width();

        page.languagePicker()->setCurrentIndex(page.languagePicker()->findData(QStringLiteral("en")));
        // Runs the pending layout requests so the widths reflect the new language before they are
        // measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(refresh->currentText(), QStringLiteral("5 minutes"));
        // The picker must be wider than the text "10 minutes" in its own font, and wider than it
        // was in Japanese.
        const int needed = refresh->fontMetrics().horizontalAdvance(QStringLiteral("10 minutes"));
        QVERIFY2(refresh->width() > needed && refresh->width() > japanese,
                 qPrintable(QStringLiteral("%1 wide for text %2 wide").arg(refresh->width()).arg(needed)));
        // The layout gives the picker exactly its size hint, so the width tracks the entries of
        // the current language.
        QCOMPARE(refresh->width(), refresh->sizeHint().width());
        SettingsFixture::shoot(page, QStringLiteral("general-after-japanese-en"));
    }

    // Scrolling the page with the wheel over a picker scrolls the page; the picker changes
    // only once it has the focus.
    void wheelChangesOnlyAFocusedPicker()
    {
        SettingsFixture f;
        GeneralPage page(f.context(), f.loginItem, {});
        page.resize(600, 200);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QComboBox* picker = page.refreshPicker();
        const int before = picker->currentIndex();
        const QPoint at = picker->rect().center();
        // A delta of -120 is one notch of downward scrolling.
        QWheelEvent down(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &down);
        QCOMPARE(picker->currentIndex(), before);
        // An unfocused picker ignores the wheel: the index is unchanged and nothing is written to
        // the interval key.
        QCOMPARE(f.defaults().value(pref::refreshInterval.key), QJsonValue(QJsonValue::Undefined));
        // Left unaccepted, a wheel from the system goes on to the scrolling form.
        QVERIFY(!down.isAccepted());

        // Once the picker has focus, the same notch changes it.
        picker->setFocus(Qt::OtherFocusReason);
        QVERIFY(picker->hasFocus());
        QWheelEvent again(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &again);
        QCOMPARE(picker->currentIndex(), before + 1);
        // One notch down moves from the 300 entry to the next one, 600, and stores it.
        QCOMPARE(f.defaults().value(pref::refreshInterval.key).toInteger(), 600);
    }

    void launchAtLogin_data()
    {
        // startEnabled sets the fake login item's initial status; fail makes its register and
        // unregister calls fail.
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<bool>("fail");
        QTest::newRow("turn on") << false << false;
        QTest::newRow("turn off") << true << false;
        QTest::newRow("turning on fails") << false << true;
        QTest::newRow("turning off fails") << true << true;
    }

    void launchAtLogin()
    {
        QFETCH(bool, startEnabled);
        QFETCH(bool, fail);
        SettingsFixture f;
        f.loginItem.current = startEnabled ? LoginItem::Status::enabled : LoginItem::Status::notRegistered;
        f.loginItem.fail = fail;
        // A previously recorded path is seeded so the case can tell whether a successful turn-on
        // replaces it.
        f.defaults().setValue(pref::launchAtLoginRegisteredPath.key, QStringLiteral("/old/vondrel"));
        GeneralPage page(f.context(), f.loginItem, QStringLiteral("/opt/vondrel/vondrel"));
        // Reading the status only sets the toggle; the next check confirms it makes no register or
        // unregister call.
        page.refreshLaunchAtLogin();
        QCOMPARE(page.launchAtLoginToggle()->isChecked(), startEnabled);
        QCOMPARE(f.loginItem.registers + f.loginItem.unregisters, 0);

        page.launchAtLoginToggle()->click();
        // A click registers when the toggle was off and unregisters when it was on, exactly once.
        QCOMPARE(f.loginItem.registers, startEnabled ? 0 : 1);
        QCOMPARE(f.loginItem.unregisters, startEnabled ? 1 : 0);
        if (fail) {
            // On failure the toggle returns to its previous state, no intent is recorded, and the
            // old path stays.
            QCOMPARE(page.launchAtLoginToggle()->isChecked(), startEnabled);
            QVERIFY(!f.defaults().contains(pref::launchAtLoginIntent.key));
            QCOMPARE(f.defaults().string(pref::launchAtLoginRegisteredPath.key),
                     QStringLiteral("/old/vondrel"));
            return;
        }
        QCOMPARE(page.launchAtLoginToggle()->isChecked(), !startEnabled);
        // On success the intent is stored as the new state, true after turning on and false after
        // turning off.
        QCOMPARE(f.defaults().value(pref::launchAtLoginIntent.key), QJsonValue(!startEnabled));
        // Turning off keeps the recorded path.
        QCOMPARE(f.defaults().string(pref::launchAtLoginRegisteredPath.key),
                 startEnabled ? QStringLiteral("/old/vondrel") : QStringLiteral("/opt/vondrel/vondrel"));
    }

    void requiresApprovalShowsOff()
    {
        SettingsFixture f;
        f.loginItem.current = LoginItem::Status::requiresApproval;
        GeneralPage page(f.context(), f.loginItem, {});
        page.refreshLaunchAtLogin();
        // A status that still needs the user's approval shows as off, and reading it calls neither
        // register nor unregister.
        QVERIFY(!page.launchAtLoginToggle()->isChecked());
        QCOMPARE(f.loginItem.registers + f.loginItem.unregisters, 0);
    }
};

QTEST_MAIN(TestGeneralPage)
#include "TestGeneralPage.moc"
