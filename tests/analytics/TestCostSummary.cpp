/*
 * Tests how cost is priced per entry and summed per day. entryCost prices each token category,
 * with a second price above 200,000 tokens, a 1-hour share of cw, and a fast multiplier.
 * costSummary counts one copy of a message that appears in several logs, chosen by output and
 * start time, and groups costs by day and model family with a session count. The last test checks
 * that a running cache, updated by appends, removals and rewrites, gives the same summary as a new
 * cache reading the stored records.
 */
#include "LogFixtures.h"
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"

#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

void setMtime(const QString& path, const QDateTime& time)
{
    // QFile::setFileTime needs an open file. A failed QVERIFY here returns from this helper only,
    // but it still marks the test as failed.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
}

QJsonObject withSession(QJsonObject line, const QString& sessionId)
{
    // The session id sits at the top level of a log line. A line without one takes its file's path
    // as its session.
    line.insert(QStringLiteral("sessionId"), sessionId);
    return line;
}

} // namespace

class TestCostSummary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "UTC"); }

    void entryCost_data()
    {
        QTest::addColumn<qint64>("input");
        QTest::addColumn<qint64>("cw");
        QTest::addColumn<qint64>("cw1h");
        QTest::addColumn<qint64>("cr");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("prices");
        // Example row "250k input, tiered": 200,000 tokens at price 1 plus 50,000 at price 2 gives
        // 300,000.
        QTest::addColumn<double>("cost");
        // Base prices per token: input 1, cache write 10, 1-hour write 100, cache read 0.5; the
        // "tiered" table doubles each price beyond 200,000 tokens of a category.
        QTest::newRow("250k input, tiered") << 250000LL << 0LL << 0LL << 0LL << ""
                                            << "tiered" << 300000.0;
        // At exactly 200,000 tokens none lies above the tier, so the cost is 200,000 × 1.
        QTest::newRow("exactly 200k input") << 200000LL << 0LL << 0LL << 0LL << ""
                                            << "tiered" << 200000.0;
        // A tier price of 0 is not applied: all 250,000 tokens are priced at the base of 1.
        QTest::newRow("tier price 0") << 250000LL << 0LL << 0LL << 0LL << ""
                                      << "zero tier" << 250000.0;
        // Tiers apply per category. 150,000 input tokens at 1 plus 150,000 cr tokens at 0.5 gives
        // 225,000, even though the two together pass 200,000.
        QTest::newRow("each category on its own") << 150000LL << 0LL << 0LL << 150000LL << ""
                                                  << "tiered" << 225000.0;
        // cw1h is a part of cw: the other 400 tokens at 10, plus 600 at the 1-hour price of 100.
        QTest::newRow("1-hour part") << 0LL << 1000LL << 600LL << 0LL << ""
                                     << "base" << 400 * 10 + 600 * 100.0;
        // A cw1h larger than cw is capped at cw, so all 1,000 tokens are priced at 100.
        QTest::newRow("1-hour beyond cw") << 0LL << 1000LL << 1500LL << 0LL << ""
                                          << "base" << 1000 * 100.0;
        // Without a 1-hour price, the whole cw of 1,000 is priced at 10.
        QTest::newRow("no 1-hour price") << 0LL << 1000LL << 600LL << 0LL << ""
                                         << "no 1h" << 1000 * 10.0;
        // Above 200,000, the 1-hour tokens take the tiered cw price of 20, not a doubled 1-hour
        // price.
        QTest::newRow("1-hour tier") << 0LL << 300000LL << 300000LL << 0LL << ""
                                     << "tiered" << 200000 * 100 + 100000 * 20.0;
        // Speed "fast" multiplies the cost by fastMultiplier 6: 10 × 1 × 6 = 60.
        QTest::newRow("fast") << 10LL << 0LL << 0LL << 0LL << "fast"
                              << "base" << 60.0;
        // The speed match is case-sensitive, so "Fast" pays the base 10.
        QTest::newRow("Fast spelled otherwise") << 10LL << 0LL << 0LL << 0LL << "Fast"
                                                << "base" << 10.0;
        // "no 1h" also drops the multiplier, so "fast" falls back to the base 10.
        QTest::newRow("fast without multiplier") << 10LL << 0LL << 0LL << 0LL << "fast"
                                                 << "no 1h" << 10.0;
        // With no pricing at all, the cost is 0.
        QTest::newRow("no price") << 10LL << 0LL << 0LL << 0LL << ""
                                  << "none" << 0.0;
    }
    void entryCost()
    {
        QFETCH(qint64, input);
        QFETCH(qint64, cw);
        QFETCH(qint64, cw1h);
        QFETCH(qint64, cr);
        QFETCH(QString, speed);
        QFETCH(QString, prices);
        QFETCH(double, cost);
        CachedEntryV2 e;
        e.input = input;
        e.cw = cw;
        e.cw1h = cw1h;
        e.cr = cr;
        // An empty speed column leaves e.speed unset.
        if (!speed.isEmpty())
            e.speed = speed;
        // "none" leaves p empty. Every other name starts from the base prices and then changes
        // them below.
        std::optional<LiteLLMModelPricing> p;
        if (prices != QLatin1String("none")) {
            p = LiteLLMModelPricing{};
            p->inputPerToken = 1;
            p->cacheCreatePerToken = 10;
            p->cacheCreate1hPerToken = 100;
            p->cacheReadPerToken = 0.5;
            p->fastMultiplier = 6;
        }
        if (prices == QLatin1String("tiered")) {
            p->inputAbove200k = 2;
            p->cacheCreateAbove200k = 20;
            p->cacheReadAbove200k = 1;
        } else if (prices == QLatin1String("zero tier")) {
            p->inputAbove200k = 0;
        } else if (prices == QLatin1String("no 1h")) {
            // "no 1h" resets both the 1-hour price and the fast multiplier, which the "fast
            // without multiplier" row relies on.
            p->cacheCreate1hPerToken.reset();
            p->fastMultiplier.reset();
        }
        QCOMPARE(vondrel::entryCost(e, p), cost);
    }

    void summaryOverLogs()
    {
        TempHome home;
        LoopbackHttpServer server;
        const QString table = home.writeFile(
            "table.json",
            pricingEnvelope({{"claude-opus-4-1",
                              QJsonObject{{"input_cost_per_token", 1.0}, {"output_cost_per_token", 2.0}}},
                             {"claude-sonnet-4-5", QJsonObject{{"input_cost_per_token", 3.0}}},
                             {"claude-sonnet-4-6", QJsonObject{{"input_cost_per_token", 4.0}}}}));
        // d1 and d1Later fall on the same day. Because b's lines begin an hour after a's, a wins
        // ties between their copies.
        const QString d1 = QStringLiteral("2025-01-10T08:00:00.000Z");
        const QString d1Later = QStringLiteral("2025-01-10T09:00:00.000Z");
        const QString d2 = QStringLiteral("2025-01-11T08:00:00.000Z");
        const QString d3 = QStringLiteral("2025-01-12T08:00:00.000Z");
        const QString opus = QStringLiteral("claude-opus-4-1");
        // A line stamped now produces today's row, which sorts first in dailyCosts.
        const QString today = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);

        // a.jsonl has m1 and m2, a line with no id or request id, which is counted in both files,
        // and a "<synthetic>" line that is alone on its day. b.jsonl repeats these a day later,
        // with more output for m1 and an unpriced model. c.jsonl has no session id, and its
        // Usage{10, 0, 7, 0, 9} means input 10, cw 7 and cr 9.
        home.writeFile(
            ".claude/projects/p/a.jsonl",
            jsonLines({withSession(assistantLine(d1, opus, "m1", "r1", Usage{1, 10}), "sa"),
                       withSession(assistantLine(d1, opus, "m2", "r2", Usage{2, 5}), "sa"),
                       withSession(assistantLine(d1, opus, QString(), QString(), Usage{3, 1}), "sa"),
                       withSession(assistantLine(d3, "<synthetic>", "m9", "r9", Usage{0, 0}), "sa")}));
        // Begins later: loses ties, wins with more output.
        home.writeFile(
            ".claude/projects/p/b.jsonl",
            jsonLines(
                {withSession(assistantLine(d1Later, opus, "m1", "r1", Usage{1, 12}), "sb"),
                 withSession(assistantLine(d1Later, opus, "m2", "r2", Usage{2, 5}), "sb"),
                 withSession(assistantLine(d1Later, opus, QString(), QString(), Usage{3, 1}), "sb"),
                 withSession(assistantLine(d1Later, "mystery-model", "m3", "r3", Usage{100, 100}), "sb")}));
        // No session id: the file's path is its session.
        const QString c = home.writeFile(
            ".claude/projects/p/c.jsonl",
            jsonLines({assistantLine(d2, "claude-sonnet-4-5", "m4", "r4", Usage{10, 0, 7, 0, 9}),
                       assistantLine(d2, "claude-sonnet-4-6", "m5", "r5", Usage{10, 0}),
                       assistantLine(today, "claude-sonnet-4-6", "m6", "r6", Usage{1, 0})}));

        // The table prices the opus-family model at 1 per input token and 2 per output token, and
        // c's two models at 3 and 4 per input token only.
        PricingService pricing(Endpoints::allAt(server.url()), table);
        SessionParseCacheV2 cache(pricing);
        QCoro::waitFor(cache.refreshFromFilesystem());
        const CostSummary summary = QCoro::waitFor(cache.costSummary());

        const QString todayDay = today.left(10);
        // Rows run newest first: today, 2025-01-11, 2025-01-10. The day that holds only the
        // synthetic line has no row.
        QCOMPARE(summary.dailyCosts.size(), 3); // the synthetic-only day is left out
        QCOMPARE(summary.dailyCosts[0].date, todayDay);
        // Today has one input token at 4.0.
        QCOMPARE(summary.todayCost, 4.0);

        const DailyCost& second = summary.dailyCosts[1];
        QCOMPARE(second.date, QStringLiteral("2025-01-11"));
        // Each of c's two models has 10 input tokens, priced at 3 and 4. cw 7 and cr 9 have no
        // price in these rows, so the 70 falls under one "Sonnet" family.
        QCOMPARE(second.totalCost, 10 * 3.0 + 10 * 4.0);
        QCOMPARE(second.modelBreakdown, (QMap<QString, double>{{"Sonnet", 70.0}}));
        QCOMPARE(second.inputTokens, 20);
        QCOMPARE(second.cacheWriteTokens, 7);
        QCOMPARE(second.cacheReadTokens, 9);
        QCOMPARE(second.sessionCount, 1);

        const DailyCost& first = summary.dailyCosts[2];
        QCOMPARE(first.date, QStringLiteral("2025-01-10"));
        // m1 from b (12 > 10), m2 from a (tie: earlier file), both unhashed, and the unpriced model.
        QCOMPARE(first.inputTokens, 1 + 2 + 3 + 3 + 100);
        QCOMPARE(first.outputTokens, 12 + 5 + 1 + 1 + 100);
        // m1 from b is 1 + 12 × 2 = 25. m2 from a is 2 + 5 × 2 = 12. Each of the two copies
        // without an id is 3 + 1 × 2 = 5. The unpriced model adds 0, giving 47 in all.
        QCOMPARE(first.totalCost, (1 + 24.0) + (2 + 10.0) + 2 * (3 + 2.0));
        QCOMPARE(first.modelBreakdown, (QMap<QString, double>{{"Opus", 47.0}, {"mystery-model", 0.0}}));
        // The sessions are sa and sb. b counts through its m1 copy and its unpriced model.
        QCOMPARE(first.sessionCount, 2);
        Q_UNUSED(c);

        // The log line gives today's cost with two decimals.
        QVERIFY(home.logText().contains("[INFO] [CacheV2] costSummary: 3 days, today=$4.00"));
    }

    void winnerDecidesTheSession()
    {
        TempHome home;
        LoopbackHttpServer server;
        const QString table = home.writeFile("table.json", pricingEnvelope({}));
        const QString t = QStringLiteral("2025-01-10T08:00:00.000Z");
        const QString opus = QStringLiteral("claude-opus-4-1");
        // Same start time: the path decides the tie, and the winner brings its own session.
        home.writeFile(".claude/projects/p/b.jsonl",
                       jsonLines({withSession(assistantLine(t, opus, "m1", "r1", Usage{5, 10}), "sb")}));
        // All three files share one start time. a sorts before b, so a's m1 wins over b's at equal
        // output 10.
        home.writeFile(".claude/projects/p/a.jsonl",
                       jsonLines({withSession(assistantLine(t, opus, "m1", "r1", Usage{1, 10}), "sa"),
                                  withSession(assistantLine(t, opus, "m2", "r2", Usage{1, 10}), "sa")}));
        home.writeFile(".claude/projects/p/c.jsonl",
                       jsonLines({withSession(assistantLine(t, opus, "m2", "r2", Usage{1, 11}), "sc")}));
        PricingService pricing(Endpoints::allAt(server.url()), table);
        SessionParseCacheV2 cache(pricing);
        QCoro::waitFor(cache.refreshFromFilesystem());
        const CostSummary summary = QCoro::waitFor(cache.costSummary());
        QCOMPARE(summary.dailyCosts.size(), 1);
        // For m2, c's output of 11 beats a's 10, so sc counts even though a won the tie for m1.
        QCOMPARE(summary.dailyCosts[0].sessionCount, 2); // sa (m1) and sc (m2); never sb
        // Output is 10 from a's m1 plus 11 from c's m2. Input is 1 + 1.
        QCOMPARE(summary.dailyCosts[0].outputTokens, 21);
        QCOMPARE(summary.dailyCosts[0].inputTokens, 2);
        QCOMPARE(summary.dailyCosts[0].totalCost, 0.0); // an empty table prices nothing
        QCOMPARE(summary.todayCost, 0.0);
    }

    // The sums a running cache keeps up to date equal those of a new process that reads the
    // stored records, after every kind of change.
    void summaryFollowsChangesLikeAFreshStart()
    {
        TempHome home;
        LoopbackHttpServer server;
        const QString table = home.writeFile(
            "table.json",
            pricingEnvelope({{"claude-opus-4-1",
                              QJsonObject{{"input_cost_per_token", 0.3}, {"output_cost_per_token", 0.7}}},
                             {"claude-sonnet-4-5", QJsonObject{{"input_cost_per_token", 0.11}}}}));
        const QString opus = QStringLiteral("claude-opus-4-1");
        const QString t1 = QStringLiteral("2025-01-10T08:00:00.000Z");
        const QString t2 = QStringLiteral("2025-01-10T09:00:00.000Z");
        const QString t3 = QStringLiteral("2025-01-11T09:00:00.000Z");
        const auto line = [](const QJsonObject& o) {
            return jsonLine(o) + '\n';
        };
        // A failed check inside this lambda returns from the lambda only. Each step's caller
        // therefore tests currentTestFailed afterwards.
        const auto append = [&](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(bytes), bytes.size());
        };
        const QString a = home.writeFile(
            ".claude/projects/p/a.jsonl",
            line(withSession(assistantLine(t1, opus, "m1", "r1", Usage{1, 10}), "sa")) +
                line(withSession(assistantLine(t1, opus, QString(), QString(), Usage{3, 1}), "sa")));
        const QString b =
            home.writeFile(".claude/projects/p/b.jsonl",
                           line(withSession(assistantLine(t2, opus, "m1", "r1", Usage{1, 10}), "sb")));
        const QString c =
            home.writeFile(".claude/projects/p/c.jsonl",
                           line(assistantLine(t3, "claude-sonnet-4-5", "m5", "r5", Usage{7, 3})) +
                               line(assistantLine(t3, opus, "m6", "r6", Usage{2, 2})));

        PricingService pricing(Endpoints::allAt(server.url()), table);
        SessionParseCacheV2 cache(pricing);
        CostSummary s;
        // step refreshes the running cache, then builds a new PricingService and cache over the
        // same home and table, and requires both summaries to be equal. s keeps the running
        // summary for the checks that follow.
        const auto step = [&](const char* what) {
            QCoro::waitFor(cache.refreshFromFilesystem());
            const CostSummary running = QCoro::waitFor(cache.costSummary());
            PricingService freshPricing(Endpoints::allAt(server.url()), table);
            SessionParseCacheV2 fresh(freshPricing);
            QCoro::waitFor(fresh.refreshFromFilesystem());
            const CostSummary started = QCoro::waitFor(fresh.costSummary());
            if (running != started)
                qWarning() << what;
            QCOMPARE(running, started);
            s = running;
        };

        step("first scan");
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(s.dailyCosts.size(), 2);
        // dailyCosts[1] is 2025-01-10. b's m1 ties a's at 10 output, but a began earlier, so only
        // session sa counts.
        QCOMPARE(s.dailyCosts[1].sessionCount, 1); // m1 counts from a, which began first

        // b's copy of m1 grows past a's: b's session counts it now.
        append(b, line(withSession(assistantLine(t2, opus, "m1", "r1", Usage{1, 12}), "sb")));
        step("b overtakes");
        QVERIFY(!QTest::currentTestFailed());
        // b's m1 now has 12 output, plus 1 from a's line without an id, giving 13.
        QCOMPARE(s.dailyCosts[1].outputTokens, 13);
        // The log line reports b's grown log as one resumed log.
        QVERIFY(home.logText().contains("refresh: resumed=1"));
        // a's copy grows further; a new message in a; a turn of another day.
        append(a, line(withSession(assistantLine(t1, opus, "m1", "r1", Usage{1, 15}), "sa")) +
                      line(withSession(assistantLine(t3, opus, "m7", "r7", Usage{4, 4}), "sa")));
        step("a overtakes again");
        QVERIFY(!QTest::currentTestFailed());
        // a's new copy of m1 has 15 output, giving 15 + 1 = 16. m7 lands on 2025-01-11.
        QCOMPARE(s.dailyCosts[1].outputTokens, 16);
        // The log that holds the counted copy goes: b's copy counts again.
        QVERIFY(QFile::remove(a));
        step("counted copy evicted");
        QVERIFY(!QTest::currentTestFailed());
        // With a removed, its line without an id goes too, and b's copy of m1 at 12 remains.
        QCOMPARE(s.dailyCosts[1].outputTokens, 12);
        // A new log, and one rewritten with less in it.
        home.writeFile(".claude/projects/p/d.jsonl",
                       line(assistantLine(t3, "claude-sonnet-4-5", "m8", "r8", Usage{5, 5})));
        home.writeFile(".claude/projects/p/c.jsonl",
                       line(assistantLine(t3, opus, "m6", "r6", Usage{2, 1})) + "\n");
        // c is rewritten shorter, with an empty trailing line, and its time is moved 30 s ahead so
        // the refresh sees a changed time.
        setMtime(c, QDateTime::currentDateTimeUtc().addSecs(30));
        step("new and rewritten logs");
        QVERIFY(!QTest::currentTestFailed());
        // 2025-01-11 now holds c's m6 with 1 output and d's m8 with 5, giving 6. m7 left with a.
        QCOMPARE(s.dailyCosts[0].outputTokens, 6);
    }
};

QTEST_GUILESS_MAIN(TestCostSummary)
#include "TestCostSummary.moc"
