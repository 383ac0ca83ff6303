/*
 * Checks the JSON decoding of the stats cache and of a session file. Both come back as optional
 * values that are empty when decoding fails. Each test feeds raw bytes to a fromJsonData factory,
 * then compares the result field by field or against a default-built value. Absent keys and null
 * keys must both map to the same empty state that a default StatsCache has. The data-driven cases
 * pair malformed input with a required failure, and the round-trip cases encode with toJson and
 * decode again to catch a field that one direction drops.
 */
#include "core/SessionInfo.h"
#include "core/StatsCache.h"

#include <QJsonDocument>
#include <QTest>

using namespace vondrel;

// Registers SessionInfo with the meta-type system so it can serve as a QTest data column in
// sessionFile_data and be read back with QFETCH.
Q_DECLARE_METATYPE(vondrel::SessionInfo)

class TestStatsCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyObjectHasEveryFieldAbsent()
    {
        // An empty object must still decode, so every field is optional, and the result must equal
        // a default StatsCache.
        const auto cache = StatsCache::fromJsonData("{}");
        QVERIFY(cache);
        QCOMPARE(*cache, StatsCache{});
    }

    void decodesEveryField()
    {
        // The body mixes every known key with unknown ones (unknownKey, and extra inside a row) to
        // show that unknown keys are skipped rather than failing the decode.
        const QByteArray file = R"({
            "version": 2, "lastComputedDate": "2026-03-10", "totalSessions": 40, "totalMessages": 900.0,
            "firstSessionDate": "2025-11-02T10:00:00.000Z", "unknownKey": [1, 2],
            "dailyActivity": [
                {"date": "2026-03-09", "messageCount": 12, "sessionCount": 2, "toolCallCount": 30},
                {"date": "2026-03-10", "messageCount": 5, "sessionCount": 1, "toolCallCount": 0, "extra": true}
            ],
            "longestSession": {"sessionId": "abc", "duration": 7200000, "messageCount": 88},
            "hourCounts": {"9": 4, "14": 11}
        })";
        const auto cache = StatsCache::fromJsonData(file);
        QVERIFY(cache);
        QCOMPARE(cache->version, 2);
        QCOMPARE(cache->lastComputedDate, QStringLiteral("2026-03-10"));
        QCOMPARE(cache->totalSessions, 40);
        QCOMPARE(cache->totalMessages, 900); // a whole double reads as an integer
        QCOMPARE(cache->firstSessionDate, QStringLiteral("2025-11-02T10:00:00.000Z"));
        // Rows are built in member order: date, messageCount, sessionCount, toolCallCount. The
        // extra key on the second input row leaves no trace in the decoded row.
        const QList<DailyActivity> rows{{"2026-03-09", 12, 2, 30}, {"2026-03-10", 5, 1, 0}};
        QCOMPARE(cache->dailyActivity, rows);
        // A row's id() is its date text.
        QCOMPARE(cache->dailyActivity->at(1).id(), QStringLiteral("2026-03-10"));
        // The fourth member has no key in the input, so it must come back as std::nullopt.
        QCOMPARE(cache->longestSession, (LongestSession{"abc", 7200000, 88, std::nullopt}));
        // Hour keys stay text ("9", "14") and are not parsed as numbers.
        const QMap<QString, qint64> hours{{"9", 4}, {"14", 11}};
        QCOMPARE(cache->hourCounts, hours);
    }

    // Each row carries one bad value in an otherwise plain file, and decoding must then return
    // nothing at all rather than a partial cache. The bad values cover a missing row key, a wrong
    // type, a null date, a fractional count, a non-object row, a wrong container, a top-level
    // array and truncated JSON.
    void oneBadValueFailsTheWholeCache_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray goodRow =
            R"({"date": "2026-03-09", "messageCount": 1, "sessionCount": 1, "toolCallCount": 1})";
        // The first row is valid, so the failure has to come from the second row, which lacks
        // toolCallCount.
        QTest::newRow("row without toolCallCount")
            << QByteArray(R"({"dailyActivity": [)" + goodRow +
                          R"(, {"date": "2026-03-10", "messageCount": 1, "sessionCount": 1}]})");
        QTest::newRow("messageCount as text")
            << QByteArray(R"({"dailyActivity": [{"date": "d", "messageCount": "5", "sessionCount": 1,
                          "toolCallCount": 1}]})");
        QTest::newRow("row date null")
            << QByteArray(R"({"dailyActivity": [{"date": null, "messageCount": 5, "sessionCount": 1,
                          "toolCallCount": 1}]})");
        // 1.5 is refused where 900.0 was accepted: a count must be a whole number even when JSON
        // writes it as a double.
        QTest::newRow("fractional count")
            << QByteArray(R"({"dailyActivity": [{"date": "d", "messageCount": 1.5, "sessionCount": 1,
                          "toolCallCount": 1}]})");
        QTest::newRow("row not an object") << QByteArray(R"({"dailyActivity": [)" + goodRow + R"(, 3]})");
        QTest::newRow("dailyActivity not an array") << QByteArray(R"({"dailyActivity": {}})");
        QTest::newRow("hourCounts value as text") << QByteArray(R"({"hourCounts": {"9": 4, "10": "x"}})");
        QTest::newRow("longestSession duration as text")
            << QByteArray(R"({"longestSession": {"duration": "1h"}})");
        QTest::newRow("totalMessages as text") << QByteArray(R"({"totalMessages": "900"})");
        QTest::newRow("version as boolean") << QByteArray(R"({"version": true})");
        QTest::newRow("top level array") << QByteArray("[]");
        QTest::newRow("not json") << QByteArray("{\"version\": ");
    }
    void oneBadValueFailsTheWholeCache()
    {
        QFETCH(QByteArray, file);
        QVERIFY(!StatsCache::fromJsonData(file));
    }

    // Explicit nulls for optional fields decode as absent, the same as leaving the key out.
    void nullOptionalsAreAbsent()
    {
        const auto cache =
            StatsCache::fromJsonData(R"({"version": null, "dailyActivity": null, "hourCounts": null})");
        QVERIFY(cache);
        QCOMPARE(*cache, StatsCache{});
    }

    // Only the three fields that were set become keys, and QJsonObject::keys() returns keys
    // sorted, which fixes the expected order. Decoding the encoded object must give back an equal
    // cache.
    void encodingRoundTripsAndLeavesAbsentKeysOut()
    {
        StatsCache cache;
        cache.totalMessages = 3;
        cache.dailyActivity = QList<DailyActivity>{{"2026-03-10", 3, 1, 4}};
        cache.hourCounts = QMap<QString, qint64>{{"8", 3}};
        const QJsonObject json = cache.toJson();
        QCOMPARE(json.keys(), (QStringList{"dailyActivity", "hourCounts", "totalMessages"}));
        QCOMPARE(StatsCache::fromJson(json), cache);
    }

    // Each row gives the bytes, whether decoding must succeed, and the expected SessionInfo. The
    // expected value of a failing row is never read.
    void sessionFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<SessionInfo>("expected");
        QTest::newRow("pid and id only") << QByteArray(R"({"pid": 4242, "sessionId": "s-1"})") << true
                                         << SessionInfo{4242, "s-1", std::nullopt, std::nullopt};
        // An integer startedAt is read into the double member, and the unknown key x is ignored.
        QTest::newRow("every field, integer start")
            << QByteArray(
                   R"({"pid": 7, "sessionId": "s-2", "cwd": "/w", "startedAt": 1773100000000, "x": 1})")
            << true << SessionInfo{7, "s-2", QStringLiteral("/w"), 1773100000000.0};
        // A null cwd is treated like a missing one.
        QTest::newRow("null cwd") << QByteArray(R"({"pid": 7, "sessionId": "s-3", "cwd": null})") << true
                                  << SessionInfo{7, "s-3", std::nullopt, std::nullopt};
        // pid and sessionId are both required, and pid must be a number; startedAt, when present,
        // must be a number too.
        QTest::newRow("no pid") << QByteArray(R"({"sessionId": "s-1"})") << false << SessionInfo{};
        QTest::newRow("pid as text") << QByteArray(R"({"pid": "4242", "sessionId": "s-1"})") << false
                                     << SessionInfo{};
        QTest::newRow("no session id") << QByteArray(R"({"pid": 1})") << false << SessionInfo{};
        QTest::newRow("startedAt as text")
            << QByteArray(R"({"pid": 1, "sessionId": "s", "startedAt": "now"})") << false << SessionInfo{};
    }
    void sessionFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, decodes);
        QFETCH(SessionInfo, expected);
        const auto session = SessionInfo::fromJsonData(file);
        QCOMPARE(session.has_value(), decodes);
        // Only successful decodes are compared and then round-tripped through toJson and fromJson,
        // which must yield the same optional value.
        if (decodes) {
            QCOMPARE(*session, expected);
            QCOMPARE(SessionInfo::fromJson(session->toJson()), session);
        }
    }
};

QTEST_GUILESS_MAIN(TestStatsCache)
#include "TestStatsCache.moc"
