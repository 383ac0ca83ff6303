/*
 * Tests the tool login page for Antigravity, and for Codex where a data row says so. Each test
 * builds the page from a SettingsFixture's context. It then drives the page through the state
 * object (refresh cycles, held credential flows, quitting, imports) or through clicks and keys.
 * Finally it checks the page's widgets, the signals it emits and the preferences it writes.
 * Lookups end with the page's `checked` signal, which the tests wait on for up to 15 seconds
 * before judging the found or missing rows. Layouts worth seeing are saved through
 * SettingsFixture::shoot.
 */
#include "SettingsFixture.h"
#include "ToolLogins.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/CapsuleTag.h"
#include "settings/StatusLabel.h"
#include "settings/ToolAccountList.h"
#include "settings/ToolLoginPage.h"
#include "state/AppState.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

// Registering the provider enum as a metatype lets it be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(vondrel::AIProviderType)

class TestAntigravityPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first half is checked with the page built but not yet shown; the second half waits for
    // the lookup that follows show() and checks how the rows change once the tool is found.
    void statusBeforeAndAfterTheLookup()
    {
        SettingsFixture f;
        auto page = std::make_unique<ToolLoginPage>(f.context(), AIProviderType::antigravity);
        page->resize(680, 480);
        // Before the first lookup: both rows "Not found", log-in disabled, import usable.
        QVERIFY(page->cliPath()->isHidden());
        QCOMPARE(page->cliMissing()->text(), QStringLiteral("Not found"));
        QCOMPARE(page->appStatus()->text(), QStringLiteral("Not found"));
        QCOMPARE(page->appStatus()->symbol(), QStringLiteral("circle"));
        QVERIFY(!page->installHint()->isHidden());
        QVERIFY(!page->loginButton()->isEnabled());
        QVERIFY(page->importButton()->isEnabled());

        // The spy is attached before show() so that a `checked` emitted during or soon after
        // showing is still counted.
        QSignalSpy checked(page.get(), &ToolLoginPage::checked);
        page->show();
        // Exactly one completed lookup is expected; a second emission would make the count 2 and
        // fail the comparison.
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 15000);
        // The fixture's `agy` lives under the temporary home.
        QCOMPARE(page->cliPath()->text(), QStringLiteral("~/bin/agy"));
        QVERIFY(page->cliPath()->isVisible());
        QVERIFY(!page->cliMissing()->isVisible());
        QVERIFY(!page->installHint()->isVisible());
        QVERIFY(page->loginButton()->isEnabled());
        QTest::qWait(20); // rows added while shown appear on the next turn
        SettingsFixture::shoot(*page, QStringLiteral("antigravity"));
    }

    // With the fixture's agy path override dropped and the service rebuilt, the lookup ends
    // without a tool. Only log-in turns off then; import and the restart toggle stay usable.
    void missingTool()
    {
        SettingsFixture f;
        f.app.antigravityOptions.binaryPathOverride.reset();
        f.app.rebuildAntigravity();
        ToolLoginPage page(f.context(), AIProviderType::antigravity);
        QSignalSpy checked(&page, &ToolLoginPage::checked);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 15000);
        QVERIFY(page.cliMissing()->isVisible());
        QVERIFY(page.installHint()->isVisible());
        QVERIFY(!page.loginButton()->isEnabled());
        QVERIFY(page.importButton()->isEnabled());
        QVERIFY(page.restartToggle()->isEnabled());
    }

    // `running` names the held flow to start ("" starts none), `enabled` the expected state of the
    // action line and `waiting` whether the waiting row shows. Any other credential flow disables
    // the line; only the page's own sign-in keeps it enabled and shows the waiting row.
    void actionRow_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("idle") << "" << true << false;
        QTest::newRow("Codex sign-in") << "codex" << false << false;
        QTest::newRow("Claude login") << "claude" << false << false;
        QTest::newRow("switch") << "switch" << false << false;
        QTest::newRow("own sign-in") << "antigravity" << true << true;
    }

    void actionRow()
    {
        QFETCH(QString, running);
        QFETCH(bool, enabled);
        QFETCH(bool, waiting);
        SettingsFixture f;
        // The held switch is one from ann to bob.
        const tools::AgyPair pair;
        // The switch row needs two stored Antigravity accounts, so the pair is seeded before the
        // page reads the state.
        QVERIFY(pair.seed(f.app));
        ToolLoginPage page(f.context(), AIProviderType::antigravity);
        // Each branch starts the named flow and holds it open, so its busy state lasts while the
        // page is checked.
        if (running == QLatin1String("codex"))
            QVERIFY(f.app.startHeldCodexSignIn());
        else if (running == QLatin1String("claude"))
            QVERIFY(f.app.startHeldClaudeLogin());
        else if (running == QLatin1String("switch"))
            QVERIFY(f.app.startHeldSwitch(pair.bob));
        else if (running == QLatin1String("antigravity"))
            QVERIFY(f.app.startHeldAntigravitySignIn());
        QCOMPARE(page.actionLine()->isEnabled(), enabled);
        QCOMPARE(!page.waitingRow()->isHidden(), waiting);
        if (waiting) {
            // Cancelling only emits cancelRequested; the held flow is still ended by endHeld
            // below.
            QSignalSpy cancel(&page, &ToolLoginPage::cancelRequested);
            page.cancelButton()->click();
            QCOMPARE(cancel.count(), 1);
        }
        // Ends whatever was held. The idle row also expects true here, even though it started
        // nothing.
        QVERIFY(f.app.endHeld());
    }

    // Codex gets one row with sign-in first; Antigravity gets three rows, one per language, each
    // with import first, so a translated layout cannot reorder the buttons.
    void actionButtonOrder_data()
    {
        QTest::addColumn<AIProviderType>("tool");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("importFirst");
        QTest::newRow("codex") << AIProviderType::codex << QStringLiteral("en") << false;
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ja")})
            QTest::addRow("antigravity-%s", qPrintable(language))
                << AIProviderType::antigravity << language << true;
    }

    // Antigravity offers the import first (its app alone holds a login to import); Codex the
    // sign-in. The keyboard goes through them in the order they stand.
    void actionButtonOrder()
    {
        QFETCH(AIProviderType, tool);
        QFETCH(QString, language);
        QFETCH(bool, importFirst);
        SettingsFixture f;
        // The language is stored before the page is built, so the page comes up in it.
        f.defaults().setValue(pref::appLanguage.key, language);
        ToolLoginPage page(f.context(), tool);
        // Both buttons must sit in the same layout; their indexes in it, 0 and 1, give the visible
        // order.
        QLayout* row = page.loginButton()->parentWidget()->layout();
        QCOMPARE(page.importButton()->parentWidget()->layout(), row);
        QCOMPARE(row->indexOf(page.importButton()), importFirst ? 0 : 1);
        QCOMPARE(row->indexOf(page.loginButton()), importFirst ? 1 : 0);
        // The cast gives both arms of the conditional the common type QWidget*.
        QWidget* first = importFirst ? static_cast<QWidget*>(page.importButton()) : page.loginButton();
        QWidget* second = importFirst ? static_cast<QWidget*>(page.loginButton()) : page.importButton();
        // Tab order must follow the visual order: focus moves from the first button straight to
        // the second.
        QCOMPARE(first->nextInFocusChain(), second);
        page.resize(680, 480);
        SettingsFixture::shoot(page, QStringLiteral("tool-actions-%1-%2").arg(rawValue(tool), language));
    }

    // While the app quits, neither tool page offers a sign-in or an import, as the popover
    // offers none: the same rule of the state object decides for both.
    void nothingOfferedWhileQuitting_data()
    {
        // Six rows, two tools in three languages each, tagged "<tool>-<language>".
        QTest::addColumn<AIProviderType>("tool");
        QTest::addColumn<QString>("language");
        for (const AIProviderType tool : {AIProviderType::codex, AIProviderType::antigravity})
            for (const QString& language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ja")})
                QTest::addRow("%s-%s", qPrintable(rawValue(tool)), qPrintable(language)) << tool << language;
    }
    void nothingOfferedWhileQuitting()
    {
        QFETCH(AIProviderType, tool);
        QFETCH(QString, language);
        SettingsFixture f;
        f.defaults().setValue(pref::appLanguage.key, language);
        AppState& state = f.context().state;
        // A refresh cycle runs before the page exists, so the lookup finds the tools and both
        // buttons start enabled.
        QVERIFY(f.app.run(state.refreshData())); // the tools are found
        ToolLoginPage page(f.context(), tool);
        QSignalSpy checked(&page, &ToolLoginPage::checked);
        page.resize(680, 480);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 15000);
        QVERIFY(page.loginButton()->isEnabled());
        QVERIFY(page.importButton()->isEnabled());

        // The buttons are checked right after beginQuit with no wait. The page must therefore
        // react to the state change at once, not on a later turn of the event loop.
        state.beginQuit();
        QVERIFY(!page.loginButton()->isEnabled());
        QVERIFY(!page.importButton()->isEnabled());
        QVERIFY(!state.offersCredentialActions(true));
        SettingsFixture::shoot(page, QStringLiteral("tool-quitting-%1-%2").arg(rawValue(tool), language));
    }

    // Three accounts are seeded but the page lists only the two Antigravity ones, in seed order.
    // Without a custom label, the masked address is the name and the detail line is hidden. With
    // the label "Home", the label is the name and the masked address moves to the detail line.
    void accountsLiveAndMasking()
    {
        SettingsFixture f;
        Account first = AppStateFixture::antigravityAccount(QStringLiteral("alice@example.com"));
        first.subscriptionType = QStringLiteral("plus"); // no plan on this page
        Account second = AppStateFixture::antigravityAccount(QStringLiteral("bob@example.com"));
        second.customLabel = QStringLiteral("Home");
        f.app.seedAccounts({first, AppStateFixture::codexAccount(QStringLiteral("c@example.com")), second});
        ToolLoginPage page(f.context(), AIProviderType::antigravity);
        const auto& rows = page.accountList()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name->text(), QStringLiteral("ali*@*.com"));
        // The address stands once: on the name line, or below a name of the user's own.
        QCOMPARE(rows[0].detail->text(), QString());
        QVERIFY(rows[0].detail->isHidden());
        QCOMPARE(rows[1].name->text(), QStringLiteral("Home"));
        QCOMPARE(rows[1].detail->text(), QStringLiteral("bob*@*.com"));
        // The fake agy now reports alice's login; only the refresh cycle below turns that into the
        // state's active account and the row's live mark.
        tools::setAgyLive(f.app, tools::agyLogin(first.email));
        QVERIFY(f.app.run(f.app.state->refreshData())); // the cycle marks alice's login live
        QCOMPARE(f.app.state->activeAntigravityAccount()->id, first.id);
        QVERIFY(!page.accountList()->rows()[0].live->isHidden());
        QVERIFY(page.accountList()->rows()[1].live->isHidden());
        // The rows are read again after the preference changes, so the full addresses must appear
        // without rebuilding the page.
        f.defaults().setValue(pref::showFullEmail.key, true);
        QCOMPARE(page.accountList()->rows()[0].name->text(), QStringLiteral("alice@example.com"));
        QCOMPARE(page.accountList()->rows()[1].detail->text(), QStringLiteral("bob@example.com"));
    }

    // The warning stays hidden until a refresh counts running agy processes. The restart toggle
    // writes its preference on every change, in both directions.
    void sessionsWarningAndToggle()
    {
        SettingsFixture f;
        ToolLoginPage page(f.context(), AIProviderType::antigravity);
        QVERIFY(page.sessionsWarning()->isHidden());
        // The fake process listing holds one agy line, which the next cycle must count as one
        // session.
        f.app.proc.setListing("  101 pts/0    agy\n");
        QVERIFY(f.app.run(f.app.state->refreshData()));
        QCOMPARE(f.app.state->runningAntigravitySessions(), 1);
        QCOMPARE(page.sessionsWarning()->text(), QStringLiteral("1 agy session(s) running now"));
        QVERIFY(!page.sessionsWarning()->isHidden());
        // In this fixture the toggle starts checked; unchecking and rechecking it both write
        // through at once.
        QVERIFY(page.restartToggle()->isChecked());
        page.restartToggle()->setChecked(false);
        QCOMPARE(f.defaults().value(pref::antigravityRestartApp.key), QJsonValue(false));
        page.restartToggle()->setChecked(true);
        QCOMPARE(f.defaults().value(pref::antigravityRestartApp.key), QJsonValue(true));
    }

    // A removal first asks in a dialog. Escape closes it with no signal. Clicking "Remove" emits
    // removeConfirmed once with the account, and the account leaves both the state and the list.
    void removalAsksFirst()
    {
        SettingsFixture f;
        const Account account = AppStateFixture::antigravityAccount(QStringLiteral("alice@example.com"));
        f.app.seedAccounts({account});
        ToolLoginPage page(f.context(), AIProviderType::antigravity);
        page.show();
        QSignalSpy removed(&page, &ToolLoginPage::removeConfirmed);
        page.accountList()->rows()[0].remove->click();
        QCOMPARE(page.removalDialog()->text(), QStringLiteral("Remove Antigravity account?"));
        QTest::keyClick(page.removalDialog(), Qt::Key_Escape);
        // removalDialog() returns null once the dialog has closed; QTRY retries because the close
        // may finish on a later turn of the event loop.
        QTRY_VERIFY(!page.removalDialog());
        QCOMPARE(removed.count(), 0);
        page.accountList()->rows()[0].remove->click();
        // The confirming button is found by its visible text among the dialog's buttons.
        for (QAbstractButton* button : page.removalDialog()->buttons())
            if (button->text() == QLatin1String("Remove"))
                button->click();
        QTRY_VERIFY(!page.pendingRemoval());
        QCOMPARE(removed.count(), 1);
        // The signal's first argument carries the removed Account inside a QVariant; its id must
        // match the seeded one.
        QCOMPARE(removed.first().first().value<Account>().id, account.id);
        QVERIFY(f.app.state->accounts(AIProviderType::antigravity).isEmpty());
        QVERIFY(page.accountList()->rows().isEmpty());
    }

    // Showing starts the lookup, and the page is destroyed at once. The 200 ms wait lets late
    // results arrive with no page to receive them; waitForFlows then expects every flow to have
    // finished.
    void destroyedWhileLookingUp()
    {
        SettingsFixture f;
        auto page = std::make_unique<ToolLoginPage>(f.context(), AIProviderType::antigravity);
        page->show();
        page.reset();
        QTest::qWait(200);
        QVERIFY(f.app.waitForFlows());
    }

    // An import with nothing to import fails where it was asked: on the page, in the chosen
    // language (the banner says it too, and may be dismissed or cleared by a cycle). The
    // next import clears it; one that works leaves nothing behind.
    void importFailureShownOnThePage_data()
    {
        QTest::addColumn<AIProviderType>("tool");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("antigravity, en") << AIProviderType::antigravity << "en"
                                         << "Antigravity is not logged in.";
        QTest::newRow("antigravity, de") << AIProviderType::antigravity << "de"
                                         << "Antigravity ist nicht angemeldet.";
        QTest::newRow("antigravity, ja") << AIProviderType::antigravity << "ja"
                                         << "Antigravity にログインしていません。";
        QTest::newRow("codex, de") << AIProviderType::codex << "de"
                                   << "Codex ist nicht angemeldet.";
    }
    void importFailureShownOnThePage()
    {
        QFETCH(AIProviderType, tool);
        QFETCH(QString, language);
        QFETCH(QString, text);
        SettingsFixture f;
        f.defaults().setValue(pref::appLanguage.key, language);
        auto page = std::make_unique<ToolLoginPage>(f.context(), tool);
        AppState& state = f.context().state;
        // The refresh runs after the page exists here, and the lookup after show() must still end
        // with import enabled.
        QVERIFY(f.app.run(state.refreshData())); // the tools are found
        page->resize(680, 620);
        QSignalSpy checked(page.get(), &ToolLoginPage::checked);
        page->show();
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 15000);
        QVERIFY(page->importFailureRow()->isHidden());

        QVERIFY(page->importButton()->isEnabled());
        page->importButton()->click();
        // The failure reaches the page row and the state's error banner with the same text.
        QTRY_VERIFY(!page->importFailureRow()->isHidden());
        QCOMPARE(page->importFailureText()->text(), text);
        QCOMPARE(state.errorMessage(), std::optional(text));
        // The page keeps it after the banner goes.
        state.dismissError();
        QVERIFY(f.app.run(state.refreshData()));
        QVERIFY(!page->importFailureRow()->isHidden());
        QTest::qWait(20); // the text relayouts on the next turn
        // The shot's name ends in the data tag, for example "import-failure-codex, de".
        SettingsFixture::shoot(*page, QStringLiteral("import-failure-") + QTest::currentDataTag());

        // Logged in meanwhile in a terminal: the import is still offered and now works.
        const QString email = QStringLiteral("new@example.com");
        // The fake tool now holds a login for the new address; Codex also gets a token, so the
        // second import has something to take.
        if (tool == AIProviderType::antigravity)
            tools::setAgyLive(f.app, tools::agyLogin(email));
        else
            tools::setCodexLive(f.app, tools::codexLogin(email, "tok-new"));
        QVERIFY(page->importButton()->isEnabled());
        page->importButton()->click();
        // The import adds exactly one account; the wait also runs until the busy flag clears, so
        // the failure row is checked only after the flow has ended.
        QTRY_COMPARE(state.accounts(tool).size(), 1);
        QTRY_VERIFY(!state.isCredentialActionBusy());
        QVERIFY(page->importFailureRow()->isHidden());
        QCOMPARE(state.importFailure(tool), std::nullopt);
        // With a stored account live, importing stays offered: the tool may hold another login by now.
        QVERIFY(page->importButton()->isEnabled());
    }

    // Written when the failure happened, read in the language chosen now.
    void importFailureFollowsTheLanguage()
    {
        SettingsFixture f;
        ToolLoginPage page(f.context(), AIProviderType::antigravity);
        // The import runs on the state alone, with the page never shown. The page still shows the
        // failure, in English until the language changes.
        f.app.run(f.app.state->importCurrentAntigravityLogin());
        QCOMPARE(page.importFailureText()->text(), QStringLiteral("Antigravity is not logged in."));
        f.defaults().setValue(pref::appLanguage.key, QStringLiteral("ja"));
        QCOMPARE(page.importFailureText()->text(), QStringLiteral("Antigravity にログインしていません。"));
        QVERIFY(!page.importFailureRow()->isHidden());
    }
};

// Runs every private slot as a test case; each slot ending in _data supplies the rows for the slot
// of the same name.
QTEST_MAIN(TestAntigravityPage)
#include "TestAntigravityPage.moc"
