/*
 * Unit tests for AutoSwitchEngine's two static functions: bindingUtilization, which picks the
 * utilization that limits an account from one usage reading, and rankedTargets, which orders the
 * accounts worth switching to. The helpers build windows, readings and accounts with fresh ids,
 * and names() maps results back to short letters so expected lists stay readable. Every case runs
 * against the fixed instant now, so each reset time is compared deterministically, either before,
 * at or after it.
 */
#include "state/AutoSwitchEngine.h"

#include <QTest>

namespace vondrel {

namespace {
// Noon UTC: future lies three hours after it, passed one minute before it, and the fractional form
// is the same instant as future with sub-second digits.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
const QString future = QStringLiteral("2026-03-10T15:00:00Z");
const QString futureWithFraction = QStringLiteral("2026-03-10T15:00:00.123456Z");
const QString passed = QStringLiteral("2026-03-10T11:59:00Z");

// The reset defaults to future, so a window counts unless a test passes a passed, missing or
// unreadable reset.
UsageWindow window(double utilization, std::optional<QString> resetsAt = future)
{
    return UsageWindow{utilization, std::move(resetsAt)};
}

// Fills the session (five-hour) and weekly (seven-day) windows; either may be left empty.
UsageAPIResponse reading(std::optional<UsageWindow> fiveHour,
                         std::optional<UsageWindow> sevenDay = std::nullopt)
{
    UsageAPIResponse usage;
    usage.fiveHour = std::move(fiveHour);
    usage.sevenDay = std::move(sevenDay);
    return usage;
}

// Each call makes a new uuid, so two calls with the same name give distinct accounts. The name
// becomes the local part of the email, which names() recovers.
Account account(const QString& name)
{
    Account result;
    result.id = QUuid::createUuid();
    result.email = name + QStringLiteral("@example.com");
    result.displayName = result.email;
    return result;
}

QStringList names(const QList<Account>& accounts)
{
    QStringList result;
    for (const Account& a : accounts)
        result.append(a.email.section(QLatin1Char('@'), 0, 0));
    return result;
}

// A switchability predicate that accepts every account, for tests that are not about that filter.
const auto everyone = [](const Account&) {
    return true;
};
} // namespace

class TestAutoSwitchEngine : public QObject {
    Q_OBJECT

private slots:
    // The rows show the rules: the highest counted window binds; a window whose reset has passed
    // is dropped; a reset equal to now still counts; a missing or unparsable reset counts only
    // when requireKnown is false; a window without utilization yields no value.
    void bindingUtilization_data()
    {
        QTest::addColumn<std::optional<UsageAPIResponse>>("usage");
        QTest::addColumn<bool>("requireKnown");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("no reading") << std::optional<UsageAPIResponse>() << false << std::optional<double>();
        QTest::newRow("highest window binds")
            << std::optional(reading(window(40), window(70))) << false << std::optional(70.0);
        QTest::newRow("fractional reset time")
            << std::optional(reading(window(55, futureWithFraction))) << true << std::optional(55.0);
        QTest::newRow("passed reset left out")
            << std::optional(reading(window(100, passed), window(30))) << false << std::optional(30.0);
        QTest::newRow("reset exactly now still counts")
            << std::optional(reading(window(60, QStringLiteral("2026-03-10T12:00:00Z")))) << true
            << std::optional(60.0);
        QTest::newRow("unknown reset counted when allowed")
            << std::optional(reading(window(95, std::nullopt))) << false << std::optional(95.0);
        QTest::newRow("unknown reset skipped when required")
            << std::optional(reading(window(95, std::nullopt), window(20))) << true << std::optional(20.0);
        QTest::newRow("unparsable reset is unknown")
            << std::optional(reading(window(95, QStringLiteral("soon")))) << true << std::optional<double>();
        QTest::newRow("window without utilization")
            << std::optional(reading(UsageWindow{std::nullopt, future})) << false << std::optional<double>();
    }

    // Each row's reading goes through bindingUtilization at now, and the result must equal
    // expected, including an empty optional.
    void bindingUtilization()
    {
        QFETCH(std::optional<UsageAPIResponse>, usage);
        QFETCH(bool, requireKnown);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(AutoSwitchEngine::bindingUtilization(usage, now, requireKnown), expected);
    }

    // The active account's usage and the candidates' decide who ranks, in which order.
    void rankedTargets_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("active");
        QTest::addColumn<QList<double>>("candidates"); // a, b, c in this order; <0: no reading
        QTest::addColumn<QStringList>("expected");
        // With the margin of 10 passed below, a candidate ranks only at or under threshold minus
        // 10 (90 gives 80, 75 gives 65), and only once the active account reaches the threshold.
        // Results run from lowest utilization up, and ties keep list order: 5, 10, 10 gives c, a,
        // b.
        QTest::newRow("below threshold") << 90.0 << 89.9 << QList<double>{10, 20, 30} << QStringList{};
        QTest::newRow("exactly at threshold")
            << 90.0 << 90.0 << QList<double>{10, 20, 30} << QStringList{"a", "b", "c"};
        QTest::newRow("candidate at 80 ranks, 80.1 does not")
            << 90.0 << 95.0 << QList<double>{80.1, 80, -1} << QStringList{"b"};
        QTest::newRow("ties keep candidate order")
            << 90.0 << 95.0 << QList<double>{10, 10, 5} << QStringList{"c", "a", "b"};
        QTest::newRow("threshold 75: limit 65")
            << 75.0 << 75.0 << QList<double>{65, 65.5, 70} << QStringList{"a"};
        QTest::newRow("no reading never ranks")
            << 90.0 << 99.0 << QList<double>{-1, -1, 3} << QStringList{"c"};
    }

    // The live account gets the active reading; a negative candidate value means that account gets
    // no usage entry at all.
    void rankedTargets()
    {
        QFETCH(double, threshold);
        QFETCH(double, active);
        QFETCH(QList<double>, candidates);
        QFETCH(QStringList, expected);
        const Account live = account("live");
        QList<Account> list{account("a"), account("b"), account("c")};
        QHash<QUuid, UsageAPIResponse> usage{{live.id, reading(window(active))}};
        // Index i matches a, b, c in list order, so the candidate values apply in that order.
        for (int i = 0; i < list.size(); ++i) {
            if (candidates.at(i) >= 0)
                usage.insert(list.at(i).id, reading(window(candidates.at(i))));
        }
        QCOMPARE(
            names(AutoSwitchEngine::rankedTargets(live, list, usage, everyone, true, threshold, 10, now)),
            expected);
    }

    // The live account's session window is at 95 with no known reset, while its weekly window is
    // at 20. With the fifth argument false, only known windows count, so 20 binds and nothing
    // ranks; with true, 95 binds and a, at 5, ranks.
    void staleActiveReadingCountsOnlyKnownWindows()
    {
        const Account live = account("live");
        const Account a = account("a");
        const QHash<QUuid, UsageAPIResponse> usage{{live.id, reading(window(95, std::nullopt), window(20))},
                                                   {a.id, reading(window(5))}};
        QVERIFY(AutoSwitchEngine::rankedTargets(live, {a}, usage, everyone, false, 90, 10, now).isEmpty());
        QCOMPARE(names(AutoSwitchEngine::rankedTargets(live, {a}, usage, everyone, true, 90, 10, now)),
                 QStringList{"a"});
    }

    // Only the weekly account can rank here: its passed 100 is dropped and its 30 binds, while the
    // session-only account keeps no counted window and so has no utilization.
    void passedResetsAreLeftOut()
    {
        const Account live = account("live");
        const Account weeklyOnly = account("weekly");
        const Account sessionOnly = account("session");
        const QHash<QUuid, UsageAPIResponse> usage{{live.id, reading(window(100, passed), window(50))},
                                                   {weeklyOnly.id, reading(window(100, passed), window(30))},
                                                   {sessionOnly.id, reading(window(100, passed))}};
        // The live account's session window reset a minute ago: 50 % binds, below the threshold.
        QVERIFY(AutoSwitchEngine::rankedTargets(live, {weeklyOnly, sessionOnly}, usage, everyone, true, 90,
                                                10, now)
                    .isEmpty());
        // The live account's reading is swapped for a current 95, above the threshold, so the
        // candidates are now weighed: weekly at 30 ranks and session does not.
        QHash<QUuid, UsageAPIResponse> hot = usage;
        hot.insert(live.id, reading(window(95)));
        QCOMPARE(names(AutoSwitchEngine::rankedTargets(live, {weeklyOnly, sessionOnly}, hot, everyone, true,
                                                       90, 10, now)),
                 QStringList{"weekly"});
    }

    // The live account appears in the candidate list yet never ranks itself; a is turned away by
    // the predicate despite the lowest usage, so only b is left.
    void activeAndUnswitchableAreSkipped()
    {
        const Account live = account("live");
        const Account a = account("a");
        const Account b = account("b");
        const QHash<QUuid, UsageAPIResponse> usage{
            {live.id, reading(window(95))}, {a.id, reading(window(1))}, {b.id, reading(window(2))}};
        const auto notA = [&](const Account& x) {
            return x.id != a.id;
        };
        QCOMPARE(names(AutoSwitchEngine::rankedTargets(live, {live, a, b}, usage, notA, true, 90, 10, now)),
                 QStringList{"b"});
    }
};

} // namespace vondrel

// A main function that runs the test class without a GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(vondrel::TestAutoSwitchEngine)
#include "TestAutoSwitchEngine.moc"
