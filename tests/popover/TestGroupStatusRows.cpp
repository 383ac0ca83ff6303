/*
 * Tests the status rows of a provider group. GroupStatusRows::statusLine maps an error state and
 * provider to a symbol, tone, text and relogin flag, and reports waiting when there is no state.
 * staleHintText and StaleHintView decide when an "Updated … ago" hint shows, and the view is
 * driven by the environment's settable clock. StatusLineView renders that look, cuts long
 * messages, and its relogin button emits a PopoverActions request. Each slot builds its own
 * PopoverTestEnvironment, which supplies the clock and the actions object.
 */
#include "popover/GroupStatusRows.h"

#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "popover/StaleHintView.h"
#include "popover/StatusLineView.h"
#include "ui/HoverTip.h"
#include "ui/PopoverButton.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QSignalSpy>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using Error = PopoverSnapshot::UsageErrorState;

// Registering both enums lets them be QTest data columns.
Q_DECLARE_METATYPE(vondrel::AIProviderType)
Q_DECLARE_METATYPE(vondrel::CardTone)

class TestGroupStatusRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rate limiting decides the symbol ("timer") even when expired, while expiry decides the
    // yellow tone and text. Only claudeCode offers relogin. Codex has its own expiry text and
    // antigravity uses Claude's. Any other error shows its message with a red cross.
    void statusLine_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("rateLimited");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<CardTone>("tone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("relogin");
        const QString claudeExpiry = QStringLiteral("Session expired — re-login");
        const QString codexExpiry = QStringLiteral("Waiting for the Codex CLI to refresh its session");
        QTest::newRow("expired and rate limited") << AIProviderType::claudeCode << true << true << "timer"
                                                  << CardTone::yellow << claudeExpiry << true;
        QTest::newRow("expired claude")
            << AIProviderType::claudeCode << true << false << "exclamationmark.triangle" << CardTone::yellow
            << claudeExpiry << true;
        QTest::newRow("rate limited") << AIProviderType::claudeCode << false << true << "timer"
                                      << CardTone::red << "the message" << false;
        QTest::newRow("other") << AIProviderType::claudeCode << false << false << "xmark.circle"
                               << CardTone::red << "the message" << false;
        QTest::newRow("expired codex") << AIProviderType::codex << true << false << "exclamationmark.triangle"
                                       << CardTone::yellow << codexExpiry << false;
        QTest::newRow("expired antigravity")
            << AIProviderType::antigravity << true << false << "exclamationmark.triangle" << CardTone::yellow
            << claudeExpiry << false;
    }
    void statusLine()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, expired);
        QFETCH(bool, rateLimited);
        QFETCH(QString, symbol);
        QFETCH(CardTone, tone);
        QFETCH(QString, text);
        QFETCH(bool, relogin);
        PopoverTestEnvironment env;
        // Error is built as expired, rateLimited, message, and the provider's expiredText is
        // passed as the text to use on expiry.
        const auto look =
            GroupStatusRows::statusLine(Error{expired, rateLimited, QStringLiteral("the message")}, provider,
                                        GroupStatusRows::expiredText(provider));
        QVERIFY(!look.waiting);
        QCOMPARE(look.symbol, symbol);
        QCOMPARE(look.tone, tone);
        QCOMPARE(look.text, text);
        QCOMPARE(look.showsRelogin, relogin);
    }

    // With no error state at all the line is a waiting hourglass, never an error, and offers no
    // relogin.
    void waitingLine()
    {
        PopoverTestEnvironment env;
        const auto look =
            GroupStatusRows::statusLine(std::nullopt, AIProviderType::claudeCode, QStringLiteral("x"));
        QVERIFY(look.waiting);
        QCOMPARE(look.symbol, QStringLiteral("hourglass"));
        QCOMPARE(look.text, QStringLiteral("Waiting for usage data..."));
        QVERIFY(!look.showsRelogin);
    }

    // The hint appears at 90 s of age, not at 89; a sample 30 s in the future shows none, and a
    // missing sample never shows one.
    void staleHint_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("shown");
        QTest::newRow("89 s") << 89 << false;
        QTest::newRow("90 s") << 90 << true;
        QTest::newRow("2 h") << 7200 << true;
        QTest::newRow("future") << -30 << false;
    }
    void staleHint()
    {
        QFETCH(int, age);
        QFETCH(bool, shown);
        PopoverTestEnvironment env;
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0), QTimeZone::utc());
        const auto text = GroupStatusRows::staleHintText(now.addSecs(-age), now);
        QCOMPARE(text.has_value(), shown);
        if (shown)
            QVERIFY(text->startsWith(QStringLiteral("Updated ")) && text->endsWith(QStringLiteral(" ago")));
        QVERIFY(!GroupStatusRows::staleHintText(std::nullopt, now));
    }

    // The view reads env.clock, and moving the clock alone changes nothing until refresh()
    // re-evaluates; 90 s then reads "1 min, 30 sec".
    void staleHintViewFollowsTheClock()
    {
        PopoverTestEnvironment env;
        const QDateTime sampled(QDate(2026, 3, 20), QTime(12, 0), QTimeZone::utc());
        env.clock.setNow(sampled.addSecs(89));
        StaleHintView hint(env.clock);
        hint.setSampledAt(sampled);
        QVERIFY(!hint.isStale());
        env.clock.setNow(sampled.addSecs(90));
        hint.refresh();
        QVERIFY(hint.isStale());
        QCOMPARE(hint.label()->text(), QStringLiteral("Updated 1 min, 30 sec ago"));
        hint.setSampledAt(std::nullopt);
        QVERIFY(!hint.isStale());
    }

    // The hint ticks only while its parent is shown. Showing the parent again after the clock
    // moved to 100 s makes it visible with the new age at once. setSampledAt with a fresh reading
    // hides it but keeps it ticking, and clearing the sample stops it.
    void staleHintTicksOnlyWhileItsParentShows()
    {
        PopoverTestEnvironment env;
        const QDateTime sampled(QDate(2026, 3, 20), QTime(12, 0), QTimeZone::utc());
        env.clock.setNow(sampled.addSecs(10));
        QWidget parent;
        auto* hint = new StaleHintView(env.clock, &parent);
        hint->setSampledAt(sampled);
        QVERIFY(!hint->isTicking());

        // A fresh hint hides itself but keeps ticking so it can appear.
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QVERIFY(hint->isTicking());
        QVERIFY(!hint->isVisible());

        parent.hide();
        QVERIFY(!hint->isTicking());
        env.clock.setNow(sampled.addSecs(100));
        parent.show();
        QVERIFY(hint->isTicking());
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->label()->text(), QStringLiteral("Updated 1 min, 40 sec ago"));

        // A new fresh reading hides the hint again without stopping the clock.
        env.clock.setNow(sampled.addSecs(120));
        hint->setSampledAt(sampled.addSecs(110));
        QVERIFY(!hint->isVisible());
        QVERIFY(hint->isTicking());
        hint->setSampledAt(std::nullopt);
        QVERIFY(!hint->isTicking());
    }

    // An expired Claude account shows the relogin button, a warning triangle and its expiry text
    // as the tip. One click emits exactly one reauthenticateAccount request for that account.
    void reloginButton()
    {
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        StatusLineView line(env.actions);
        line.setContent(Error{true, false, QString()}, a, GroupStatusRows::expiredText(a.provider), false);
        line.resize(300, line.sizeHint().height());
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        QVERIFY(line.reloginButton()->isVisible());
        QCOMPARE(line.symbol()->symbol(), QStringLiteral("exclamationmark.triangle"));
        QVERIFY(line.tip());
        QCOMPARE(line.tip()->tip(), QStringLiteral("Session expired — re-login"));
        saveRendering(line.grab().toImage(), QStringLiteral("status-line-expired"));

        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(line.reloginButton(), Qt::LeftButton);
        QCOMPARE(requested.size(), 1);
        // The first emission's first argument carries the request.
        const auto r = requested[0][0].value<PopoverActions::Request>();
        QCOMPARE(r.operation, PopoverActions::Operation::reauthenticateAccount);
        QCOMPARE(r.account->id, a.id);

        // Passing true as the last argument leaves the button disabled.
        line.setContent(Error{true, false, QString()}, a, GroupStatusRows::expiredText(a.provider), true);
        QVERIFY(!line.reloginButton()->isEnabled());

        // A long message is cut at two lines; the tip holds it whole.
        const QString message =
            QStringLiteral("The usage service answered with an error that goes on and on ").repeated(4);
        // A long non-expired message has no relogin button and is cut at two lines; a missing
        // state drops the tip and shows the waiting text.
        line.setContent(Error{false, false, message}, a, QString(), false);
        QVERIFY(!line.reloginButton()->isVisible());
        QCOMPARE(line.label()->maxLines(), 2);
        QVERIFY(line.label()->isTruncated());
        QCOMPARE(line.tip()->tip(), message);

        line.setContent(std::nullopt, a, QString(), false);
        QVERIFY(!line.tip());
        QCOMPARE(line.label()->text(), QStringLiteral("Waiting for usage data..."));
    }
};

// QTEST_MAIN is needed because these slots show widgets and click buttons.
QTEST_MAIN(TestGroupStatusRows)
#include "TestGroupStatusRows.moc"
