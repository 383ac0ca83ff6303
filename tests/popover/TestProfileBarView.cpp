/*
 * Tests ProfileBarView, the strip of profile pills: an "All" pill followed by one pill per
 * profile, selection taken from the snapshot's active profile, Ctrl+digit shortcuts for the first
 * ten pills, busy states, the refresh spinner and the relative "Updated" label. init gives each
 * test a fresh PopoverTestEnvironment, whose actions, settings, clock and defaults the bar uses,
 * and cleanup discards it. Requests are observed through spies on the environment's actions. The
 * static helpers for content colour, tint, shortcut and label text are checked directly.
 */
#include "core/Preferences.h"
#include "popover/ProfileBarView.h"

#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "core/Colors.h"
#include "popover/ProfilePill.h"
#include "ui/Spinner.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

namespace {

using Request = PopoverActions::Request;
using Operation = PopoverActions::Operation;

// Takes the Request from the most recent emission; the spy must not be empty.
Request lastRequest(const QSignalSpy& spy)
{
    return spy.last().first().value<Request>();
}

// Twelve profiles named P1 to P12, two more than the shortcuts cover.
QList<Profile> twelveProfiles()
{
    QList<Profile> profiles;
    for (int i = 1; i <= 12; ++i)
        profiles << makeProfile(QStringLiteral("P%1").arg(i));
    return profiles;
}

} // namespace

class TestProfileBarView : public QObject {
    Q_OBJECT

    std::unique_ptr<PopoverTestEnvironment> m_env;

    // A shown, active bar, so that window shortcuts reach it.
    std::unique_ptr<ProfileBarView> shownBar(const PopoverSnapshot& snapshot)
    {
        auto bar = std::make_unique<ProfileBarView>(m_env->environment);
        bar->setSnapshot(snapshot);
        bar->resize(700, 40);
        bar->show();
        // Window shortcuts fire only in the active window, so the bar is activated and awaited; on
        // failure it only warns, and the later key checks then fail.
        QApplication::setActiveWindow(bar.get());
        if (!QTest::qWaitForWindowActive(bar.get()))
            qWarning("bar window did not become active");
        return bar;
    }

private Q_SLOTS:
    // A fresh environment per test keeps requests and preferences from one test out of the next.
    void init() { m_env = std::make_unique<PopoverTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void contentColour_data()
    {
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QColor>("expected");
        // Light tints get black content and dark ones white; the brand colour counts as light.
        QTest::newRow("pure yellow") << QColor(255, 255, 0) << QColor(Qt::black);
        QTest::newRow("pure blue") << QColor(0, 0, 255) << QColor(Qt::white);
        QTest::newRow("brand") << Colors::brand() << QColor(Qt::black);
        QTest::newRow("black") << QColor(0, 0, 0) << QColor(Qt::white);
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(Qt::black);
        // An invalid colour gets white, the same as black.
        QTest::newRow("not a colour") << QColor() << QColor(Qt::white);
    }
    void contentColour()
    {
        QFETCH(QColor, tint);
        QFETCH(QColor, expected);
        QCOMPARE(ProfileBarView::contentColor(tint), expected);
    }

    void profileTint_data()
    {
        QTest::addColumn<QVariant>("colorHex"); // invalid: absent
        QTest::addColumn<QColor>("expected");
        QTest::newRow("absent") << QVariant() << Colors::brand();
        // Only a six-digit hex code is accepted; a five-digit code or a colour name falls back to
        // the brand tint.
        QTest::newRow("five digits") << QVariant(QStringLiteral("#12345")) << Colors::brand();
        QTest::newRow("colour name") << QVariant(QStringLiteral("red")) << Colors::brand();
        QTest::newRow("six digits") << QVariant(QStringLiteral("#00FF00")) << QColor(0, 255, 0);
    }
    void profileTint()
    {
        QFETCH(QVariant, colorHex);
        QFETCH(QColor, expected);
        Profile p =
            makeProfile(QStringLiteral("Work"), QStringLiteral("briefcase"),
                        colorHex.isValid() ? std::optional<QString>(colorHex.toString()) : std::nullopt);
        QCOMPARE(ProfileBarView::tint(p), expected);
    }

    void shortcutsForTheFirstTenPills()
    {
        // Index 0 is the All pill with Ctrl+0 and index 9 gets Ctrl+9; from index 10 on, shortcut
        // gives an empty optional.
        QCOMPARE(*ProfileBarView::shortcut(0), QKeySequence(Qt::CTRL | Qt::Key_0));
        QCOMPARE(*ProfileBarView::shortcut(9), QKeySequence(Qt::CTRL | Qt::Key_9));
        QVERIFY(!ProfileBarView::shortcut(10));
        QVERIFY(!ProfileBarView::shortcut(11));
    }

    void noProfilesShowsAllSelected()
    {
        ProfileBarView bar(m_env->environment);
        // An empty snapshot has no profiles and no active id, so only All shows, and it is
        // selected.
        bar.setSnapshot(PopoverSnapshot{});
        QCOMPARE(bar.pills().size(), 1);
        QCOMPARE(bar.pills().first()->text(), QStringLiteral("All"));
        QCOMPARE(bar.pills().first()->symbol(), QStringLiteral("square.grid.2x2"));
        QVERIFY(bar.pills().first()->isSelected());
        // The selected pill's content is black, as for the brand tint in the rows above.
        QCOMPARE(bar.pills().first()->contentColor(), QColor(Qt::black));
        QVERIFY(bar.newProfileButton());
        // With no refresh time, the label is hidden even within the bar itself.
        QVERIFY(!bar.updatedLabel()->isVisibleTo(&bar));
    }

    void pillsFollowProfilesInPlace()
    {
        ProfileBarView bar(m_env->environment);
        PopoverSnapshot s;
        s.profiles = {
            makeProfile(QStringLiteral("Work"), QStringLiteral("briefcase"), QStringLiteral("#FFFF00")),
            makeProfile(QStringLiteral("<b>Home</b>"), QStringLiteral("../x"))};
        s.activeProfileId = s.profiles.at(0).id;
        bar.setSnapshot(s);
        const QList<ProfilePill*> pills = bar.pills();
        // Two profiles plus All make three pills; All is pill 0, so profile i sits at pill i+1.
        QCOMPARE(pills.size(), 3);
        QVERIFY(!pills.at(0)->isSelected());
        QVERIFY(pills.at(1)->isSelected());
        // The yellow tint is light, so the selected pill's content is black.
        QCOMPARE(pills.at(1)->contentColor(), QColor(Qt::black));
        QCOMPARE(pills.at(2)->text(), QStringLiteral("<b>Home</b>"));

        // Renaming and a new selection reuse the same pill widgets.
        s.profiles[1].name = QStringLiteral("House");
        s.activeProfileId = s.profiles.at(1).id;
        bar.setSnapshot(s);
        // Same pointers: the pills are updated in place, not rebuilt.
        QCOMPARE(bar.pills(), pills);
        QCOMPARE(pills.at(2)->text(), QStringLiteral("House"));
        QVERIFY(pills.at(2)->isSelected());
        // The renamed profile has no colour, so its tint is the brand colour.
        QCOMPARE(pills.at(2)->tint(), Colors::brand());
        QCOMPARE(pills.at(2)->contentColor(), QColor(Qt::black));
        QVERIFY(!pills.at(1)->isSelected());
        // An unselected pill uses the palette's primary text colour, not the one derived from its
        // tint.
        QCOMPARE(pills.at(1)->contentColor(), Colors::textPrimary().resolve(pills.at(1)->palette()));

        s.profiles.removeLast();
        s.activeProfileId.reset();
        bar.setSnapshot(s);
        // Dropping a profile removes one pill; clearing the active id selects All again.
        QCOMPARE(bar.pills().size(), 2);
    }

    void clickActivatesOtherPillsOnly()
    {
        ProfileBarView bar(m_env->environment);
        PopoverSnapshot s;
        s.profiles = {makeProfile(QStringLiteral("Work"))};
        bar.setSnapshot(s);
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        bar.pills().at(0)->click(); // "All" is already selected
        QCOMPARE(requested.count(), 0);

        // Clicking an unselected profile pill asks to activate that profile.
        bar.pills().at(1)->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(lastRequest(requested).operation, Operation::activateProfile);
        QCOMPARE(lastRequest(requested).profile->id, s.profiles.at(0).id);

        s.activeProfileId = s.profiles.at(0).id;
        bar.setSnapshot(s);
        // The profile pill is now selected, so clicking it sends nothing.
        bar.pills().at(1)->click();
        QCOMPARE(requested.count(), 1);
        bar.pills().at(0)->click();
        QCOMPARE(requested.count(), 2);
        // Going back to All is an activation request with no profile.
        QVERIFY(!lastRequest(requested).profile.has_value());
    }

    void twelveProfilesHaveTenShortcuts()
    {
        PopoverSnapshot s;
        s.profiles = twelveProfiles();
        // The last profile is selected, so every shortcut used below lands on an unselected pill.
        s.activeProfileId = s.profiles.at(11).id;
        auto bar = shownBar(s);
        QCOMPARE(bar->pills().size(), 13);
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        // Ctrl+9 reaches pill 9, which holds P9 because All takes pill 0.
        QTest::keyClick(bar.get(), Qt::Key_9, Qt::ControlModifier);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(lastRequest(requested).profile->name, QStringLiteral("P9"));

        QTest::keyClick(bar.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(requested.count(), 2);
        QVERIFY(!lastRequest(requested).profile.has_value());

        QTest::keyClick(bar.get(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(lastRequest(requested).profile->name, QStringLiteral("P1"));
        // Profiles ten to twelve answer to no key: the shortcuts stop at Ctrl+9.
        for (int i = 0; i < 10; ++i)
            QVERIFY(bar->isShortcutEnabled(i));
        // Pill 10 would hold P10, past the last shortcut.
        QVERIFY(!bar->isShortcutEnabled(10));

        // The selected pill's shortcut starts nothing.
        s.activeProfileId.reset();
        // All is now selected, so Ctrl+0 targets the selected pill.
        bar->setSnapshot(s);
        const int before = requested.count();
        QTest::keyClick(bar.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(requested.count(), before);
        test::saveRendering(bar->grab().toImage(), QStringLiteral("profile-bar-twelve"));
    }

    void busyDisablesPillsAndShortcutsButNotNewProfile()
    {
        PopoverSnapshot s;
        s.profiles = {makeProfile(QStringLiteral("Work"))};
        // Switching together with a busy credential action disables every pill.
        s.isSwitching = true;
        s.isCredentialActionBusy = true;
        auto bar = shownBar(s);
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        for (ProfilePill* pill : bar->pills())
            QVERIFY(!pill->isEnabled());
        // Neither the shortcut nor a real mouse click on a disabled pill sends a request.
        QTest::keyClick(bar.get(), Qt::Key_1, Qt::ControlModifier);
        QTest::mouseClick(bar->pills().at(1), Qt::LeftButton);
        QCOMPARE(requested.count(), 0);

        // The new-profile button only opens settings, so it stays usable while busy.
        QVERIFY(bar->newProfileButton()->isEnabled());
        QSignalSpy opened(&m_env->settings, &OpenSettingsRequest::openRequested);
        bar->newProfileButton()->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(lastRequest(requested).operation, Operation::openSettings);
        // The profiles section is already written to preferences; the open request itself arrives
        // later, through the event loop.
        QCOMPARE(m_env->defaults.string(pref::settingsSection.key), QStringLiteral("profiles"));
        QVERIFY(opened.wait());
    }

    void refreshingShowsSpinnerAndBlocksRefresh_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("switchingProfile");
        // A refresh and a profile activation each count as refreshing.
        QTest::newRow("loading") << true << false;
        QTest::newRow("activating a profile") << false << true;
    }
    void refreshingShowsSpinnerAndBlocksRefresh()
    {
        QFETCH(bool, loading);
        QFETCH(bool, switchingProfile);
        PopoverSnapshot s;
        s.isLoading = loading;
        s.isSwitchingProfile = switchingProfile;
        // Activating a profile is also a credential action, so both flags are set together.
        s.isCredentialActionBusy = switchingProfile;
        s.lastUsageRefresh = m_env->clock.now();
        auto bar = shownBar(s);
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        QVERIFY(bar->spinner()->isVisible());
        QVERIFY(!bar->refreshButton()->isEnabled());
        // Ctrl+R is blocked while refreshing, just as the refresh button is.
        QTest::keyClick(bar.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(requested.count(), 0);
        // While refreshing, the label shows "Refreshing…" instead of the time, even though a
        // refresh time is set.
        QCOMPARE(bar->updatedLabel()->text(), QStringLiteral("Refreshing…"));
        QVERIFY(bar->updatedLabel()->isVisible());

        s.isLoading = false;
        s.isSwitchingProfile = false;
        s.isCredentialActionBusy = false;
        bar->setSnapshot(s);
        QVERIFY(!bar->spinner()->isVisible());
        QTest::keyClick(bar.get(), Qt::Key_R, Qt::ControlModifier);
        // Once both flags are clear, Ctrl+R sends exactly one refresh request.
        QCOMPARE(requested.count(), 1);
        QCOMPARE(lastRequest(requested).operation, Operation::refresh);
    }

    void futureRefreshTimeReadsAsNow()
    {
        const QDateTime now = m_env->clock.now();
        // A refresh time five seconds in the future is shown as if it were now.
        QCOMPARE(ProfileBarView::updatedText(now.addSecs(5), now, QTimeZone::utc()),
                 ProfileBarView::updatedText(now, now, QTimeZone::utc()));
        // A refresh 120 seconds ago is shown as two minutes.
        QCOMPARE(ProfileBarView::updatedText(now.addSecs(-120), now, QTimeZone::utc()),
                 QStringLiteral("Updated 2 min. ago"));
    }

    void labelIsRedrawnEvery30Seconds()
    {
        PopoverSnapshot s;
        s.lastUsageRefresh = m_env->clock.now().addSecs(-60);
        ProfileBarView bar(m_env->environment);
        bar.setSnapshot(s);
        QCOMPARE(bar.updatedLabel()->text(), QStringLiteral("Updated 1 min. ago"));
        QVERIFY(bar.labelTimer()->isActive());
        // While there is a refresh time to show, the timer runs every 30 seconds.
        QCOMPARE(bar.labelTimer()->intervalAsDuration(), std::chrono::milliseconds(30'000));

        // Nothing changes in the state; only the clock moves on.
        m_env->clock.advance(std::chrono::seconds(60));
        // Shortening the interval lets the redraw happen without a 30-second wait; the text is
        // worked out from the advanced clock, 60 plus 60 seconds, which is two minutes.
        bar.labelTimer()->setInterval(1);
        QTRY_COMPARE(bar.updatedLabel()->text(), QStringLiteral("Updated 2 min. ago"));
    }

    void labelInTheChosenLanguage()
    {
        // Under German the prefix is translated, and the minute count still appears.
        m_env->chooseLanguage(QStringLiteral("de"));
        const QDateTime now = m_env->clock.now();
        const QString text = ProfileBarView::updatedText(now.addSecs(-120), now, QTimeZone::utc());
        QVERIFY2(text.startsWith(QStringLiteral("Aktualisiert")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("2")), qPrintable(text));
    }
};

QTEST_MAIN(TestProfileBarView)
#include "TestProfileBarView.moc"
