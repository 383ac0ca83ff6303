/*
 * Tests ToolLoginPage built for Codex, plus the home-path abbreviation of ToolPageParts. Each test
 * seeds the fixture's home, process listing, accounts or defaults, then reads the page's status
 * rows, action line, account list or removal dialog. State changes are driven through f.app.run on
 * AppState calls such as refreshData, switchCodex and importCurrentCodexLogin. The page's
 * asynchronous tool check ends with the checked signal. Tests attach a spy before show() because
 * the check can end inside show(). Held flows started on the fixture stay open until endHeld, so a
 * page can be built while another flow is running.
 */
#include "ProcessListed.h"
#include "SettingsFixture.h"
#include "ToolLogins.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/CapsuleTag.h"
#include "settings/StatusLabel.h"
#include "settings/ToolAccountList.h"
#include "settings/ToolLoginPage.h"
#include "settings/ToolPageParts.h"
#include "state/AppState.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

class TestCodexPage : public QObject {
    Q_OBJECT

private:
    // Builds a Codex page, spies on checked before show() so a check ending inside show() is still
    // counted, and waits up to 15 seconds. A timeout only logs a warning, and the page is returned
    // either way.
    static std::unique_ptr<ToolLoginPage> shownPage(SettingsFixture& f)
    {
        auto page = std::make_unique<ToolLoginPage>(f.context(), AIProviderType::codex);
        QSignalSpy checked(page.get(), &ToolLoginPage::checked);
        page->resize(680, 480);
        page->show();
        if (!checked.wait(15000))
            qWarning("the check did not end");
        return page;
    }

private Q_SLOTS:
    void homeAbbreviation_data()
    {
        // With home /home/u, a path is shortened only at a component boundary: /home/u/.codex
        // gives ~/.codex and /home/u gives ~. /home/u2/x shares the prefix but not the component
        // and stays whole, as does a path that holds the home later on.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inside") << "/home/u/.codex"
                                << "~/.codex";
        QTest::newRow("home itself") << "/home/u"
                                     << "~";
        QTest::newRow("sibling sharing the prefix") << "/home/u2/x"
                                                    << "/home/u2/x";
        QTest::newRow("outside") << "/opt/homebrew/bin/agy"
                                 << "/opt/homebrew/bin/agy";
        QTest::newRow("home inside later") << "/srv/home/u/x"
                                           << "/srv/home/u/x";
    }

    void homeAbbreviation()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(ToolPageParts::homeAbbreviated(path, QStringLiteral("/home/u")), shown);
    }

    void statusRowsFollowTheCycleAndTheCheck()
    {
        // Before any refresh the tool counts as not found, with a warning symbol and an install
        // hint. The check then fills the Binary and app-server rows, and a refresh cycle flips the
        // status to Installed without rebuilding the page.
        SettingsFixture f;
        auto page = std::make_unique<ToolLoginPage>(f.context(), AIProviderType::codex);
        page->resize(680, 480);
        QCOMPARE(page->status()->text(), QStringLiteral("Not found"));
        QCOMPARE(page->status()->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
        QVERIFY(!page->installHint()->isHidden());
        QCOMPARE(page->homeValue()->text(), QStringLiteral("~/.codex"));
        QVERIFY(page->homeValue()->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Before the first check: no Binary row, the app-server spinner.
        QVERIFY(page->binaryRow()->isHidden());
        QSignalSpy checked(page.get(), &ToolLoginPage::checked);
        page->show();
        // A check that finished before show() awaited it has already ended inside show().
        if (checked.isEmpty()) {
            // While the check runs, the spinner shows and the status text is hidden; the two swap
            // once checked arrives.
            QVERIFY(page->appServerSpinner()->isVisible());
            QVERIFY(!page->appServerStatus()->isVisible());
            QVERIFY(checked.wait(15000));
        }
        QVERIFY(!page->appServerSpinner()->isVisible());
        QCOMPARE(page->appServerStatus()->text(), QStringLiteral("Not running"));
        QVERIFY(page->binaryRow()->isVisible());
        // The Binary row names the path of the fixture's codex program.
        QCOMPARE(page->binaryValue()->text(), f.app.codex.path());

        // Availability comes from the refresh cycle, not from the page's own check.
        QVERIFY(f.app.run(f.app.state->refreshData())); // the cycle finds the tool
        QVERIFY(f.app.state->codexAvailable());
        QCOMPARE(page->status()->text(), QStringLiteral("Installed"));
        QCOMPARE(page->status()->symbol(), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(page->installHint()->isHidden());
        QTest::qWait(20); // rows added while shown appear on the next turn
        SettingsFixture::shoot(*page, QStringLiteral("codex-empty"));
    }

    void codexHomeOutsideTheHomeFolderShowsWhole()
    {
        SettingsFixture f; // its temporary home leaves CODEX_HOME unset, and restores it
        // A CODEX_HOME outside the home folder is shown in full, with no ~.
        qputenv("CODEX_HOME", "/srv/codex-state");
        ToolLoginPage page(f.context(), AIProviderType::codex);
        QCOMPARE(page.homeValue()->text(), QStringLiteral("/srv/codex-state"));
    }

    void appServerRunsFromItsPidFile()
    {
        SettingsFixture f;
        QProcess daemon;
        // The fake program started with app-server is the daemon whose pid goes into the pid file.
        daemon.start(QStringLiteral(VONDREL_FAKE_APP), {QStringLiteral("app-server")});
        QVERIFY(daemon.waitForStarted());
        // The daemon must appear in the process listing before the page checks the pid it reads.
        QVERIFY(test::waitUntilListed(daemon.processId(), QStringLiteral(VONDREL_FAKE_APP)));
        // The pid file is JSON of the form {"pid": N} under the Codex home inside the fixture's
        // home folder.
        f.app.home.writeFile(QStringLiteral(".codex/app-server-daemon/daemon.pid"),
                             QStringLiteral("{\"pid\": %1}").arg(daemon.processId()).toUtf8());
        auto page = shownPage(f);
        QCOMPARE(page->appServerStatus()->text(), QStringLiteral("Running"));
        QCOMPARE(page->appServerStatus()->symbol(), QStringLiteral("circle.fill"));
        // The daemon is killed and reaped so it does not outlive the test.
        daemon.kill();
        daemon.waitForFinished();
    }

    void actionLine_data()
    {
        // Truth table of codexActionsEnabled: the line is disabled only when the tool is missing
        // and no sign-in runs, so a running sign-in can still be cancelled.
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("loggingIn");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("found, idle") << true << false << true;
        QTest::newRow("found, signing in") << true << true << true;
        QTest::newRow("missing, idle") << false << false << false;
        QTest::newRow("missing, signing in") << false << true << true;
    }

    void actionLine()
    {
        QFETCH(bool, available);
        QFETCH(bool, loggingIn);
        QFETCH(bool, enabled);
        // The pure rule is checked first, then the same outcome on real pages.
        QCOMPARE(ToolLoginPage::codexActionsEnabled(available, loggingIn), enabled);
        SettingsFixture f;
        // An Antigravity switch to bob stands for the other tools' flows.
        const tools::AgyPair pair;
        // An Antigravity account pair lets the test start another tool's sign-in and a switch.
        QVERIFY(pair.seed(f.app));
        AppState& state = f.context().state;
        if (available)
            QVERIFY(f.app.run(state.refreshData())); // the cycle finds the tool
        QCOMPARE(state.codexAvailable(), available);
        // The waiting row shows only during a Codex sign-in, when the login button or its parent
        // is hidden; either kind of hiding counts.
        const auto lineShows = [&](const ToolLoginPage& page) {
            QCOMPARE(page.actionLine()->isEnabled(), enabled);
            QCOMPARE(page.waitingRow()->isHidden(), !loggingIn);
            QCOMPARE(page.loginButton()->isHidden() || page.loginButton()->parentWidget()->isHidden(),
                     loggingIn);
        };
        if (loggingIn) {
            ToolLoginPage page(f.context(), AIProviderType::codex);
            // The page already exists when the held sign-in starts, so it must update itself. Its
            // Cancel must emit cancelRequested once, which needs the line enabled.
            QVERIFY(f.app.startHeldCodexSignIn());
            lineShows(page);
            QSignalSpy cancel(&page, &ToolLoginPage::cancelRequested);
            page.cancelButton()->click();
            QCOMPARE(cancel.count(), 1);
            QVERIFY(f.app.endHeld());
            return;
        }
        // Another tool's sign-in and a switch do not disable the line of a page built meanwhile.
        {
            // No flow at all.
            ToolLoginPage page(f.context(), AIProviderType::codex);
            lineShows(page);
        }
        // An Antigravity sign-in held open.
        QVERIFY(f.app.startHeldAntigravitySignIn());
        {
            ToolLoginPage page(f.context(), AIProviderType::codex);
            lineShows(page);
        }
        QVERIFY(f.app.endHeld());
        // A held switch to bob.
        QVERIFY(f.app.startHeldSwitch(pair.bob));
        {
            ToolLoginPage page(f.context(), AIProviderType::codex);
            lineShows(page);
        }
        QVERIFY(f.app.endHeld());
    }

    void sessionsWarning()
    {
        SettingsFixture f;
        ToolLoginPage page(f.context(), AIProviderType::codex);
        QVERIFY(page.sessionsWarning()->isHidden());
        // One listing line running a codex binary counts as one running session after the refresh.
        f.app.proc.setListing("  102 pts/1    /home/u/.local/bin/codex\n");
        QVERIFY(f.app.run(f.app.state->refreshData()));
        QCOMPARE(f.app.state->runningCodexSessions(), 1);
        QVERIFY(!page.sessionsWarning()->isHidden());
        QCOMPARE(page.sessionsWarning()->text(), QStringLiteral("1 Codex session(s) running now"));
        QCOMPARE(page.sessionsWarning()->symbol(), QStringLiteral("exclamationmark.circle"));
    }

    void accountRows_data()
    {
        // The same rows with addresses masked and in full, from pref::showFullEmail.
        QTest::addColumn<bool>("showFullEmail");
        QTest::newRow("masked") << false;
        QTest::newRow("full") << true;
    }

    void accountRows()
    {
        QFETCH(bool, showFullEmail);
        SettingsFixture f;
        Account plus = AppStateFixture::codexAccount(QStringLiteral("alice@example.com"));
        plus.subscriptionType = QStringLiteral("plus");
        Account labelled = AppStateFixture::codexAccount(QStringLiteral("bob@example.org"));
        labelled.customLabel = QStringLiteral("Work bob@example.org");
        const Account other = AppStateFixture::claudeAccount(QStringLiteral("carol@example.com"));
        // A Claude account sits between the Codex ones and gets no row.
        f.app.seedAccounts({plus, other, labelled});
        f.defaults().setValue(pref::showFullEmail.key, showFullEmail);
        ToolLoginPage page(f.context(), AIProviderType::codex);
        page.resize(680, 480);
        const auto& rows = page.accountList()->rows();
        QCOMPARE(rows.size(), 2); // Codex accounts only
        QVERIFY(page.accountList()->emptyLabel()->isHidden());
        QCOMPARE(rows[0].name->text(), showFullEmail ? "alice@example.com" : "ali*@*.com");
        // The address stands once: the name line already is the address.
        QCOMPARE(rows[0].detail->text(), QStringLiteral("Plus"));
        QCOMPARE(rows[1].name->text(), QStringLiteral("Work bob@example.org")); // label as typed
        // With a custom label, the address moves to the detail line and follows the masking
        // preference. The label itself is shown as typed, even though it holds the address.
        QCOMPARE(rows[1].detail->text(), showFullEmail ? "bob@example.org" : "bob*@*.org");
        QVERIFY(rows[0].live->isHidden() && rows[1].live->isHidden());

        // A switch without a cycle after it: the tool stays unchecked, as on a page opened early.
        QVERIFY(
            tools::storeCodex(f.app, labelled, tools::codexLogin(labelled.email, QStringLiteral("tok-b"))));
        // After the switch the rows are read again: only bob's shows Live, and its remove button
        // keeps its tooltip.
        QVERIFY(f.app.run(f.app.state->switchCodex(labelled, false)));
        QCOMPARE(f.app.state->activeCodexAccount()->id, labelled.id);
        const auto& live = page.accountList()->rows();
        QVERIFY(live[0].live->isHidden());
        QVERIFY(!live[1].live->isHidden());
        QCOMPARE(live[1].live->text(), QStringLiteral("Live"));
        QCOMPARE(live[1].remove->toolTip(), QStringLiteral("Remove account"));
        // The screenshot is taken only after the check, so the status rows are final.
        QSignalSpy checked(&page, &ToolLoginPage::checked);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 15000);
        QTest::qWait(20); // let the rows that just appeared be laid out
        SettingsFixture::shoot(page, QStringLiteral("codex-accounts-") + QTest::currentDataTag());
    }

    // The import stays offered once the live login is stored: the tool may hold another login
    // by the next click (one made in a terminal since the last refresh), which it then adds.
    void importStaysOfferedOnceTheLiveLoginIsStored()
    {
        SettingsFixture f;
        // A live Codex login that no stored account holds yet.
        tools::setCodexLive(f.app,
                            tools::codexLogin(QStringLiteral("dana@example.com"), QStringLiteral("tok-d")));
        ToolLoginPage page(f.context(), AIProviderType::codex);
        // The button's own state: the whole action line waits for the tool check.
        const auto ownEnabled = [](QWidget* w) {
            // isEnabledTo(parent) ignores the disabled state of the surrounding action line.
            return w->isEnabledTo(w->parentWidget());
        };
        QVERIFY(ownEnabled(page.importButton()));
        // Importing stores dana and makes her active; both buttons stay enabled afterwards.
        f.app.run(f.app.state->importCurrentCodexLogin());
        QVERIFY(f.app.state->activeCodexAccount());
        QVERIFY(ownEnabled(page.importButton()));
        QVERIFY(ownEnabled(page.loginButton()));

        // A new live login, as if made in a terminal; a second import adds eve as a second account
        // and makes her active.
        tools::setCodexLive(f.app,
                            tools::codexLogin(QStringLiteral("eve@example.com"), QStringLiteral("tok-e")));
        f.app.run(f.app.state->importCurrentCodexLogin());
        QCOMPARE(f.app.state->accounts(AIProviderType::codex).size(), 2);
        QCOMPARE(f.app.state->activeCodexAccount()->email, QStringLiteral("eve@example.com"));
    }

    void noAccountsText()
    {
        SettingsFixture f;
        // Only an Antigravity account exists, so the Codex list has no rows and shows its empty
        // text.
        f.app.seedAccounts({AppStateFixture::antigravityAccount(QStringLiteral("a@example.com"))});
        ToolLoginPage page(f.context(), AIProviderType::codex);
        QVERIFY(page.accountList()->rows().isEmpty());
        QCOMPARE(
            page.accountList()->emptyLabel()->text(),
            QStringLiteral("No Codex accounts yet. Log in a new account, or import the one the Codex CLI is "
                           "already using."));
        QVERIFY(!page.accountList()->emptyLabel()->isHidden());
    }

    void removalAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Remove") << "remove";
    }

    void removalAsksFirst()
    {
        // The remove button opens a window-modal box and records the pending account. Whatever the
        // answer, both are cleared afterwards, and only Remove emits removeConfirmed and drops the
        // account and its row.
        QFETCH(QString, answer);
        SettingsFixture f;
        const Account first = AppStateFixture::codexAccount(QStringLiteral("alice@example.com"));
        const Account second = AppStateFixture::codexAccount(QStringLiteral("bob@example.com"));
        f.app.seedAccounts({first, second});
        ToolLoginPage page(f.context(), AIProviderType::codex);
        page.show();
        QSignalSpy removed(&page, &ToolLoginPage::removeConfirmed);
        page.accountList()->rows()[1].remove->click();
        QMessageBox* box = page.removalDialog();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Remove Codex account?"));
        QCOMPARE(page.pendingRemoval()->id, second.id);
        // Escape is sent as a key press; the other answers click the button whose text matches,
        // ignoring case.
        if (answer == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            for (QAbstractButton* button : box->buttons())
                if (button->text().compare(answer, Qt::CaseInsensitive) == 0)
                    button->click();
        // Polls until the page drops its dialog.
        QTRY_VERIFY(!page.removalDialog());
        QVERIFY(!page.pendingRemoval());
        if (answer == QLatin1String("remove")) {
            QCOMPARE(removed.count(), 1);
            QCOMPARE(removed.first().first().value<Account>().id, second.id);
            QCOMPARE(f.app.state->accounts(AIProviderType::codex).size(), 1);
            QCOMPARE(page.accountList()->rows().size(), 1);
        } else {
            QCOMPARE(removed.count(), 0);
            QCOMPARE(f.app.state->accounts(AIProviderType::codex).size(), 2);
        }
    }

    void restartToggleWritesItsKey()
    {
        // The restart switch reads true while the key is absent and writes each change as a JSON
        // bool under pref::codexRestartAppServer.
        SettingsFixture f;
        ToolLoginPage page(f.context(), AIProviderType::codex);
        QVERIFY(page.restartToggle()->isChecked()); // true when absent
        page.restartToggle()->setChecked(false);
        QCOMPARE(f.defaults().value(pref::codexRestartAppServer.key), QJsonValue(false));
        page.restartToggle()->setChecked(true);
        QCOMPARE(f.defaults().value(pref::codexRestartAppServer.key), QJsonValue(true));
    }

    void destroyedWhileChecking()
    {
        SettingsFixture f;
        f.app.home.writeFile(QStringLiteral(".codex/app-server-daemon/daemon.pid"), "{\"pid\": 999999}");
        auto page = std::make_unique<ToolLoginPage>(f.context(), AIProviderType::codex);
        page->show();
        // The page is destroyed right after show(), while its check may still run. The test passes
        // if nothing fails during the wait and waitForFlows reports the flows done.
        page.reset();
        QTest::qWait(300);
        QVERIFY(f.app.waitForFlows());
    }
};

// QTEST_MAIN provides main(); the moc include follows because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestCodexPage)
#include "TestCodexPage.moc"
