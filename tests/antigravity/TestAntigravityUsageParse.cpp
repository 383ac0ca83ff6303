/*
 * Tests AntigravityService::parseUsage, which turns agy's usage output and exit status into an
 * AntigravityUsage or throws AntigravityServiceError. Success needs a SUCCESS envelope with
 * command.data.groups, and each group's buckets become its windows. A JSON object that lacks that
 * shape is reported by its response or status text. Output that is not JSON, or JSON whose groups
 * break a type rule, is handled as plain text and cut down to one line, or to notLoggedIn when it
 * says so. Helpers wrap a single bucket in an envelope and take back the one resulting window, so
 * the bucket, percentage and reset-time tests vary only that bucket.
 */
#include "antigravity/AntigravityService.h"

#include <QTest>

using namespace vondrel;
using Kind = AntigravityServiceError::Kind;

namespace {

// The default status of 0 lets success tests leave it out.
AntigravityUsage parse(const QByteArray& out, int status = 0)
{
    return AntigravityService::parseUsage(out, status);
}

// Wraps raw bucket JSON in a SUCCESS envelope with one group named G.
QByteArray envelope(const QByteArray& buckets)
{
    return R"({"status":"SUCCESS","command":{"data":{"groups":[{"name":"G","buckets":[)" + buckets + "]}]}}}";
}

// Aborts the test run unless exactly one group with exactly one window came out, so callers can
// index it without checks.
AntigravityUsage::Window onlyWindow(const QByteArray& bucket)
{
    const AntigravityUsage u = parse(envelope(bucket));
    if (u.groups.size() != 1 || u.groups[0].windows.size() != 1)
        qFatal("expected one window");
    return u.groups[0].windows[0];
}

} // namespace

class TestAntigravityUsageParse : public QObject {
    Q_OBJECT

private slots:
    void failures_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        // When set, only the error kind is checked and detail is ignored.
        QTest::addColumn<bool>("notLoggedIn");
        QTest::addColumn<QString>("detail");

        const QString long500(500, QChar('x'));
        // data without groups is not success, and the status text becomes the detail.
        QTest::newRow("success without groups")
            << QByteArray(R"({"status":"SUCCESS","command":{"data":{}}})") << 0 << false << "SUCCESS";
        // With neither status nor response, the detail is the fixed text unexpected response.
        QTest::newRow("empty object") << QByteArray("{}") << 0 << false << "unexpected response";
        // Blank leading lines are skipped, and the first non-empty line is matched for not logged
        // in regardless of letter case.
        QTest::newRow("response: first non-empty line says not logged in")
            << QByteArray(R"({"status":"ERROR","response":"\n\nYou are Not Logged In\nrun agy"})") << 1
            << true << "";
        QTest::newRow("response one line")
            << QByteArray(R"({"status":"ERROR","response":"quota service down"})") << 1 << false
            << "quota service down";
        // A 500-character response keeps only its first 200 characters.
        QTest::newRow("response cut to 200 characters")
            << QByteArray(R"({"status":"ERROR","response":")" + long500.toLatin1() + R"("})") << 1 << false
            << long500.left(200);
        QTest::newRow("only status") << QByteArray(R"({"status":"FAILED"})") << 1 << false << "FAILED";
        // Plain text reports its last non-empty line, so a final error wins over earlier warnings.
        QTest::newRow("plain text: last non-empty line")
            << QByteArray("warning: slow network\nerror: server said no\n") << 2 << false
            << "error: server said no";
        QTest::newRow("plain text mentions not logged in")
            << QByteArray("Error: NOT LOGGED IN. Run agy.\n") << 1 << true << "";
        // With no text at all, the detail names the exit status, even when it is 0.
        QTest::newRow("empty output, status 0") << QByteArray() << 0 << false << "agy exited with status 0";
        // Lone carriage returns and line feeds count as empty lines and give the same fallback.
        QTest::newRow("line breaks only")
            << QByteArray("\r\n\n\r") << 3 << false << "agy exited with status 3";
        // A group without a name breaks the envelope, so the whole output is read as text, and the
        // not logged in found in it decides the kind.
        QTest::newRow("group without name makes it plain text")
            << QByteArray(
                   R"({"status":"SUCCESS","command":{"data":{"groups":[{"buckets":[]}]}},"x":"not logged in"})")
            << 0 << true << "";
        // A fraction given as a string also breaks the envelope, and the single-line raw output
        // becomes the detail word for word.
        QTest::newRow("wrong type makes it plain text")
            << QByteArray(
                   R"({"status":"SUCCESS","command":{"data":{"groups":[{"name":"a","buckets":[{"remaining_fraction":"1"}]}]}}})")
            << 0 << false
            << R"({"status":"SUCCESS","command":{"data":{"groups":[{"name":"a","buckets":[{"remaining_fraction":"1"}]}]}}})";
        QTest::newRow("top-level array") << QByteArray("[1,2]") << 0 << false << "[1,2]";
        // The invalid byte comes out as the replacement character instead of failing the decode.
        QTest::newRow("invalid UTF-8 replaced")
            << QByteArray("bad \xff byte") << 1 << false << QString::fromUtf8("bad \xef\xbf\xbd byte");
        // The Unicode line separator ends a line just as a line feed does, so the last line
        // reported is second.
        QTest::newRow("unicode line separator splits")
            << QByteArray("first\xe2\x80\xa8second") << 1 << false << "second";
    }

    void failures()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(bool, notLoggedIn);
        QFETCH(QString, detail);
        // parseUsage must throw, and returning normally ends the test through QFAIL.
        try {
            parse(output, status);
            QFAIL("no error");
        } catch (const AntigravityServiceError& e) {
            if (notLoggedIn)
                QCOMPARE(e.kind(), Kind::notLoggedIn);
            else
                QCOMPARE(e, AntigravityServiceError::usageFailed(detail));
        }
    }

    // The 200-character cut counts user-perceived characters, so a flag made of two code points is
    // kept or dropped whole.
    void cutCountsUserPerceivedCharacters()
    {
        // 250 flags, each two code points (four UTF-16 units): 200 of them survive whole.
        QString flags;
        for (int i = 0; i < 250; ++i)
            flags += QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
        try {
            parse(flags.toUtf8(), 1);
            QFAIL("no error");
        } catch (const AntigravityServiceError& e) {
            // 200 flags at four UTF-16 units each make 800 QString units.
            QCOMPARE(e.detail(), flags.left(200 * 4));
        }
    }

    void successShapes()
    {
        // An empty groups array is a success with no groups, not a failure.
        QCOMPARE(parse(R"({"status":"SUCCESS","command":{"data":{"groups":[]}}})"), AntigravityUsage{});
        // A readable SUCCESS envelope wins over a non-zero exit.
        const AntigravityUsage u = parse(
            R"({"status":"SUCCESS","response":null,"command":{"data":{"groups":[)"
            R"({"name":"Gemini Pro","buckets":[{"id":"pro-5h","window":"5h","remaining_fraction":0.6},{"id":"x"}]},)"
            R"({"name":"Claude","buckets":[{"window":"weekly","remaining_fraction":1}]},)"
            R"({"name":"Empty"}]}}})",
            7);
        QCOMPARE(u.groups.size(), 3);
        QCOMPARE(u.groups[0].name, QString("Gemini Pro"));
        QCOMPARE(u.groups[0].windows.size(), 1); // the bucket without a fraction is left out
        QCOMPARE(u.groups[0].windows[0].id, QString("pro-5h"));
        QVERIFY(!u.groups[0].windows[0].isWeekly);
        // 0.6 remaining gives 40 % used; this check allows for rounding.
        QVERIFY(qFuzzyCompare(u.groups[0].windows[0].usedPercent, 40.0));
        // A bucket without id takes its window text as id, the window text weekly makes it weekly,
        // and fraction 1 means 0 % used.
        QCOMPARE(u.groups[1].windows[0], (AntigravityUsage::Window{"weekly", true, 0, std::nullopt}));
        // A group without a buckets key still appears, with no windows.
        QCOMPARE(u.groups[2].windows.size(), 0);
    }

    void bucketMapping_data()
    {
        QTest::addColumn<QByteArray>("bucket");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("weekly");
        QTest::addColumn<double>("used");

        // An id ending in weekly marks the window weekly even without a window field.
        QTest::newRow("id ending weekly")
            << QByteArray(R"({"id":"pro-weekly","remaining_fraction":0.25})") << "pro-weekly" << true << 75.0;
        // Matching the window text is case-sensitive, so Weekly does not count, and the id pro-5h
        // does not end in weekly.
        QTest::newRow("capital Weekly is a session")
            << QByteArray(R"({"id":"pro-5h","window":"Weekly","remaining_fraction":0.5})") << "pro-5h"
            << false << 50.0;
        // With neither id nor window text, the id is empty and the window is a session.
        QTest::newRow("no id, no window")
            << QByteArray(R"({"remaining_fraction":0.9})") << "" << false << 10.0;
        // Fractions outside 0 to 1 are clamped: 1.5 remaining gives 0 % used, and -0.2 gives 100
        // %.
        QTest::newRow("above one clamps to 0")
            << QByteArray(R"({"id":"a","remaining_fraction":1.5})") << "a" << false << 0.0;
        QTest::newRow("below zero clamps to 100")
            << QByteArray(R"({"id":"a","remaining_fraction":-0.2})") << "a" << false << 100.0;
    }

    void bucketMapping()
    {
        QFETCH(QByteArray, bucket);
        QFETCH(QString, id);
        QFETCH(bool, weekly);
        QFETCH(double, used);
        const auto w = onlyWindow(bucket);
        QCOMPARE(w.id, id);
        QCOMPARE(w.isWeekly, weekly);
        // Allows a difference of 1e-9 and prints the actual value when the check fails.
        QVERIFY2(qAbs(w.usedPercent - used) < 1e-9, qPrintable(QString::number(w.usedPercent)));
    }

    // The share used is exact where the fraction says so: (1 − 0.8) × 100 in floating point is
    // 19.999999999999996, which a whole-percent text would show as 19 %.
    void usedShareHasNoFloatingPointNoise_data()
    {
        QTest::addColumn<QByteArray>("fraction");
        QTest::addColumn<double>("used");
        QTest::newRow("0.8") << QByteArray("0.8") << 20.0;
        QTest::newRow("0.9") << QByteArray("0.9") << 10.0;
        QTest::newRow("0.55") << QByteArray("0.55") << 45.0;
        QTest::newRow("0.93") << QByteArray("0.93") << 7.0;
        QTest::newRow("0.7") << QByteArray("0.7") << 30.0;
        QTest::newRow("0.3") << QByteArray("0.3") << 70.0;
        // 0.999 must give exactly the double written as 0.1, a tenth of a percent, not a value
        // just off it.
        QTest::newRow("0.999: a real tenth") << QByteArray("0.999") << 0.1;
        QTest::newRow("0.001") << QByteArray("0.001") << 99.9;
        // All nine input decimals carry through: 0.123456789 remaining gives exactly 87.654321
        // used.
        QTest::newRow("0.123456789") << QByteArray("0.123456789") << 87.654321;
    }
    void usedShareHasNoFloatingPointNoise()
    {
        QFETCH(QByteArray, fraction);
        QFETCH(double, used);
        // Each row puts its fraction text straight into the bucket, so the JSON number is the
        // row's text.
        const auto w = onlyWindow(R"({"id":"a","remaining_fraction":)" + fraction + "}");
        // Exactly, not within QCOMPARE's tolerance.
        QVERIFY2(w.usedPercent == used, qPrintable(QString::number(w.usedPercent, 'g', 17)));
    }

    void resetTimes_data()
    {
        QTest::addColumn<QByteArray>("reset");
        QTest::addColumn<qint64>("msecs"); // -1: absent
        // A Z suffix gives UTC to the millisecond, and fractional seconds are kept.
        QTest::newRow("plain Z") << QByteArray("2026-01-02T03:04:05Z") << qint64(1767323045000);
        QTest::newRow("milliseconds") << QByteArray("2026-01-02T03:04:05.250Z") << qint64(1767323045250);
        // An offset is converted: 05:04:05 at +02:00 is the same instant as 03:04:05Z.
        QTest::newRow("offset") << QByteArray("2026-01-02T05:04:05+02:00") << qint64(1767323045000);
        // Times at or before the floor, one day after the epoch, read as absent.
        QTest::newRow("unix epoch") << QByteArray("1970-01-01T00:00:00Z") << qint64(-1);
        QTest::newRow("floor itself") << QByteArray("1970-01-02T00:00:00Z") << qint64(-1);
        QTest::newRow("unreadable") << QByteArray("tomorrow") << qint64(-1);
        // Text without a zone is refused and leaves the reset time empty.
        QTest::newRow("no zone") << QByteArray("2026-01-02T03:04:05") << qint64(-1);
    }

    void resetTimes()
    {
        QFETCH(QByteArray, reset);
        QFETCH(qint64, msecs);
        // Every row keeps 0.5 remaining so that only reset_time varies.
        const auto w = onlyWindow(R"({"id":"a","remaining_fraction":0.5,"reset_time":")" + reset + R"("})");
        if (msecs < 0)
            QVERIFY(!w.resetsAt);
        else
            QCOMPARE(w.resetsAt->toMSecsSinceEpoch(), msecs);
    }
};

QTEST_GUILESS_MAIN(TestAntigravityUsageParse)
#include "TestAntigravityUsageParse.moc"
