/*
 * Exercises MainMenuView, the popover's top-level widget, across widths, languages and app states.
 * init gives each test a fresh PopoverTestEnvironment and cleanup drops it; shownView builds a
 * view over it, applies a snapshot, sizes, shows and activates it. Layout tests check the one- and
 * two-column arrangement and that resizing moves the same column widgets. Banner tests check that
 * the snapshot's errorMessage drives a PopoverErrorBanner whose visible lines begin with what the
 * user must do. Tests on AppStateFixture drive a real AppState through switches, quits and session
 * saves, take PopoverSnapshot::from(state), and check what the view offers or disables.
 */
#include "core/Preferences.h"
#include "popover/MainMenuView.h"

#include "../state/ToolLogins.h"
#include "AppStateFixture.h"
#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "codex/CodexErrorText.h"
#include "core/L10n.h"
#include "popover/AccountsColumnView.h"
#include "popover/HeadlineLimits.h"
#include "popover/ProfileBarView.h"
#include "popover/ProfilePill.h"
#include "popover/ProviderGroupRules.h"
#include "popover/QuitNotice.h"
#include "popover/StatsColumnView.h"
#include "state/ClaudeDesktopFolders.h"
#include "state/DesktopDoubtText.h"
#include "state/SignInOutcome.h"
#include "ui/PopoverButton.h"
#include "ui/PopoverErrorBanner.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

namespace {

using Request = PopoverActions::Request;
using Operation = PopoverActions::Operation;

// Position of child among root's top-level layout items; QLayout::indexOf returns -1 when the
// widget is not one of them, so a misplaced banner fails the comparison.
int indexIn(QWidget* root, QWidget* child)
{
    return root->layout()->indexOf(child);
}

} // namespace

// Every view is built over m_env, which init replaces and cleanup destroys, so views must not
// outlive the test that made them; tests on AppStateFixture build their own environment.
class TestMainMenuView : public QObject {
    Q_OBJECT

    std::unique_ptr<PopoverTestEnvironment> m_env;

    // The caller owns the returned view, and its destruction at the end of the test removes the
    // window before cleanup drops the environment.
    std::unique_ptr<MainMenuView> shownView(const PopoverSnapshot& snapshot, QSize size = QSize(760, 640))
    {
        auto view = std::make_unique<MainMenuView>(m_env->environment);
        view->setSnapshot(snapshot);
        view->resize(size);
        view->show();
        // Key-click tests such as quitShortcutQuits reach shortcuts that need the view to be the
        // active window; if activation fails only a warning is logged and the test goes on.
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("popover window did not become active");
        return view;
    }

private Q_SLOTS:
    // A fresh environment per test keeps one test's language, defaults and quit count from
    // reaching the next.
    void init() { m_env = std::make_unique<PopoverTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // Below 680 there is one column: left is the width less 28 (679.9 gives 651.9) and right is 0.
    // From 680 two columns share the width less 40: 384 + 256 = 640 at 680 and 432 + 288 = 720 at
    // 760. At 681 the extra pixel goes to the left column while the right stays 256, and fractions
    // pass through unrounded (722.5 gives 410 and 272.5).
    void widthRule_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("two");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::newRow("679.9") << 679.9 << false << 651.9 << 0.0;
        QTest::newRow("680") << 680.0 << true << 384.0 << 256.0;
        QTest::newRow("681") << 681.0 << true << 385.0 << 256.0;
        QTest::newRow("722.5") << 722.5 << true << 410.0 << 272.5;
        QTest::newRow("760") << 760.0 << true << 432.0 << 288.0;
    }
    void widthRule()
    {
        QFETCH(double, width);
        QFETCH(bool, two);
        QFETCH(double, left);
        QFETCH(double, right);
        const MainMenuView::Columns c = MainMenuView::columnWidths(width);
        QCOMPARE(c.twoColumns, two);
        QCOMPARE(c.left, left);
        QCOMPARE(c.right, right);
    }

    void arrangementFollowsTheWidthInPlace()
    {
        // 679 is one pixel below the two-column threshold, so a single scroll area holds both
        // columns.
        auto view = shownView(PopoverSnapshot{}, QSize(679, 500));
        AccountsColumnView* accounts = view->accountsColumn();
        StatsColumnView* stats = view->statsColumn();
        QVERIFY(!view->isTwoColumns());
        QCOMPARE(view->scrollAreas().size(), 1);
        // Accounts above statistics in the one scroll view.
        QVERIFY(view->scrollAreas().first()->widget()->isAncestorOf(accounts));
        QVERIFY(view->scrollAreas().first()->widget()->isAncestorOf(stats));
        // Compared in view coordinates, since the columns sit under different parents in the two
        // arrangements.
        QVERIFY(accounts->mapTo(view.get(), QPoint()).y() <= stats->mapTo(view.get(), QPoint()).y());

        // Crossing to 680 moves the existing columns into two scroll areas of 384 and 256, the
        // widths widthRule gives for 680.
        view->resize(680, 500);
        QVERIFY(view->isTwoColumns());
        QCOMPARE(view->scrollAreas().size(), 2);
        QCOMPARE(view->scrollAreas().at(0)->width(), 384);
        // QTRY because the second area reaches its width only in a later layout pass.
        QTRY_COMPARE(view->scrollAreas().at(1)->width(), 256);
        QVERIFY(view->scrollAreas().at(0)->widget()->isAncestorOf(accounts));
        QVERIFY(view->scrollAreas().at(1)->widget()->isAncestorOf(stats));
        // The same column objects: nothing was rebuilt.
        QCOMPARE(view->accountsColumn(), accounts);
        QCOMPARE(view->statsColumn(), stats);
    }

    // The Claude desktop app's failure banners, one sentence each, in each language.
    void claudeDesktopBannersRendered_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("quitFirst");
        for (const char* language : {"en", "de", "ja"}) {
            QTest::addRow("%s, from closed", language) << QString::fromLatin1(language) << false;
            QTest::addRow("%s, after a quit", language) << QString::fromLatin1(language) << true;
        }
    }
    void claudeDesktopBannersRendered()
    {
        QFETCH(QString, language);
        QFETCH(bool, quitFirst);
        m_env->chooseLanguage(language);
        // The cause is translated before it goes into the outcome, so both the banner text and the
        // cause follow the chosen language.
        const QString cause = L10n::text("%1 ended right after its start.")
                                  .arg(QStringLiteral("/opt/claude-desktop/claude-desktop"));
        const ClaudeDesktopService::Outcome outcome =
            quitFirst ? ClaudeDesktopService::Outcome::failedAfterQuit(cause)
                      : ClaudeDesktopService::Outcome::failed(cause);
        PopoverSnapshot s;
        // message returns a callable; calling it now produces the text in the language just
        // chosen.
        s.errorMessage = ClaudeDesktopFolders::message(outcome)();
        // Translated where a language has its own texts: the banner and its cause.
        QCOMPARE(s.errorMessage->contains(QStringLiteral("right after its start")), language == "en");
        QCOMPARE(s.errorMessage->contains(QStringLiteral("reopen")), language == "en" && quitFirst);
        auto view = shownView(s, QSize(520, 360));
        QCOMPARE(view->banner()->message(), *s.errorMessage);
        test::saveRendering(view->grab().toImage(),
                            QStringLiteral("claude-desktop-banner-%1-%2")
                                .arg(language, quitFirst ? "after-quit" : "from-closed"));
    }

    // The desktop apps' banners that ask the user to act: what to do comes first and is whole
    // within the banner's two lines, in each language, at the popover's narrowest width.
    void desktopBannersShowWhatToDo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        for (const char* language : {"en", "de", "fr", "ja", "zh_Hans"}) {
            for (const char* kind : {"claude-left-alone", "codex-left-alone", "claude-unseen", "codex-unseen",
                                     "claude-opened-beside"})
                QTest::addRow("%s, %s", language, kind)
                    << QString::fromLatin1(language) << QString::fromLatin1(kind);
        }
    }
    void desktopBannersShowWhatToDo()
    {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        m_env->chooseLanguage(language);
        // A long process description forces wrapping at the popover's narrowest width.
        const QString process =
            QStringLiteral("pid 48213, /home/someone/.local/share/claude-desktop/electron");
        // One UnseenStart with reason handOver and a start-script path, shared by the two unseen
        // kinds and the opened-beside text.
        const DesktopApps::UnseenStart unseen{DesktopApps::UnseenStart::Why::handOver,
                                              QStringLiteral("/opt/claude-desktop/start-claude.sh")};
        QString text;
        if (kind == "claude-left-alone")
            text = desktopLeftAloneText(DoubtedDesktop::claude, process);
        else if (kind == "codex-left-alone")
            text = desktopLeftAloneText(DoubtedDesktop::codex, process);
        else if (kind == "claude-unseen")
            text = desktopUnseenText(DoubtedDesktop::claude, unseen);
        else if (kind == "codex-unseen")
            text = desktopUnseenText(DoubtedDesktop::codex, unseen);
        else
            text = desktopOpenedBesideUnseenText(unseen);
        PopoverSnapshot s;
        s.errorMessage = text;
        auto view = shownView(s, QSize(520, 420));
        QCOMPARE(view->banner()->message(), text);
        // What to do: the text up to its first colon or full stop.
        const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[:：。]")));
        QVERIFY(end > 0);
        // Whitespace is stripped on both sides because wrapping breaks at spaces and the visible
        // lines are joined without them; CJK texts have no spaces to lose.
        const auto squeezed = [](QString t) {
            return t.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        const QString shown = squeezed(view->banner()->messageLabel()->visibleLines().join(QString()));
        // startsWith requires that part to be on the banner's visible lines, whole and first; the
        // failure message prints what was shown.
        QVERIFY2(shown.startsWith(squeezed(text.left(end))), qPrintable(shown));
        test::saveRendering(view->grab().toImage(),
                            QStringLiteral("desktop-banner-%1-%2").arg(language, kind));
    }

    // A switch that left two things undone tells both, one per line: the strip shows the first
    // whole (its command not cut) and what to do of the second, in each language, at the
    // popover's narrowest width.
    void bannerOfTwoPartsShowsEach_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* language : {"en", "de", "fr", "ja", "zh_Hans"})
            QTest::addRow("%s", language) << QString::fromLatin1(language);
    }
    void bannerOfTwoPartsShowsEach()
    {
        QFETCH(QString, language);
        m_env->chooseLanguage(language);
        const QString appServer =
            L10n::text(
                "Switched Codex account, but the Codex app-server could not be restarted: %1. Restart it "
                "with `codex app-server daemon restart`.")
                .arg(QStringLiteral("the daemon exited with status 1"));
        const QString desktop = desktopLeftAloneText(
            DoubtedDesktop::codex, QStringLiteral("pid 48213, /opt/codex-desktop/codex-desktop"));
        PopoverSnapshot s;
        // A newline separates the two parts so the second starts its own line in the banner.
        s.errorMessage = appServer + QLatin1Char('\n') + desktop;
        auto view = shownView(s, QSize(520, 420));
        const auto squeezed = [](QString t) {
            return t.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        const QString shown = squeezed(view->banner()->messageLabel()->visibleLines().join(QString()));
        // The whole first part, backquoted command included, must be visible, not cut by the
        // banner's line limit.
        QVERIFY2(shown.startsWith(squeezed(appServer)), qPrintable(shown));
        const qsizetype end = desktop.indexOf(QRegularExpression(QStringLiteral("[:：。]")));
        QVERIFY(end > 0);
        // After the first part's squeezed length the visible text must go on with the second part
        // up to its first colon or full stop.
        QVERIFY2(shown.mid(squeezed(appServer).size()).startsWith(squeezed(desktop.left(end))),
                 qPrintable(shown));
        test::saveRendering(view->grab().toImage(), QStringLiteral("banner-two-parts-") + language);
    }

    void bannerShownWhileThereIsAText()
    {
        PopoverSnapshot s;
        auto view = shownView(s);
        // With no errorMessage there is no banner widget at all, not just a hidden one.
        QVERIFY(!view->banner());
        // The layout slot just after the columns' container, where the banner is expected to be
        // inserted.
        const int footerAfterColumns = indexIn(view.get(), view->scrollAreas().first()->parentWidget()) + 1;

        // An empty but present message still shows the banner: whether the optional holds a value
        // decides, not its text.
        s.errorMessage = QString();
        view->setSnapshot(s);
        QVERIFY(view->banner());
        QVERIFY(view->banner()->isVisible());
        QCOMPARE(indexIn(view.get(), view->banner()), footerAfterColumns);

        s.errorMessage = QStringLiteral("Could not capture credentials");
        view->setSnapshot(s);
        QCOMPARE(view->banner()->message(), QStringLiteral("Could not capture credentials"));
        test::saveRendering(view->grab().toImage(), QStringLiteral("popover-banner-760x640"));

        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);
        // Dismissing emits a single dismissError request; the banner goes away only when a
        // snapshot without a message arrives, as below.
        QTest::mouseClick(view->banner()->dismissButton(), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().value<Request>().operation, Operation::dismissError);

        s.errorMessage.reset();
        view->setSnapshot(s);
        QVERIFY(!view->banner());
    }

    // A Codex switch refused because the live login is stored nowhere: the banner is the
    // refusal as the service words it, and the Codex card offers the way to its import.
    void unstoredCodexLoginRefusalLinksToItsSettings_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("link");
        QTest::newRow("en") << "en"
                            << "Codex is logged in with an account Vondrel does not manage. Import it first "
                               "(Settings → Codex) so switching does not discard it."
                            << "Open Codex settings";
        QTest::newRow("de")
            << "de"
            << "Codex ist mit einem Konto angemeldet, das Vondrel nicht verwaltet. Importiere "
               "es zuerst (Einstellungen → Codex), damit es beim Wechseln nicht verloren geht."
            << "Codex-Einstellungen öffnen";
        QTest::newRow("ja")
            << "ja"
            << "Codex は Vondrel が管理していないアカウントでログインしています。切り替えで失われ"
               "ないよう、先にインポートしてください（設定 → Codex）。"
            << "Codex 設定を開く";
    }
    void unstoredCodexLoginRefusalLinksToItsSettings()
    {
        QFETCH(QString, language);
        QFETCH(QString, banner);
        QFETCH(QString, link);
        m_env->chooseLanguage(language);
        AppStateFixture f;
        // The fixture's own defaults get the language too, so texts that AppState produces match
        // the language the view shows.
        f.defaults->setValue(pref::appLanguage.key, language);
        f.setClaudeAbsent();
        const Account stored = AppStateFixture::codexAccount(QStringLiteral("c1@example.com"));
        f.seedAccounts({stored});
        // One account is stored while a different login, stored nowhere, is live.
        QVERIFY(tools::storeCodex(f, stored, tools::codexLogin(stored.email, QStringLiteral("tok-c1"))));
        tools::setCodexLive(f,
                            tools::codexLogin(QStringLiteral("yara@example.com"), QStringLiteral("tok-y")));
        AppState& state = f.makeState();

        // The switch is refused, and the live token is still the unstored login's.
        QVERIFY(!f.run(state.switchCodex(stored, true)));
        QCOMPARE(tools::codexLiveToken(f), std::optional<QString>(QStringLiteral("tok-y")));
        QCOMPARE(state.errorMessage(), std::optional(banner));
        // The message equals codexUnmanagedLoginText, which is what lets the codex block below add
        // its settings link.
        QCOMPARE(state.errorMessage(), std::optional(codexUnmanagedLoginText()));

        const PopoverSnapshot s = PopoverSnapshot::from(state);
        // A fresh Context with only now taken from the environment's clock, as the view would use.
        HeadlineLimits::Context context;
        context.now = m_env->clock.now();
        const QList<LimitItem> items = HeadlineLimits::codex(s, stored, context);
        const auto found = std::find_if(items.cbegin(), items.cend(), [](const LimitItem& item) {
            return item.kind == LimitItem::Kind::settingsLink;
        });
        QVERIFY(found != items.cend());
        QCOMPARE(found->text, link);
        QCOMPARE(found->section, QStringLiteral("codex"));

        // As the popover shows it.
        auto view = shownView(s, QSize(760, 640));
        // Nested layouts settle one level per pass.
        for (int pass = 0; pass < 4; ++pass) {
            // Posted layout requests are delivered and events processed four times so nested
            // layouts settle before the link is searched for.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        QCOMPARE(view->banner()->message(), banner);
        // The link is found by its translated text among all buttons and must be visible, not
        // merely created.
        const QList<QAbstractButton*> buttons = view->findChildren<QAbstractButton*>();
        QVERIFY(std::any_of(buttons.cbegin(), buttons.cend(), [&link](const QAbstractButton* button) {
            return button->text() == link && button->isVisible();
        }));
        test::saveRendering(view->grab().toImage(),
                            QStringLiteral("popover-codex-unstored-refusal-") + language);
    }

    // What the popover shows of "Add current login" follows the state: a question whose own
    // read failed names the login a later refresh read, and the add's own failure leaves the
    // banner with its later success.
    void addCurrentLoginFollowsLaterReadsAndSuccess()
    {
        AppStateFixture f;
        const Account bob = AppStateFixture::claudeAccount(QStringLiteral("bob@example.com"));
        f.seedAccounts({bob});
        QVERIFY(f.storeBackup(bob, QStringLiteral("tok-B")));
        f.setLiveClaudeLogin(QStringLiteral("alice@example.com"), QStringLiteral("tok-A"));
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        const QByteArray alice =
            R"({"loggedIn": true, "authMethod": "claude.ai", "email": "alice@example.com"})";

        // A status read that fails, with output that is not JSON and exit status 3, leaves the add
        // question unable to name a login.
        f.setClaudeStatus("boom", 3);
        f.run(state.readClaudeLiveLogin());
        // openedAt is taken once and reused, so the second look below differs only by what the
        // later refresh read.
        const quint64 openedAt = state.claudeAddQuestion().round - 1;
        QCOMPARE(ProviderGroupRules::addCurrentLoginLook(PopoverSnapshot::from(state), openedAt, false).text,
                 QStringLiteral("The live Claude Code login could not be read."));
        f.setClaudeStatus(alice);
        // The refresh now reads the same login's status successfully; the question names it masked
        // and records it as the asked login.
        f.run(state.refreshData());
        const ProviderGroupRules::AddQuestionLook look =
            ProviderGroupRules::addCurrentLoginLook(PopoverSnapshot::from(state), openedAt, false);
        QCOMPARE(
            look.text,
            QStringLiteral("This will store the Claude Code login of ali*@*.com, the one that is live now."));
        QCOMPARE(look.asked, std::optional(AskedLogin{QStringLiteral("alice@example.com"), std::nullopt}));

        // The tool names alice while carol's login is live: nothing is added.
        f.setLiveClaudeLogin(QStringLiteral("carol@example.com"), QStringLiteral("tok-C"));
        f.setClaudeStatus(alice);
        f.run(state.addAccount());
        auto view = shownView(PopoverSnapshot::from(state));
        QVERIFY(view->banner());
        QCOMPARE(view->banner()->message(),
                 QStringLiteral("The Claude Code login changed while it was being read; nothing was added."));
        // Once the tool reports the live address the add succeeds: two accounts, and the new
        // snapshot has no banner, so the success clears the earlier failure.
        f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "carol@example.com"})");
        f.run(state.addAccount());
        view->setSnapshot(PopoverSnapshot::from(state));
        QCOMPARE(state.accounts().size(), 2);
        QVERIFY(!view->banner());
    }

    void settingsShortcutWritesTheTabThenAsks()
    {
        // Starts from another stored section so the write of general is visible.
        m_env->defaults.setValue(pref::settingsSection.key, QStringLiteral("codex"));
        auto view = shownView(PopoverSnapshot{});
        QString sectionWhenAsked;
        // Connected before the spy, this lambda reads the stored section at the moment of
        // emission, proving the write comes before the request.
        connect(&m_env->settings, &OpenSettingsRequest::openRequested, this,
                [&] { sectionWhenAsked = m_env->defaults.string(pref::settingsSection.key); });
        QSignalSpy asked(&m_env->settings, &OpenSettingsRequest::openRequested);
        QTest::keyClick(view.get(), Qt::Key_Comma, Qt::ControlModifier);
        // The section is already written when keyClick returns, while the request arrives only
        // later, hence asked.wait().
        QCOMPARE(m_env->defaults.string(pref::settingsSection.key), QStringLiteral("general"));
        QVERIFY(asked.wait());
        QCOMPARE(asked.count(), 1);
        QCOMPARE(sectionWhenAsked, QStringLiteral("general"));

        // The button does the same.
        view->settingsButton()->click();
        // A button click sends a second request the same way.
        QVERIFY(asked.wait());
        QCOMPARE(asked.count(), 2);
    }

    void contentCarriesTheInterfaceLanguage()
    {
        m_env->chooseLanguage(QStringLiteral("ja"));
        // Built without being shown: the chosen language already applies to the view, its profile
        // bar and the settings button's text.
        MainMenuView view(m_env->environment);
        QCOMPARE(view.locale().language(), QLocale::Japanese);
        QCOMPARE(view.profileBar()->locale().language(), QLocale::Japanese);
        QCOMPARE(view.settingsButton()->text(), QStringLiteral("設定"));
    }

    void quitShortcutQuits()
    {
        auto view = shownView(PopoverSnapshot{});
        // The shortcut and the button each add one to the environment's quit count; (3, 3) lands
        // inside the button near its corner.
        QTest::keyClick(view.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m_env->quitCount, 1);
        QTest::mouseClick(view->quitButton(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(m_env->quitCount, 2);
    }

    void profileChangeScrollsColumnsToTop()
    {
        PopoverSnapshot s;
        s.profiles = {makeProfile(QStringLiteral("Work"))};
        auto view = shownView(s, QSize(760, 400));
        // Tall minimum heights give both scroll bars a range to move in.
        view->accountsColumn()->setMinimumHeight(2000);
        view->statsColumn()->setMinimumHeight(2000);
        QScrollBar* left = view->scrollAreas().at(0)->verticalScrollBar();
        QScrollBar* right = view->scrollAreas().at(1)->verticalScrollBar();
        // QTRY waits for layout to give the scroll bars their maximums before positions are set.
        QTRY_VERIFY(left->maximum() > 500);
        QTRY_VERIFY(right->maximum() > 500);
        left->setValue(500);
        right->setValue(300);

        // Another state change without a profile change keeps the positions.
        s.isLoading = true;
        view->setSnapshot(s);
        QCOMPARE(left->value(), 500);

        // Choosing a profile resets both columns to the top.
        s.activeProfileId = s.profiles.first().id;
        view->setSnapshot(s);
        QCOMPARE(left->value(), 0);
        QCOMPARE(right->value(), 0);

        // A new offset, then clearing activeProfileId, which counts as a profile change too.
        left->setValue(400);
        s.activeProfileId.reset(); // back to "All"
        view->setSnapshot(s);
        QCOMPARE(left->value(), 0);
    }

    // The whole popover with accounts of every tool, an error banner and a usage error, as a
    // user of each language sees it.
    void grabsInEachLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* code : {"en", "de", "ja", "fr"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void grabsInEachLanguage()
    {
        QFETCH(QString, language);
        m_env->chooseLanguage(language);
        PopoverSnapshot s;
        s.claudeAvailable = s.codexAvailable = s.antigravityAvailable = true;
        // Puts each account into the snapshot's overall list and its tool's accounts and
        // profileAccounts, and returns a copy.
        const auto add = [&s](AIProviderType provider, const QString& email) {
            const Account a = makeAccount(provider, email);
            s.accounts << a;
            s.tool(provider).accounts << a;
            s.tool(provider).profileAccounts << a;
            return a;
        };
        Account live = add(AIProviderType::claudeCode, QStringLiteral("someone@example.com"));
        // live is a copy, so the changed subscription type is written back over the tool's first
        // profile account by hand.
        live.subscriptionType = QStringLiteral("max");
        s.tool(AIProviderType::claudeCode).profileAccounts[0] = live;
        s.activeAccount = live;
        s.tool(AIProviderType::claudeCode).popoverAccount = PopoverSnapshot::PopoverAccount{live, true, true};
        UsageAPIResponse usage;
        usage.fiveHour = UsageWindow{42, m_env->clock.now().addSecs(5400).toString(Qt::ISODate)};
        usage.sevenDay = UsageWindow{73, m_env->clock.now().addDays(3).toString(Qt::ISODate)};
        s.accountUsage.insert(live.id, usage);
        const Account other = add(AIProviderType::claudeCode, QStringLiteral("other@example.org"));
        // A second account with a usage error, so the error's rendering appears in the grab.
        s.accountUsageErrors.insert(other.id, {false, false, QStringLiteral("Could not fetch usage")});
        const Account codex = add(AIProviderType::codex, QStringLiteral("dev@example.com"));
        s.activeCodexAccount = codex;
        s.tool(AIProviderType::codex).popoverAccount = PopoverSnapshot::PopoverAccount{codex, true, true};
        s.errorMessage = QStringLiteral("Login did not complete");
        s.lastUsageRefresh = m_env->clock.now().addSecs(-90);
        auto view = shownView(s, QSize(760, 640));
        // Lets pending layout and paint events run before the grab.
        QCoreApplication::processEvents();
        const QImage image = view->grab().toImage();
        // Divided by the device pixel ratio so the size check holds on high-density screens.
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(760, 640));
        test::saveRendering(image, QStringLiteral("popover-accounts-") + language);
        QCOMPARE(view->locale().language(), QLocale(language).language());
    }

    // Settings moved aside at start, as the state words them in each language: the strip
    // shows the start of the text, its details the whole path; dismissing reaches the state.
    void settingsMovedAsideInEachLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("opening");
        QTest::newRow("en") << "en"
                            << "The settings could not be read";
        QTest::newRow("de") << "de"
                            << "Die Einstellungen konnten nicht gelesen werden";
        QTest::newRow("ja") << "ja"
                            << "設定を読み込めなかった";
    }
    void settingsMovedAsideInEachLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, opening);
        AppStateFixture f;
        f.defaults->setValue(pref::appLanguage.key, language);
        // A truncated JSON file; starting over it moves it aside as defaults.json.corrupt-*, and
        // exactly one such file is expected.
        const QString path = f.home.writeFile(QStringLiteral("cut/defaults.json"), "{\"refreshInt");
        AppState& state = f.makeStateOver(path);
        const QDir folder = QFileInfo(path).absoluteDir();
        const QStringList aside = folder.entryList({QStringLiteral("defaults.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        // Actions and environment over this fixture's state, clock and defaults, so dismissing
        // reaches the real AppState; only the menu-bar config comes from m_env.
        PopoverActions actions(&state, nullptr);
        PopoverEnvironment environment{actions, f.clock, *f.defaults, m_env->menuBarConfig, QTimeZone::utc()};
        MainMenuView view(environment);
        view.setSnapshot(PopoverSnapshot::from(state));
        view.resize(760, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        PopoverErrorBanner* banner = view.banner();
        QVERIFY(banner);
        // The message opens in the chosen language and names the full path of the moved-aside
        // file.
        QVERIFY2(banner->message().startsWith(opening), qPrintable(banner->message()));
        QVERIFY(banner->message().contains(folder.filePath(aside.first())));
        test::saveRendering(view.grab().toImage(),
                            QStringLiteral("popover-settings-moved-aside-") + language);
        // The details popup is grabbed in the chosen language and hidden again before the dismiss
        // click.
        banner->showDetails();
        QVERIFY(banner->isShowingDetails());
        test::saveRendering(banner->detailsPopup()->grab().toImage(),
                            QStringLiteral("popover-settings-moved-aside-details-") + language);
        banner->detailsPopup()->hide();

        QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
        // QTRY because the dismissal reaches the state later; waitForFlows then lets remaining
        // work end before the fixture is torn down.
        QTRY_COMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(f.waitForFlows());
    }

    // The settings' banners say what to do first, so it is within the lines the strip shows,
    // in each language: settings behind a link to nothing, changed or come while the app ran,
    // or taken by another copy.
    void settingsBannersShowWhatToDo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("word"); // in what to do, in that language
        for (const char* raw : {"link", "changed", "appeared", "other copy"}) {
            const QString kind = QString::fromLatin1(raw);
            QTest::addRow("en, %s", raw)
                << "en" << kind << (kind == "other copy" ? "Quit this copy" : "Quit and start");
            QTest::addRow("de, %s", raw) << "de" << kind << "Beende";
            QTest::addRow("ja, %s", raw) << "ja" << kind << "終了";
        }
    }
    void settingsBannersShowWhatToDo()
    {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(QString, word);
        m_env->chooseLanguage(language);
        // Each kind gets its own folder from the first four letters of its name.
        const QString folder = m_env->home.filePath(QStringLiteral(".config/Kestrovane-") + kind.left(4));
        const QString path = folder + QStringLiteral("/defaults.json");
        QVERIFY(QDir().mkpath(folder));
        // A symbolic link to a file that does not exist.
        if (kind == "link")
            QVERIFY(QFile::link(m_env->home.filePath(QStringLiteral("Sync/Kestrovane/defaults.json")), path));
        UserDefaults defaults(path);
        // changed saves once before another writer replaces the file; appeared only finds a file
        // written by someone else.
        if (kind == "changed")
            defaults.setValue(QStringLiteral("a"), 1);
        if (kind == "changed" || kind == "appeared")
            m_env->home.writeFile(QDir(m_env->home.path()).relativeFilePath(path), "{\"theirs\": true}");
        // other copy stops saves as if another instance held the file; the other kinds try a save
        // that meets their problem.
        if (kind == "other copy")
            defaults.stopSaves(UserDefaults::Stop::otherInstance, path);
        else
            defaults.setValue(QStringLiteral("b"), 2);
        // storageProblem yields a callable text when the defaults are in trouble; the check keeps
        // the call below from running on an empty result.
        const auto text = state::storageProblem(defaults);
        QVERIFY(text);
        PopoverSnapshot s;
        s.errorMessage = text();
        auto view = shownView(s, QSize(760, 640));
        QVERIFY(view->banner());
        const QString message = view->banner()->message();

        // What to do is the message's first sentence or clause.
        const qsizetype end = [&message] {
            for (const QString& mark :
                 {QStringLiteral("。"), QStringLiteral(": "), QStringLiteral("："), QStringLiteral(" : ")}) {
                if (const qsizetype at = message.indexOf(mark); at > 0)
                    return at;
            }
            return qsizetype(-1);
        }();
        QVERIFY2(end > 0, qPrintable(message));
        const QString whatToDo = message.left(end);
        QVERIFY2(whatToDo.contains(word), qPrintable(whatToDo));
        // For the link kind the message names the absolute path built from the link, not the text
        // assembled here.
        QVERIFY2(message.contains(kind == "link" ? QFileInfo(path).absoluteFilePath() : path),
                 qPrintable(message));
        const auto squeezed = [](QString text) {
            return text.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        const QString shown = view->banner()->messageLabel()->visibleLines().join(QString());
        // contains rather than startsWith: what to do must appear whole somewhere in the visible
        // lines.
        QVERIFY2(squeezed(shown).contains(squeezed(whatToDo)),
                 qPrintable(shown + QStringLiteral(" / ") + whatToDo));
        test::saveRendering(view->grab().toImage(),
                            QStringLiteral("popover-settings-banner-%1-%2").arg(kind.left(4), language));
    }

    // The app quits and waits for the desktop app, closing to start on Bob's folder: the
    // popover says so in the chosen language, and offers nothing that would start new work, also once the
    // switch it waited for has ended.
    void theQuitsWaitShownInEachLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("following");
        QTest::newRow("en") << "en"
                            << "Quitting…"
                            << "Waiting for:"
                            << "The Claude desktop app closing, to start again on the folder of ";
        QTest::newRow("de") << "de"
                            << "Wird beendet…"
                            << "Wartet auf:"
                            << "Schließen der Claude-Desktop-App, um sie im Ordner von ";
        QTest::newRow("ja") << "ja"
                            << "終了しています…"
                            << "待機中:"
                            << "のフォルダーで起動し直すための Claude デスクトップアプリの終了";
        QTest::newRow("fr")
            << "fr"
            << "Fermeture…"
            << "En attente de :"
            << "La fermeture de l’application de bureau Claude, pour la redémarrer sur le dossier de ";
    }
    void theQuitsWaitShownInEachLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, waiting);
        QFETCH(QString, following);
        AppStateFixture f;
        f.defaults->setValue(pref::appLanguage.key, language);
        const Account alice = AppStateFixture::claudeAccount("alice@example.com", true);
        Account bob = AppStateFixture::claudeAccount("bob@example.com");
        bob.claudeDesktopDataDir = QStringLiteral("Claude-bob");
        f.seedAccounts({alice, bob});
        f.setLiveClaudeLogin(alice.email, "tok-A");
        QVERIFY(f.storeBackup(bob, "tok-B"));
        // A desktop app reported as running makes the switch quit it before starting it again on
        // the other account's folder.
        f.claudeDesktop->installed = QStringLiteral("/opt/Claude/claude");
        f.claudeDesktop->running = {ClaudeDesktopInstance{4242, "/opt/Claude/claude", "Claude"}};
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(state.refreshData()));
        // holdQuits stops the desktop quit half way; the switch waits there, and
        // QTRY_VERIFY_WITH_TIMEOUT allows up to 20 s to reach that point.
        f.claudeDesktop->holdQuits();
        QCoro::Task<bool> switching = state.switchClaude(bob, false);
        QTRY_VERIFY_WITH_TIMEOUT(f.claudeDesktop->quitHeld, 20000);
        // Quitting while the switch waits raises the quit notice.
        state.beginQuit();

        // Actions and environment over this fixture, so the view's buttons act on this AppState.
        PopoverActions actions(&state, nullptr);
        PopoverEnvironment environment{actions, f.clock, *f.defaults, m_env->menuBarConfig, QTimeZone::utc()};
        MainMenuView view(environment);
        view.setSnapshot(PopoverSnapshot::from(state));
        view.resize(760, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QuitNotice* notice = view.quitNotice();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->titleLabel()->text(), title);
        const QStringList lines = notice->lines();
        // Two lines: the waiting header and one bullet for the pending desktop closing.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), waiting);
        QVERIFY2(lines.last().startsWith(QStringLiteral("· ")) && lines.last().contains(following),
                 qPrintable(lines.last()));
        QVERIFY(!lines.last().contains("bob@example.com")); // masked, as every shown address
        // While quitting, quit and refresh are both disabled.
        QVERIFY(!view.quitButton()->isEnabled());
        QVERIFY(!view.profileBar()->refreshButton()->isEnabled());
        test::saveRendering(view.grab().toImage(), QStringLiteral("popover-quitting-") + language);

        // Once released the switch finishes and the state's own busy flag clears, yet the snapshot
        // still reports busy, so the notice has no lines and every profile pill and the quit
        // button stay disabled.
        f.claudeDesktop->releaseQuits();
        QVERIFY(f.run(std::move(switching)));
        QVERIFY(!state.isCredentialActionBusy());
        const PopoverSnapshot after = PopoverSnapshot::from(state);
        QVERIFY(after.isCredentialActionBusy);
        view.setSnapshot(after);
        QVERIFY(notice->lines().isEmpty());
        for (ProfilePill* pill : view.profileBar()->pills())
            QVERIFY(!pill->isEnabled());
        QVERIFY(!view.quitButton()->isEnabled());
        // Lets remaining flows end before the fixture is destroyed.
        QVERIFY(f.waitForFlows());
    }

    // While a session's save waits before its answer the popover says so, with what it waits
    // for, and offers no switch; once it answered the notice goes and the rows offer it again.
    void theSavesWaitShownInEachLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("waiting");
        QTest::newRow("en") << "en"
                            << "The desktop session is being saved; switching and logging in are unavailable "
                               "until it is done."
                            << "Waiting for:";
        QTest::newRow("de") << "de"
                            << "Die Desktop-Sitzung wird gesichert; bis dahin sind Kontowechsel und "
                               "Anmeldungen nicht möglich."
                            << "Wartet auf:";
        QTest::newRow("ja")
            << "ja"
            << "デスクトップセッションを保存しています。完了するまで切り替えとログインはできません。"
            << "待機中:";
    }
    void theSavesWaitShownInEachLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, waiting);
        AppStateFixture f;
        f.defaults->setValue(pref::appLanguage.key, language);
        const Account alice = AppStateFixture::claudeAccount("alice@example.com", true);
        Account bob = AppStateFixture::claudeAccount("bob@example.com");
        bob.claudeDesktopDataDir = QStringLiteral("Claude-bob");
        f.seedAccounts({alice, bob});
        f.setLiveClaudeLogin(alice.email, "tok-A");
        QVERIFY(f.storeBackup(bob, "tok-B"));
        f.claudeDesktop->installed = QStringLiteral("/opt/Claude/claude");
        f.claudeDesktop->running = {ClaudeDesktopInstance{4242, "/opt/Claude/claude", "Claude"}};
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(state.refreshData()));
        f.claudeDesktop->holdQuits();
        QCoro::Task<bool> switching = state.switchClaude(bob, false);
        QTRY_VERIFY_WITH_TIMEOUT(f.claudeDesktop->quitHeld, 20000);
        // holdNewWork instead of beginQuit: the snapshot shows a session save that keeps the app
        // busy but not quitting.
        state.holdNewWork();

        PopoverActions actions(&state, nullptr);
        PopoverEnvironment environment{actions, f.clock, *f.defaults, m_env->menuBarConfig, QTimeZone::utc()};
        MainMenuView view(environment);
        const PopoverSnapshot saving = PopoverSnapshot::from(state);
        QVERIFY(saving.isSessionSaving && saving.isCredentialActionBusy && !saving.isQuitting);
        view.setSnapshot(saving);
        view.resize(760, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QuitNotice* notice = view.quitNotice();
        QVERIFY(notice && notice->isVisible());
        // The title itself says switching and logging in are unavailable, with the waiting list
        // below it.
        QCOMPARE(notice->titleLabel()->text(), title);
        const QStringList lines = notice->lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), waiting);
        QVERIFY(!lines.last().contains("bob@example.com"));
        QVERIFY(view.quitButton()->isEnabled()); // the user may still quit
        test::saveRendering(view.grab().toImage(), QStringLiteral("popover-session-saving-") + language);

        f.claudeDesktop->releaseQuits();
        QVERIFY(f.run(std::move(switching)));
        // With the switch done and the save answered, neither flag is set, the notice widget is
        // gone and every pill is enabled again.
        state.sessionSaveAnswered();
        const PopoverSnapshot answered = PopoverSnapshot::from(state);
        QVERIFY(!answered.isSessionSaving && !answered.isCredentialActionBusy);
        view.setSnapshot(answered);
        QVERIFY(!view.quitNotice());
        for (ProfilePill* pill : view.profileBar()->pills())
            QVERIFY(pill->isEnabled());
        // The hold is lifted before waitForFlows so any held work can run out.
        state.liftNewWorkHold();
        QVERIFY(f.waitForFlows());
    }

    void grabs()
    {
        PopoverSnapshot s;
        s.profiles = {
            makeProfile(QStringLiteral("Work"), QStringLiteral("briefcase.fill"), QStringLiteral("#007AFF")),
            makeProfile(QStringLiteral("Personal"), QStringLiteral("house.fill"))};
        s.activeProfileId = s.profiles.first().id;
        s.lastUsageRefresh = m_env->clock.now().addSecs(-90);
        auto wide = shownView(s, QSize(760, 640));
        QVERIFY(wide->isTwoColumns());
        const QImage image = wide->grab().toImage();
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(760, 640));
        test::saveRendering(wide->grab().toImage(), QStringLiteral("popover-760x640"));

        // 600 is below the 680 threshold, so the narrow view has one column.
        auto narrow = shownView(s, QSize(600, 640));
        QVERIFY(!narrow->isTwoColumns());
        test::saveRendering(narrow->grab().toImage(), QStringLiteral("popover-600x640"));

        // Dark palette: the window colour behind, light text.
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        s.errorMessage = QStringLiteral("Codex is logged in with an account Vondrel does not manage.");
        wide->setPalette(dark);
        wide->setSnapshot(s);
        const QImage darkImage = wide->grab().toImage();
        // A point inside the view, scaled to device pixels, must show the window colour, so the
        // content paints no background of its own there.
        QCOMPARE(darkImage.pixelColor(QPoint(380, 300) * darkImage.devicePixelRatio()),
                 QColor(0x20, 0x20, 0x20));
        test::saveRendering(darkImage, QStringLiteral("popover-dark-760x640"));
    }
};

QTEST_MAIN(TestMainMenuView)
#include "TestMainMenuView.moc"
