/*
 * Checks decoding, encoding and reset-time formatting of the usage API response. decode takes the
 * raw body and an optional error text. It fails the whole body on any wrongly typed window or
 * flag, yet reads limits leniently, dropping entries it cannot read. modelWeeklyLimits then keeps
 * only weekly model-scoped limits with a non-empty display name. UsageWindow turns its reset
 * timestamp into a long countdown that follows the chosen language and a compact one that does
 * not, both relative to a supplied now; initTestCase pins the time zone and language so weekday
 * and clock forms are fixed.
 */
#include "core/UsageAPIResponse.h"

#include "LanguageHome.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTest>
#include <ctime>
#include <memory>

using namespace vondrel;
using vondrel::test::LanguageHome;

namespace {

// Covers each known window, a window with a null reset, an empty window object, extra usage, one
// model-scoped limit, and an unknown key. decode must skip that key, and toJson must not write it
// back.
const QByteArray kFullBody = R"({
  "five_hour": {"utilization": 42, "resets_at": "2025-01-01T05:00:00Z"},
  "seven_day": {"utilization": 7.5, "resets_at": "2025-01-07T00:00:00.250Z"},
  "seven_day_oauth_apps": {"utilization": 1},
  "seven_day_opus": {"utilization": 2, "resets_at": null},
  "seven_day_sonnet": {"utilization": 3},
  "seven_day_cowork": {},
  "iguana_necktie": {"utilization": 99.5},
  "extra_usage": {"is_enabled": true, "monthly_limit": 5000, "used_credits": 12.5, "utilization": 0.25},
  "limits": [{"kind": "weekly_scoped", "percent": 61, "resets_at": "2025-01-08T00:00:00Z",
              "scope": {"model": {"display_name": "Opus"}}}],
  "unknown_key": [1, 2, 3]
})";

// Parses ISO 8601 text for the reset tests; unparsable text yields an invalid QDateTime.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

class TestUsageAPIResponse : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

private Q_SLOTS:
    // m_language lives from here until cleanupTestCase, so every test starts in English; a test
    // that switches language switches back before returning.
    void initTestCase()
    {
        // The weekday form follows the interface language and the process's zone; pin both.
        qputenv("TZ", "UTC");
        // tzset makes the C library reread TZ after qputenv, so local time is UTC before any
        // formatting runs.
        tzset();
        m_language = std::make_unique<LanguageHome>(QStringLiteral("en"));
    }
    void cleanupTestCase() { m_language.reset(); }

    void decodesEveryMember()
    {
        QString error;
        // decode fills error on failure, and QVERIFY2 prints it.
        const auto u = UsageAPIResponse::decode(kFullBody, &error);
        QVERIFY2(u, qPrintable(error));
        QCOMPARE(u->fiveHour, (UsageWindow{42.0, QStringLiteral("2025-01-01T05:00:00Z")}));
        QCOMPARE(u->sevenDay, (UsageWindow{7.5, QStringLiteral("2025-01-07T00:00:00.250Z")}));
        // Windows without resets_at, and the one whose resets_at is null, decode with std::nullopt
        // as reset. The empty object for seven_day_cowork decodes to a default UsageWindow rather
        // than failing.
        QCOMPARE(u->sevenDayOauthApps, (UsageWindow{1.0, std::nullopt}));
        QCOMPARE(u->sevenDayOpus, (UsageWindow{2.0, std::nullopt}));
        QCOMPARE(u->sevenDaySonnet, (UsageWindow{3.0, std::nullopt}));
        QCOMPARE(u->sevenDayCowork, UsageWindow{});
        QCOMPARE(u->iguanaNecktie, (UsageWindow{99.5, std::nullopt}));
        // ExtraUsage members follow the body order: enabled flag, monthly limit, used credits,
        // utilization.
        QCOMPARE(u->extraUsage, (ExtraUsage{true, 5000.0, 12.5, 0.25}));
        QVERIFY(u->limits);
        QCOMPARE(u->limits->items.size(), 1);
        // The limit's percent becomes the window's utilization and its resets_at the window's
        // reset; id() is the model display name.
        const QList<ModelScopedLimit> weekly = u->modelWeeklyLimits();
        QCOMPARE(weekly.size(), 1);
        QCOMPARE(weekly[0].id(), QStringLiteral("Opus"));
        QCOMPARE(weekly[0].window, (UsageWindow{61.0, QStringLiteral("2025-01-08T00:00:00Z")}));
    }

    void missingAndNullWindows()
    {
        // An empty object decodes to a default response, and with no limits modelWeeklyLimits is
        // empty.
        const auto empty = UsageAPIResponse::decode("{}");
        QVERIFY(empty);
        QCOMPARE(*empty, UsageAPIResponse{});
        QVERIFY(empty->modelWeeklyLimits().isEmpty());

        // Null windows, a null extra usage and null limits decode as absent, while the sibling
        // seven_day still decodes.
        const auto nulls = UsageAPIResponse::decode(
            R"({"five_hour": null, "seven_day": {"utilization": 3}, "extra_usage": null, "limits": null})");
        QVERIFY(nulls);
        QVERIFY(!nulls->fiveHour);
        QCOMPARE(nulls->sevenDay, (UsageWindow{3.0, std::nullopt}));
        QVERIFY(!nulls->extraUsage);
        QVERIFY(!nulls->limits);
    }

    // Each row must fail decode as a whole and leave a non-empty error text, including bodies that
    // are empty or not JSON at all.
    void rejectsWholeBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("window is text") << QByteArray(R"({"five_hour": "x"})");
        QTest::newRow("flag is text") << QByteArray(R"({"extra_usage": {"is_enabled": "yes"}})");
        QTest::newRow("utilization is text") << QByteArray(R"({"seven_day": {"utilization": "50"}})");
        // A numeric resets_at is refused: the reset must be text.
        QTest::newRow("reset is number") << QByteArray(R"({"seven_day": {"resets_at": 5}})");
        QTest::newRow("top-level array") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
        QTest::newRow("empty body") << QByteArray();
    }
    void rejectsWholeBody()
    {
        QFETCH(QByteArray, body);
        QString error;
        QVERIFY(!UsageAPIResponse::decode(body, &error));
        QVERIFY(!error.isEmpty());
    }

    // The limits member is read leniently. An array, an object or a text all give a present,
    // possibly empty list, and only null gives none. Entries that fail are dropped one by one
    // without failing the body.
    void limitsAreLossy_data()
    {
        QTest::addColumn<QByteArray>("limits");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QList<double>>("percents"); // -1 marks an entry without percent
        QTest::newRow("array") << QByteArray("[]") << true << QList<double>{};
        QTest::newRow("object") << QByteArray("{}") << true << QList<double>{};
        QTest::newRow("text") << QByteArray(R"("x")") << true << QList<double>{};
        QTest::newRow("null") << QByteArray("null") << false << QList<double>{};
        // Only the middle entry has a text percent, so only it is dropped and the list keeps 10
        // and 30.
        QTest::newRow("bad middle entry")
            << QByteArray(R"([{"percent": 10}, {"percent": "50"}, {"percent": 30}])") << true
            << QList<double>{10, 30};
        // Non-object entries are dropped, an empty object is kept with no percent, and an entry
        // whose display name is a number is dropped too.
        QTest::newRow("non-objects dropped, empty object kept")
            << QByteArray(R"([null, 1, "x", {}, {"scope": {"model": {"display_name": 5}}}])") << true
            << QList<double>{-1};
        // A scope that is an array makes its entry unreadable, leaving only the second entry.
        QTest::newRow("scope not an object")
            << QByteArray(R"([{"percent": 1, "scope": []}, {"percent": 2}])") << true << QList<double>{2};
    }
    void limitsAreLossy()
    {
        QFETCH(QByteArray, limits);
        QFETCH(bool, present);
        QFETCH(QList<double>, percents);
        const auto u =
            UsageAPIResponse::decode(R"({"five_hour": {"utilization": 1}, "limits": )" + limits + "}");
        QVERIFY(u);
        QCOMPARE(u->fiveHour, (UsageWindow{1.0, std::nullopt}));
        QCOMPARE(bool(u->limits), present);
        if (!present)
            return;
        QList<double> got;
        for (const UsageLimit& l : u->limits->items)
            got.append(l.percent.value_or(-1));
        QCOMPARE(got, percents);
    }

    // Of six entries only two survive. The kind must be weekly_scoped and scope.model.display_name
    // must be present and non-empty. That drops the empty name, the missing scope, the scope
    // without model, and the daily kind. An entry with no percent is kept, with no utilization in
    // its window.
    void modelWeeklyLimitsFilter()
    {
        const auto u = UsageAPIResponse::decode(R"({"limits": [
            {"kind": "weekly_scoped", "percent": 10, "scope": {"model": {"display_name": "Sonnet"}}},
            {"kind": "weekly_scoped", "percent": 20, "scope": {"model": {"display_name": ""}}},
            {"kind": "weekly_scoped", "percent": 30},
            {"kind": "weekly_scoped", "percent": 35, "scope": {}},
            {"kind": "daily", "percent": 40, "scope": {"model": {"display_name": "Opus"}}},
            {"kind": "weekly_scoped", "scope": {"model": {"display_name": "Sonnet"}}, "resets_at": "r"}
        ]})");
        QVERIFY(u);
        QCOMPARE(u->limits->items.size(), 6);
        const QList<ModelScopedLimit> weekly = u->modelWeeklyLimits();
        const QList<ModelScopedLimit> expected{
            {QStringLiteral("Sonnet"), UsageWindow{10.0, std::nullopt}},
            {QStringLiteral("Sonnet"), UsageWindow{std::nullopt, QStringLiteral("r")}},
        };
        QCOMPARE(weekly, expected);
    }

    // Encoding writes no nulls and no unknown keys. The encoded bytes must decode back to an equal
    // response, and a default response encodes to an empty object.
    void encodesWhatItDecodes()
    {
        const auto u = UsageAPIResponse::decode(kFullBody);
        QVERIFY(u);
        const QByteArray encoded = QJsonDocument(u->toJson()).toJson(QJsonDocument::Compact);
        QVERIFY(!encoded.contains("null"));
        QVERIFY(!encoded.contains("unknown_key"));
        QCOMPARE(UsageAPIResponse::decode(encoded), u);
        QCOMPARE(QJsonDocument(UsageAPIResponse{}.toJson()).toJson(QJsonDocument::Compact), QByteArray("{}"));
    }

    // Each row places now relative to one reset and gives the expected long and short texts, where
    // empty means absent. Long form: whole minutes rounded down, so 119 s reads 1 min, then hours
    // and minutes up to 24 hr 59 min, then a weekday and clock time from 25 hours on. Short form:
    // half a second reads now but 30 s already reads 1m. From one day it gives days and hours, so
    // 89999 s is 1d 0h and 90000 s is 1d 1h.
    void resetTexts_data()
    {
        QTest::addColumn<QString>("resetsAt");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("longForm"); // empty: absent
        QTest::addColumn<QString>("shortForm");
        const QString reset = QStringLiteral("2025-01-01T12:00:00Z");
        const QDateTime r = at("2025-01-01T12:00:00Z");
        QTest::newRow("past") << reset << r.addSecs(5) << "now"
                              << "now";
        QTest::newRow("exactly now") << reset << r << "now"
                                     << "now";
        QTest::newRow("half a second") << reset << r.addMSecs(-500) << "0 min"
                                       << "now";
        QTest::newRow("30 s") << reset << r.addSecs(-30) << "0 min"
                              << "1m";
        QTest::newRow("119 s") << reset << r.addSecs(-119) << "1 min"
                               << "1m";
        QTest::newRow("3599 s") << reset << r.addSecs(-3599) << "59 min"
                                << "59m";
        QTest::newRow("one hour") << reset << r.addSecs(-3600) << "1 hr 0 min"
                                  << "1h 0m";
        QTest::newRow("2 h 5 min") << reset << r.addSecs(-7500) << "2 hr 5 min"
                                   << "2h 5m";
        QTest::newRow("one day") << reset << r.addSecs(-86400) << "24 hr 0 min"
                                 << "1d 0h";
        QTest::newRow("just under 25 h") << reset << r.addSecs(-89999) << "24 hr 59 min"
                                         << "1d 0h";
        QTest::newRow("25 h") << reset << r.addSecs(-90000) << "Wed 12:00\u202FPM"
                              << "1d 1h";
        // Seven days and 13 hours ahead, the short form still counts days and hours rather than
        // naming a weekday.
        QTest::newRow("weekday, morning") << QStringLiteral("2025-01-09T01:05:00Z") << r << "Thu 1:05\u202FAM"
                                          << "7d 13h";
        // The offset is honoured: 13:30+01:00 is 12:30 UTC, which is 40 minutes after a now of
        // 11:50 UTC.
        QTest::newRow("offset zone") << QStringLiteral("2025-01-01T13:30:00+01:00") << r.addSecs(-600)
                                     << "40 min"
                                     << "40m";
        // Fractional seconds parse, and the extra 0.25 s does not change 1 min or 1m.
        QTest::newRow("fractional seconds")
            << QStringLiteral("2025-01-01T12:00:00.250Z") << r.addSecs(-60) << "1 min"
            << "1m";
        // A reset without a zone, with a blank in place of T, or not a timestamp at all gives no
        // text in either form.
        QTest::newRow("no zone") << QStringLiteral("2025-01-01T12:00:00") << r.addSecs(-600) << ""
                                 << "";
        QTest::newRow("blank separator") << QStringLiteral("2025-01-01 12:00:00Z") << r.addSecs(-600) << ""
                                         << "";
        QTest::newRow("garbage") << QStringLiteral("soon") << r << ""
                                 << "";
    }
    void resetTexts()
    {
        QFETCH(QString, resetsAt);
        QFETCH(QDateTime, now);
        QFETCH(QString, longForm);
        QFETCH(QString, shortForm);
        const UsageWindow w{50.0, resetsAt};
        // value_or maps an absent text to empty, which matches the empty expectation of unparsable
        // rows.
        QCOMPARE(w.resetTimeString(now).value_or(QString()), longForm);
        QCOMPARE(w.compactResetString(now).value_or(QString()), shortForm);
    }

    // The long countdown speaks the language chosen in Settings; the strip's short one does not.
    void resetTextsInTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("secondsAhead");
        QTest::addColumn<QString>("longForm");
        QTest::addColumn<QString>("shortForm");
        // The short form is a compact technical text, the same in every language.
        QTest::newRow("German, hours") << "de" << qint64(4 * 3600 + 7 * 60) << "4 Std. 7 Min."
                                       << "4h 7m";
        // Two days and three hours past the Wednesday noon now is Friday 15:00, shown in each
        // language's weekday form with a 24-hour clock.
        QTest::newRow("German, days") << "de" << qint64(2 * 86400 + 3 * 3600) << "Fr., 15:00"
                                      << "2d 3h";
        QTest::newRow("German, minutes") << "de" << qint64(12 * 60) << "12 Min."
                                         << "12m";
        QTest::newRow("German, now") << "de" << qint64(0) << "jetzt"
                                     << "now";
        QTest::newRow("Japanese, hours")
            << "ja" << qint64(4 * 3600 + 7 * 60) << QString::fromUtf8("4時間7分") << "4h 7m";
        QTest::newRow("Japanese, days")
            << "ja" << qint64(2 * 86400 + 3 * 3600) << QString::fromUtf8("15:00 (金)") << "2d 3h";
        QTest::newRow("Japanese, now") << "ja" << qint64(0) << QString::fromUtf8("今") << "now";
    }
    void resetTextsInTheChosenLanguage()
    {
        QFETCH(QString, language);
        QFETCH(qint64, secondsAhead);
        QFETCH(QString, longForm);
        QFETCH(QString, shortForm);
        m_language->choose(language);
        // 2025-01-01 12:00 UTC is a Wednesday.
        const QDateTime now = at("2025-01-01T12:00:00Z");
        // toString(Qt::ISODate) on a UTC time writes a trailing Z, giving the zone that parsing
        // needs.
        const UsageWindow w{50.0, now.addSecs(secondsAhead).toString(Qt::ISODate)};
        QCOMPARE(w.resetTimeString(now).value_or(QString()), longForm);
        QCOMPARE(w.compactResetString(now).value_or(QString()), shortForm);
        // Restores English so that later English expectations do not depend on the order the tests
        // run in.
        m_language->choose(QStringLiteral("en"));
    }

    // Without a reset time both texts are absent, and both can be called without a now argument.
    void resetTextsAbsentWithoutTime()
    {
        const UsageWindow w{50.0, std::nullopt};
        QVERIFY(!w.resetTimeString());
        QVERIFY(!w.compactResetString());
    }
};

QTEST_GUILESS_MAIN(TestUsageAPIResponse)
#include "TestUsageAPIResponse.moc"
