/*
 * Tests the page that picks which claude binary is used and compares its installed version with
 * the release channel's latest. A local fake server answers the channel, and a fake tool in a
 * temporary home prints its version. One test checks the pure rules for the badge and version
 * text. Others check what opening the page shows, how a typed path is validated on Return and
 * stored, and the pathApplied signal. They also cover the refresh cycles that follow, counted
 * through isLoadingChanged, quick successive picks, held logins and tearing the page down
 * mid-refresh.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/CapsuleTag.h"
#include "settings/ClaudeCliPage.h"
#include "settings/ElidedLabel.h"
#include "state/AppState.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// The release channel answers `latest`; every other request gets a 404.
void serveLatest(SettingsFixture& f, const QByteArray& latest)
{
    // The handler keeps its own copy of `latest`. Any target that merely contains the channel path
    // gets the plain text; everything else gets an empty JSON body with status 404.
    f.app.server.setHandler([latest](const HttpRequest& request) {
        if (request.target.contains("/claude-code-releases/latest"))
            return HttpResponse::text(latest);
        return HttpResponse::json("{}", 404);
    });
}

// Scans the picker for the entry whose data equals `tag`, or gives -1. The isValid check matters
// for the empty tag: an entry with no data converts to an empty string, and would otherwise be
// taken for the one whose data is an empty string.
int indexOfTag(QComboBox* picker, const QString& tag)
{
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemData(i).isValid() && picker->itemData(i).toString() == tag)
            return i;
    return -1;
}

// A page shown in its window-sized area, after its first full refresh.
std::unique_ptr<ClaudeCliPage> shownPage(SettingsFixture& f)
{
    // The spy is attached before show() so the first refresh cannot be missed. A timeout only
    // warns and the page is still returned, so the caller's next check fails where it stands.
    auto page = std::make_unique<ClaudeCliPage>(f.context());
    QSignalSpy refreshed(page.get(), &ClaudeCliPage::refreshed);
    page->resize(680, 480);
    page->show();
    if (!refreshed.wait(15000))
        qWarning("the first refresh did not end");
    return page;
}

} // namespace

class TestClaudeCliPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A badge shows whenever both versions are known and differ, even when the installed one is
    // newer. If either version is unknown, there is no badge.
    void pureRules_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("badge");
        QTest::newRow("equal") << "2.1.0"
                               << "2.1.0" << false;
        QTest::newRow("older installed") << "2.0.9"
                                         << "2.1.0" << true;
        QTest::newRow("newer installed") << "2.1.0"
                                         << "2.0.9" << true;
        QTest::newRow("installed unknown") << QString() << "2.1.0" << false;
        QTest::newRow("latest unknown") << "2.1.0" << QString() << false;
    }

    void pureRules()
    {
        QFETCH(QString, installed);
        QFETCH(QString, latest);
        QFETCH(bool, badge);
        const auto opt = [](const QString& s) {
            // A null QString in the data means unknown and becomes nullopt. The empty literals
            // used elsewhere are not null and would not map to nullopt.
            return s.isNull() ? std::nullopt : std::optional<QString>(s);
        };
        QCOMPARE(ClaudeCliPage::showsUpdateBadge(opt(installed), opt(latest)), badge);
        // An unknown version reads "Checking…" with the flag set and "—" without it; a known
        // version is shown unchanged either way.
        QCOMPARE(ClaudeCliPage::versionText(opt(installed), true),
                 installed.isNull() ? "Checking…" : installed);
        QCOMPARE(ClaudeCliPage::versionText(opt(installed), false), installed.isNull() ? "—" : installed);
    }

    void openingShowsTheStoredPreference_data()
    {
        QTest::addColumn<QString>("stored"); // "<fake>" stands for the detected fake tool
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("fieldShown");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("hintShown");
        QTest::newRow("empty") << ""
                               << "" << false << "" << false;
        QTest::newRow("detected") << "<fake>"
                                  << "<fake>" << false << "" << false;
        // A stored path that the detection does not list selects the custom entry, fills the field
        // with the path and shows the hint.
        QTest::newRow("undetected") << "/opt/elsewhere/claude" << ClaudeCliPage::customTag << true
                                    << "/opt/elsewhere/claude" << true;
    }

    void openingShowsTheStoredPreference()
    {
        QFETCH(QString, stored);
        QFETCH(QString, tag);
        QFETCH(bool, fieldShown);
        QFETCH(QString, field);
        QFETCH(bool, hintShown);
        SettingsFixture f;
        serveLatest(f, "2.1.346\n");
        const QString fake = f.app.claude.path();
        // The fake tool's path is known only at run time, so the placeholder in the data is
        // replaced here.
        stored.replace(QStringLiteral("<fake>"), fake);
        tag.replace(QStringLiteral("<fake>"), fake);
        f.defaults().setValue(pref::claudeBinaryPath.key, stored);

        auto page = std::make_unique<ClaudeCliPage>(f.context());
        // Before the detection: only the two fixed entries and "Auto-detect" chosen.
        QCOMPARE(page->picker()->count(), 4);
        QCOMPARE(page->picker()->currentIndex(), 0);
        QSignalSpy applied(page.get(), &ClaudeCliPage::pathApplied);
        // Each refresh cycle toggles loading on and then off, so a count of 0 means opening ran no
        // cycle.
        QSignalSpy cycles(f.app.state.get(), &AppState::isLoadingChanged);
        QSignalSpy refreshed(page.get(), &ClaudeCliPage::refreshed);
        page->resize(680, 480);
        page->show();
        QVERIFY(refreshed.wait(15000));

        QCOMPARE(page->picker()->itemText(indexOfTag(page->picker(), fake)),
                 QStringLiteral("test — ") + fake);
        QCOMPARE(page->selection(), tag);
        QCOMPARE(page->picker()->currentIndex(), indexOfTag(page->picker(), tag));
        QCOMPARE(page->customRows()->isVisible(), fieldShown);
        QCOMPARE(page->customField()->text(), field);
        QCOMPARE(page->customHint()->isVisible(), hintShown);
        QCOMPARE(page->customError()->isVisible(), false);
        // Nothing is applied by opening.
        QCOMPARE(applied.count(), 0);
        QCOMPARE(cycles.count(), 0);
        QCOMPARE(f.defaults().string(pref::claudeBinaryPath.key), stored);
        // The fake tool prints 2.1.346; the channel gives the same: no badge.
        QCOMPARE(page->installedValue()->text(), QStringLiteral("2.1.346"));
        QCOMPARE(page->latestValue()->text(), QStringLiteral("2.1.346"));
        QVERIFY(!page->updateBadge()->isVisible());
        // fullText gives the label's whole string, whatever part of it fits on screen.
        QCOMPARE(page->currentPath()->fullText(),
                 QStringLiteral("Currently using: ") + f.app.claudeService->claudePath());
        QVERIFY(page->refreshButton()->isEnabled());
        SettingsFixture::shoot(*page, QStringLiteral("claude-cli-") + QTest::currentDataTag());
    }

    void returnChecksThePathBeforeStoring()
    {
        SettingsFixture f;
        serveLatest(f, "2.2.0");
        const QString stored = QStringLiteral("/opt/elsewhere/claude");
        f.defaults().setValue(pref::claudeBinaryPath.key, stored);
        auto page = shownPage(f);
        QCOMPARE(page->selection(), ClaudeCliPage::customTag);
        QSignalSpy applied(page.get(), &ClaudeCliPage::pathApplied);

        // Each typed value is rejected on Return with its own message. Blanks trim to an empty
        // path. "~" and relative paths are not absolute. A missing file and a directory both fail
        // the executable check.
        const QList<std::pair<QString, QString>> failures{
            {QStringLiteral("   "), QStringLiteral("Path is empty.")},
            {QStringLiteral("~/bin/claude"), QStringLiteral("Path must be absolute (start with /).")},
            {QStringLiteral("bin/claude"), QStringLiteral("Path must be absolute (start with /).")},
            {f.app.home.filePath(QStringLiteral("missing/claude")),
             QStringLiteral("Not found or not executable.")},
            {f.app.home.filePath(QStringLiteral("bin")), QStringLiteral("Not found or not executable.")},
        };
        // Each Return replaces the error and keeps the field's text, the preference stays
        // unchanged, and no apply is emitted.
        for (const auto& [typed, message] : failures) {
            page->customField()->setText(typed);
            QTest::keyClick(page->customField(), Qt::Key_Return);
            QCOMPARE(page->customError()->text(), message);
            QVERIFY(page->customError()->isVisible());
            QVERIFY(!page->customHint()->isVisible());
            QCOMPARE(page->customField()->text(), typed); // the field keeps its text
        }
        QCOMPARE(applied.count(), 0);
        QCOMPARE(f.defaults().string(pref::claudeBinaryPath.key), stored);
        SettingsFixture::shoot(*page, QStringLiteral("claude-cli-error"));

        // A trimmed path naming the detected entry: stored once, the picker moves there
        // without a second apply, one refresh cycle runs.
        QSignalSpy cycles(f.app.state.get(), &AppState::isLoadingChanged);
        const QString fake = f.app.claude.path();
        page->customField()->setText(QStringLiteral("  ") + fake + QStringLiteral("\t"));
        QTest::keyClick(page->customField(), Qt::Key_Return);
        QCOMPARE(f.defaults().string(pref::claudeBinaryPath.key), fake);
        QCOMPARE(page->selection(), fake);
        QVERIFY(!page->customRows()->isVisible());
        // A count of two means exactly one cycle ran: loading on, then off.
        QTRY_COMPARE_WITH_TIMEOUT(cycles.count(), 2, 15000); // one cycle: loading on, then off
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.first().first().toString(), fake);
        QCOMPARE(f.app.claudeService->claudePath(), fake);
        QTRY_VERIFY(page->updateBadge()->isVisible()); // 2.1.346 against 2.2.0
        QCOMPARE(page->updateBadge()->text(), QStringLiteral("Update available"));
    }

    // The preference is changed behind the page's back while Auto-detect is shown. Picking the
    // custom entry fills the empty field from it without applying. Later, with text already typed,
    // the field keeps that text.
    void pickingCustomFillsTheFieldOnlyWhenEmpty()
    {
        SettingsFixture f;
        serveLatest(f, "2.1.346");
        auto page = shownPage(f);
        QCOMPARE(page->selection(), QString());
        // "Auto-detect" with an undetected stored path: picking "Custom path…" fills the field.
        f.defaults().setValue(pref::claudeBinaryPath.key, QStringLiteral("/opt/elsewhere/claude"));
        QSignalSpy applied(page.get(), &ClaudeCliPage::pathApplied);
        page->picker()->setCurrentIndex(indexOfTag(page->picker(), ClaudeCliPage::customTag));
        QCOMPARE(page->customField()->text(), QStringLiteral("/opt/elsewhere/claude"));
        QCOMPARE(applied.count(), 0);

        // An error, then "Auto-detect": the error goes and the empty text is stored.
        page->customField()->setText(QStringLiteral("relative"));
        QTest::keyClick(page->customField(), Qt::Key_Return);
        QVERIFY(page->customError()->isVisible());
        QSignalSpy versions(page.get(), &ClaudeCliPage::versionsShown);
        // Picking Auto-detect stores the empty path and applies once, even while the field shows
        // an error.
        page->picker()->setCurrentIndex(indexOfTag(page->picker(), QString()));
        QCOMPARE(f.defaults().string(pref::claudeBinaryPath.key), QString());
        QCOMPARE(applied.count(), 1);
        page->picker()->setCurrentIndex(indexOfTag(page->picker(), ClaudeCliPage::customTag));
        QVERIFY(!page->customError()->isVisible());
        QCOMPARE(page->customField()->text(), QStringLiteral("relative")); // text kept
        // The applied choice reloads the versions and runs a refresh; neither is left running.
        QTRY_COMPARE(versions.count(), 1);
        QVERIFY(f.app.waitForFlows());
    }

    void theLastOfTwoQuickPicksDecidesTheVersions()
    {
        SettingsFixture f;
        serveLatest(f, "2.1.346");
        // Two more installations: a slow one and a fast one.
        FakeTool slow(f.app.home.filePath(QStringLiteral(".local/bin")), QStringLiteral("claude"));
        slow.setBody(QStringLiteral("echo '3.0.1 (Claude Code)'"));
        slow.setDelaySeconds(1.5);
        FakeTool fast(f.app.home.filePath(QStringLiteral(".npm-global/bin")), QStringLiteral("claude"));
        fast.setBody(QStringLiteral("echo '4.0.2 (Claude Code)'"));
        auto page = shownPage(f);
        QVERIFY(indexOfTag(page->picker(), slow.path()) >= 0);
        QVERIFY(indexOfTag(page->picker(), fast.path()) >= 0);

        QSignalSpy applied(page.get(), &ClaudeCliPage::pathApplied);
        // Counts the refresh log lines for cycles that ran or were skipped, so each pick's request
        // for a cycle is counted whichever way the state answered it.
        const auto cyclesAsked = [&f] {
            const QByteArray log = f.app.home.logText();
            return log.count("[refresh] Claude available:") + log.count("[refresh] Skipping:");
        };
        const qsizetype cyclesBefore = cyclesAsked();
        page->picker()->setCurrentIndex(indexOfTag(page->picker(), slow.path()));
        // Both picks happen before either version run ends; the preference holds only the second
        // path.
        page->picker()->setCurrentIndex(indexOfTag(page->picker(), fast.path()));
        QCOMPARE(f.defaults().string(pref::claudeBinaryPath.key), fast.path());
        QTRY_COMPARE(applied.count(), 2);
        QTRY_COMPARE(page->installedValue()->text(), QStringLiteral("4.0.2"));
        // The slow run ends later and its result is dropped: each pick asks for a cycle only
        // once its versions are in.
        QTRY_VERIFY(cyclesAsked() - cyclesBefore >= 2);
        QVERIFY(f.app.waitForFlows());
        QCOMPARE(page->installedValue()->text(), QStringLiteral("4.0.2"));
        // 4.0.2 against the channel's 2.1.346 differs, so the badge shows.
        QVERIFY(page->updateBadge()->isVisible());
    }

    // While a held login runs, picking an entry still stores the path and reloads the versions.
    // The state skips its cycle, so isLoadingChanged stays silent for the 200 ms that follow.
    void busyFlagsAreNotConsulted()
    {
        SettingsFixture f;
        serveLatest(f, "2.1.346");
        auto page = shownPage(f);
        QVERIFY(f.app.startHeldClaudeLogin());
        QSignalSpy cycles(f.app.state.get(), &AppState::isLoadingChanged);
        QSignalSpy shown(page.get(), &ClaudeCliPage::versionsShown);
        const QString fake = f.app.claude.path();
        page->picker()->setCurrentIndex(indexOfTag(page->picker(), fake));
        // Stored and read again while a login runs; the state object skips its cycle.
        QCOMPARE(f.defaults().string(pref::claudeBinaryPath.key), fake);
        QVERIFY(shown.wait(10000));
        QCOMPARE(f.app.claudeService->claudePath(), fake);
        QTest::qWait(200);
        QCOMPARE(cycles.count(), 0);
        QVERIFY(f.app.endHeld());
    }

    void destroyedWhileRefreshing()
    {
        SettingsFixture f;
        serveLatest(f, "2.1.346");
        // Holding `claude --version` keeps the page's version run alive until release(), so it is
        // still running when the page is destroyed.
        f.app.holdTool(f.app.claude, QStringLiteral("--version"));
        auto page = std::make_unique<ClaudeCliPage>(f.context());
        page->show();
        QTRY_VERIFY(page->isLoading() && f.app.isHeld(f.app.claude, QStringLiteral("--version")));
        const qint64 versionRun = f.app.heldPid(f.app.claude, QStringLiteral("--version"));
        QVERIFY(versionRun > 0);
        page.reset();
        // The version run ends after the page is gone, and is reaped.
        f.app.release();
        // kill with signal 0 also succeeds on an exited but unreaped child, so its failure shows
        // the run was both ended and reaped.
        QTRY_VERIFY(::kill(pid_t(versionRun), 0) != 0);
        QVERIFY(f.app.waitForFlows());
    }
};

// Runs every private slot as a test case; each slot ending in _data supplies the rows for the slot
// of the same name.
QTEST_MAIN(TestClaudeCliPage)
#include "TestClaudeCliPage.moc"
