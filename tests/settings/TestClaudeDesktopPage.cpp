/*
 * Tests the settings page that ties each Claude account to a Claude desktop data folder. Each test
 * builds a SettingsFixture and seeds accounts. Some also seed folders under the application
 * support dir or fields of the fixture's claudeDesktop object. It then constructs
 * ClaudeDesktopPage from f.context(), shows it, and waits for foldersScanned before reading rows
 * and pickers. Tests that read the note also wait for doubtChecked. Picks are checked both as
 * folderChosen signals and as the account's claudeDesktopDataDir in f.app.state, and the follow
 * switch as a key in f.defaults(). Several tests save a screenshot through SettingsFixture::shoot
 * once layout has settled.
 */
#include "SettingsFixture.h"

#include "claude/ClaudeDesktopControlling.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "settings/ClaudeDesktopPage.h"
#include "state/AppState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Creates the named folder under Paths::applicationSupportDir(), and when withConfig is set, a
// config.json holding "{}". A failed open records the failure and returns from this helper only,
// so the calling test goes on.
void makeFolder(const QString& name, bool withConfig)
{
    const QString dir = Paths::applicationSupportDir() + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    if (withConfig) {
        QFile config(dir + QStringLiteral("/config.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{}");
    }
}

// Collects the texts of items that carry data and skips items added without any. An item whose
// data is an empty QString is still valid, so "Don't manage" is listed.
QStringList entries(QComboBox* picker)
{
    QStringList out;
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemData(i).isValid())
            out << picker->itemText(i);
    return out;
}

} // namespace

class TestClaudeDesktopPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Turning the follow switch off writes false under pref::claudeDesktopFollow and hides the
    // folder group. Turning it back on shows the group with the stored folder still picked, so
    // hiding the folders never clears an account's choice.
    void followSwitchHidesTheFoldersAndKeepsThem()
    {
        SettingsFixture f;
        Account account = AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"));
        account.claudeDesktopDataDir = QStringLiteral("Claude-Alice");
        f.app.seedAccounts({account});
        ClaudeDesktopPage page(f.context());
        QVERIFY(page.followToggle()->isChecked()); // on when absent
        QVERIFY(!page.foldersGroup()->isHidden());
        page.followToggle()->setChecked(false);
        QCOMPARE(f.defaults().value(pref::claudeDesktopFollow.key), QJsonValue(false));
        QVERIFY(page.foldersGroup()->isHidden());
        page.followToggle()->setChecked(true);
        QCOMPARE(f.defaults().value(pref::claudeDesktopFollow.key), QJsonValue(true));
        QVERIFY(!page.foldersGroup()->isHidden());
        QCOMPARE(page.rows().first().picker->currentText(), QStringLiteral("Claude-Alice"));
        QCOMPARE(f.app.state->accounts().first().claudeDesktopDataDir, QStringLiteral("Claude-Alice"));
    }

    // Seeds four folders and four accounts to cover each picker case: no stored value (Automatic),
    // an empty stored value (Don't manage), a Codex account that gets no row, and a stored folder
    // that is not on disk.
    void pickersOfferTheScannedFolders()
    {
        SettingsFixture f;
        makeFolder(QStringLiteral("Claude"), true);
        makeFolder(QStringLiteral("Claude-Work"), true);
        makeFolder(QStringLiteral("Claude-Team-3p"), true);
        // This folder has no config.json and is absent from the expected picker entries below, as
        // is Claude-Team-3p.
        makeFolder(QStringLiteral("Claude-Empty"), false);
        Account automatic = AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"));
        Account unmanaged = AppStateFixture::claudeAccount(QStringLiteral("bob@example.com"));
        // An empty but set value differs from the unset optional: empty means Don't manage, unset
        // means Automatic, as folderNamesAndTags checks through tagFor.
        unmanaged.claudeDesktopDataDir = QString(QStringLiteral(""));
        Account gone = AppStateFixture::claudeAccount(QStringLiteral("carol@example.com"));
        gone.claudeDesktopDataDir = QStringLiteral("Claude-Gone");
        f.app.seedAccounts(
            {automatic, unmanaged, AppStateFixture::codexAccount(QStringLiteral("c@example.com")), gone});

        ClaudeDesktopPage page(f.context());
        page.resize(680, 480);
        // The spy is attached before show() because the scan can start and end while the page is
        // being shown.
        QSignalSpy scanned(&page, &ClaudeDesktopPage::foldersScanned);
        page.show();
        // The scan may end within show() itself (a job already done is not waited for), so a
        // wait for a further signal could miss it: count what has arrived instead.
        QTRY_VERIFY_WITH_TIMEOUT(!scanned.isEmpty(), 10000);
        const auto& rows = page.rows();
        QCOMPARE(rows.size(), 3); // Claude accounts only
        QCOMPARE(rows[0].label->text(), QStringLiteral("ali*@*.com"));
        // The proposal comes from AppState, so the expected entry follows whatever
        // newClaudeDesktopFolderName returns for this account.
        const QString proposal =
            QStringLiteral("New folder (%1)").arg(f.app.state->newClaudeDesktopFolderName(automatic));
        // Expected order: Automatic, the scanned folders that are offered, the New folder
        // proposal, then Don't manage.
        QCOMPARE(
            entries(rows[0].picker),
            (QStringList{QStringLiteral("Automatic (new folder on first switch)"), QStringLiteral("Claude"),
                         QStringLiteral("Claude-Work"), proposal, QStringLiteral("Don't manage")}));
        QCOMPARE(rows[0].picker->currentText(), QStringLiteral("Automatic (new folder on first switch)"));
        QCOMPARE(rows[1].picker->currentText(), QStringLiteral("Don't manage"));
        // A stored folder missing on disk comes after the scanned ones, selected.
        QCOMPARE(entries(rows[2].picker).at(3), QStringLiteral("Claude-Gone"));
        QCOMPARE(rows[2].picker->currentText(), QStringLiteral("Claude-Gone"));
        QTest::qWait(20); // rows added while shown appear on the next turn
        SettingsFixture::shoot(page, QStringLiteral("claude-desktop"));

        // Picks go to the state object with their tags.
        QSignalSpy chosen(&page, &ClaudeDesktopPage::folderChosen);
        // Index 0 is Automatic; choosing it must emit folderChosen exactly once, carrying the
        // account and autoTag instead of a folder name.
        rows[2].picker->setCurrentIndex(0);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().at(0).value<Account>().id, gone.id);
        QCOMPARE(chosen.first().at(1).toString(), ClaudeDesktopPage::autoTag);
    }

    // A running process that may be the desktop app but is not known for sure: the page names
    // the install found and that process, so the user can quit it. One known for sure is named
    // as followed.
    void aProcessThatMayBeTheAppIsNamed_data()
    {
        // Three languages with an uncertain process, plus one English row where the process is
        // known for sure.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("sure");
        QTest::newRow("en") << QStringLiteral("en") << false;
        QTest::newRow("de") << QStringLiteral("de") << false;
        QTest::newRow("ja") << QStringLiteral("ja") << false;
        QTest::newRow("known for sure") << QStringLiteral("en") << true;
    }
    // The note depends on both the process check (doubtChecked) and the scan (foldersScanned), so
    // the wait below covers both signals.
    void aProcessThatMayBeTheAppIsNamed()
    {
        QFETCH(QString, language);
        QFETCH(bool, sure);
        SettingsFixture f;
        f.defaults().setValue(pref::appLanguage.key, language);
        f.app.seedAccounts({AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"))});
        f.app.claudeDesktop->installed = QStringLiteral("/opt/claude-desktop/claude-desktop");
        // One running instance, pid 4242 at /usr/bin/python3; whether it is known for sure comes
        // from the data row.
        ClaudeDesktopInstance running{4242, QStringLiteral("/usr/bin/python3"), QStringLiteral("Claude")};
        running.sure = sure;
        f.app.claudeDesktop->running = {running};

        ClaudeDesktopPage page(f.context());
        page.resize(680, 560);
        QSignalSpy checked(&page, &ClaudeDesktopPage::doubtChecked);
        QSignalSpy scanned(&page, &ClaudeDesktopPage::foldersScanned);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty() && !scanned.isEmpty(), 10000);
        QVERIFY(page.doubtNote()->isVisible());
        const QString text = page.doubtNote()->text();
        if (sure) {
            QCOMPARE(text,
                     QStringLiteral("Found the desktop app at /opt/claude-desktop/claude-desktop. It is "
                                    "running (pid 4242) and follows the accounts."));
            return;
        }
        // In every language the install path and the pid with its program appear verbatim. Only
        // the English row may start with the English phrase, which shows the others are
        // translated.
        QVERIFY(text.contains(QStringLiteral("/opt/claude-desktop/claude-desktop")));
        QVERIFY(text.contains(QStringLiteral("pid 4242, /usr/bin/python3")));
        QCOMPARE(text.startsWith(QStringLiteral("Found the desktop app")), language == QStringLiteral("en"));
        QCoreApplication::processEvents(); // rows added while shown are laid out
        SettingsFixture::shoot(page, QStringLiteral("claude-desktop-not-sure-") + language);
    }

    // Nothing counts as installed because the entry names a program that is not found: the page
    // says so, with the entry and the program; without a reason, that nothing is installed.
    void whyNothingIsInstalledIsNamed_data()
    {
        // The reason text is the same in each language row; the last row gives none.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("why");
        const QString why =
            QStringLiteral("/x/claude.desktop names the program desk-runtime, which is not found.");
        QTest::newRow("en") << QStringLiteral("en") << why;
        QTest::newRow("de") << QStringLiteral("de") << why;
        QTest::newRow("ja") << QStringLiteral("ja") << why;
        QTest::newRow("no reason") << QStringLiteral("en") << QString();
    }
    void whyNothingIsInstalledIsNamed()
    {
        QFETCH(QString, language);
        QFETCH(QString, why);
        SettingsFixture f;
        f.defaults().setValue(pref::appLanguage.key, language);
        f.app.seedAccounts({AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"))});
        // An empty notInstalledWhy means no reason is known, and the note is the single
        // not-installed sentence.
        f.app.claudeDesktop->notInstalledWhy = why;

        ClaudeDesktopPage page(f.context());
        page.resize(680, 560);
        QSignalSpy checked(&page, &ClaudeDesktopPage::doubtChecked);
        QSignalSpy scanned(&page, &ClaudeDesktopPage::foldersScanned);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty() && !scanned.isEmpty(), 10000);
        QVERIFY(page.doubtNote()->isVisible());
        const QString text = page.doubtNote()->text();
        if (why.isEmpty()) {
            QCOMPARE(text, QStringLiteral("Claude desktop app is not installed."));
            return;
        }
        // The reason is appended as given, so it ends the note in every language, after the
        // translated lead sentence.
        QVERIFY(text.endsWith(why));
        QCOMPARE(text.startsWith(QStringLiteral("Claude desktop app is not installed.")),
                 language == QStringLiteral("en"));
        QCoreApplication::processEvents(); // rows added while shown are laid out
        SettingsFixture::shoot(page, QStringLiteral("claude-desktop-not-installed-") + language);
    }

    // Installed, and nothing of it seen running: where a start the user made may run unseen,
    // the page says why and how to have the app follow; otherwise that it is not running.
    void anAppThatMayRunUnseenIsTold_data()
    {
        // unseen true sets an UnseenStart of kind handOver; the last row leaves it unset, so every
        // start is seen.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("unseen");
        QTest::newRow("en") << QStringLiteral("en") << true;
        QTest::newRow("de") << QStringLiteral("de") << true;
        QTest::newRow("ja") << QStringLiteral("ja") << true;
        QTest::newRow("every start seen") << QStringLiteral("en") << false;
    }
    void anAppThatMayRunUnseenIsTold()
    {
        QFETCH(QString, language);
        QFETCH(bool, unseen);
        SettingsFixture f;
        f.defaults().setValue(pref::appLanguage.key, language);
        f.app.seedAccounts({AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"))});
        // The installed path is a start script, the same path the UnseenStart names.
        f.app.claudeDesktop->installed = QStringLiteral("/opt/Claude/start.sh");
        if (unseen)
            f.app.claudeDesktop->unseen = DesktopApps::UnseenStart{DesktopApps::UnseenStart::Why::handOver,
                                                                   QStringLiteral("/opt/Claude/start.sh")};

        ClaudeDesktopPage page(f.context());
        page.resize(680, 560);
        QSignalSpy checked(&page, &ClaudeDesktopPage::doubtChecked);
        QSignalSpy scanned(&page, &ClaudeDesktopPage::foldersScanned);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty() && !scanned.isEmpty(), 10000);
        QVERIFY(page.doubtNote()->isVisible());
        const QString text = page.doubtNote()->text();
        if (!unseen) {
            QCOMPARE(text,
                     QStringLiteral("Found the desktop app at /opt/Claude/start.sh. It is not running."));
            return;
        }
        // Only English is compared in full; for other languages it is enough that the English
        // sentence is absent.
        if (language == QStringLiteral("en"))
            QCOMPARE(text,
                     QStringLiteral("Found the desktop app at /opt/Claude/start.sh. No running desktop "
                                    "app is seen, but one started another way than \"Open Claude desktop "
                                    "as this account\" would not be, since /opt/Claude/start.sh does not "
                                    "say for sure which program it starts. If it is open, quit it, then "
                                    "open it with \"Open Claude desktop as this account\": then it "
                                    "follows the accounts."));
        else
            QVERIFY(!text.contains(QStringLiteral("No running desktop app")));
        // The button name quoted in the note is the one L10n gives for the current language.
        QVERIFY(text.contains(L10n::text("Open Claude desktop as this account")));
        QCoreApplication::processEvents(); // rows added while shown are laid out
        SettingsFixture::shoot(page, QStringLiteral("claude-desktop-unseen-") + language);
    }

    // Scrolling the page with the wheel passes over the account's folder picker without
    // choosing another folder for the account.
    void wheelOverAnUnfocusedFolderPickerChoosesNothing()
    {
        SettingsFixture f;
        makeFolder(QStringLiteral("Claude-Work"), true);
        Account account = AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"));
        account.claudeDesktopDataDir = QStringLiteral("Claude-Work");
        f.app.seedAccounts({account});
        ClaudeDesktopPage page(f.context());
        page.resize(680, 480);
        QSignalSpy scanned(&page, &ClaudeDesktopPage::foldersScanned);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!scanned.isEmpty(), 10000);
        QComboBox* picker = page.rows().first().picker;
        QCOMPARE(picker->currentText(), QStringLiteral("Claude-Work"));
        // The page was just shown and nothing gave the picker focus, which is the case where wheel
        // turns must pass through.
        QVERIFY(!picker->hasFocus());
        QSignalSpy chosen(&page, &ClaudeDesktopPage::folderChosen);
        // One notch one way, then two the other, at 120 units a notch.
        for (const int delta : {-120, 120, 120}) {
            const QPoint at = picker->rect().center();
            // No pixel delta, an angle delta of one notch, no buttons or modifiers, no scroll
            // phase, not inverted.
            QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(picker, &wheel);
            QVERIFY(!wheel.isAccepted()); // a system wheel goes on to the scrolling page
        }
        // After the three notches, neither the picker, the signal nor the stored folder has
        // changed.
        QCOMPARE(picker->currentText(), QStringLiteral("Claude-Work"));
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(f.app.state->accounts().first().claudeDesktopDataDir, QStringLiteral("Claude-Work"));
    }

    void aNewFolderIsNamedAndTheNextOneProposed()
    {
        SettingsFixture f;
        Account work = AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"));
        // The custom label Work both names the row and shapes the proposal: New folder
        // (Claude-Work).
        work.customLabel = QStringLiteral("Work");
        f.app.seedAccounts({work});
        ClaudeDesktopPage page(f.context());
        QSignalSpy scanned(&page, &ClaudeDesktopPage::foldersScanned);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 1, 10000);
        QComboBox* picker = page.rows().first().picker;
        QCOMPARE(page.rows().first().label->text(), QStringLiteral("Work"));
        // The New folder entry is found by its newTag data, because its text carries the proposed
        // name.
        const int fresh = picker->findData(ClaudeDesktopPage::newTag);
        QCOMPARE(picker->itemText(fresh), QStringLiteral("New folder (Claude-Work)"));

        // Picking it stores the proposed name. Once that name is taken, the next proposal adds a
        // number: Claude-Work-2.
        picker->setCurrentIndex(fresh);
        QCOMPARE(f.app.state->accounts().first().claudeDesktopDataDir, QStringLiteral("Claude-Work"));
        picker = page.rows().first().picker; // the rows follow the published accounts
        QCOMPARE(picker->currentText(), QStringLiteral("Claude-Work"));
        QCOMPARE(picker->itemText(picker->findData(ClaudeDesktopPage::newTag)),
                 QStringLiteral("New folder (Claude-Work-2)"));

        // "Don't manage" stores the empty text; Automatic removes the value.
        picker->setCurrentIndex(picker->findData(QString(QStringLiteral(""))));
        QCOMPARE(f.app.state->accounts().first().claudeDesktopDataDir, QString(QStringLiteral("")));
        picker = page.rows().first().picker;
        QCOMPARE(picker->currentText(), QStringLiteral("Don't manage"));
        picker->setCurrentIndex(picker->findData(ClaudeDesktopPage::autoTag));
        // Automatic leaves the optional unset, as opposed to the empty string of Don't manage.
        QVERIFY(!f.app.state->accounts().first().claudeDesktopDataDir);
    }

    // tagFor and folderNames are static, so no page or fixture is needed.
    void folderNamesAndTags()
    {
        Account account = AppStateFixture::claudeAccount(QStringLiteral("a@example.com"));
        const QList<ClaudeDesktopService::Folder> folders{{QStringLiteral("Claude"), std::nullopt},
                                                          {QStringLiteral("Claude-A"), std::nullopt}};
        // An unset folder maps to autoTag; an empty one maps to the empty tag, and neither adds a
        // name to the scanned list.
        QCOMPARE(ClaudeDesktopPage::tagFor(account), ClaudeDesktopPage::autoTag);
        QCOMPARE(ClaudeDesktopPage::folderNames(folders, account), (QStringList{"Claude", "Claude-A"}));
        account.claudeDesktopDataDir = QString(QStringLiteral(""));
        QCOMPARE(ClaudeDesktopPage::tagFor(account), QString(""));
        QCOMPARE(ClaudeDesktopPage::folderNames(folders, account), (QStringList{"Claude", "Claude-A"}));
        // A stored folder already among the scanned ones is not added twice; one absent from them,
        // Claude-B, is appended after them.
        account.claudeDesktopDataDir = QStringLiteral("Claude-A");
        QCOMPARE(ClaudeDesktopPage::folderNames(folders, account), (QStringList{"Claude", "Claude-A"}));
        account.claudeDesktopDataDir = QStringLiteral("Claude-B");
        QCOMPARE(ClaudeDesktopPage::folderNames(folders, account),
                 (QStringList{"Claude", "Claude-A", "Claude-B"}));
    }
};

// QTEST_MAIN provides main(); the moc include is needed because the Q_OBJECT test class is
// declared in this .cpp.
QTEST_MAIN(TestClaudeDesktopPage)
#include "TestClaudeDesktopPage.moc"
