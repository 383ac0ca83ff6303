/*
 * Checks VerifiedAgainst::load, which reads a statement from a JSON file, or from the copy built
 * into the program when called without a path. It returns nothing when the file is missing or any
 * of its four required values is absent or wrongly typed. TempHome gives a scratch directory for
 * the file-based cases, and each successful decode is round-tripped through toJson and fromJson.
 */
#include "core/VerifiedAgainst.h"

#include "TempHome.h"

#include <QTest>

using namespace vondrel;

class TestVerifiedAgainst : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingStatementGivesNone()
    {
        test::TempHome home;
        // A path inside a fresh TempHome where no file was written must give no statement.
        QVERIFY(!VerifiedAgainst::load(home.filePath(QStringLiteral("verified-against.json"))));
    }

    // The shipped statement is compiled in and reads back whole.
    void shippedStatement()
    {
        const auto shipped = VerifiedAgainst::load();
        QVERIFY(shipped);
        QCOMPARE(shipped->ccusageVersion, QStringLiteral("20.0.24"));
        QCOMPARE(shipped->verifiedOn, QStringLiteral("2026-12-14"));
        QCOMPARE(shipped->windowDays, 29);
        // Only the sign of the built-in total is checked, not its amount.
        QVERIFY(shipped->totalDollars > 0);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<double>("total");
        // A row decodes only when all four keys are present and typed right: two strings, a whole
        // number of days and a numeric total. An integer total reads as a double, and extra keys
        // are ignored.
        QTest::newRow("all four, extra key ignored")
            << QByteArray(R"({"ccusageVersion": "1.2.3", "verifiedOn": "yesterday", "windowDays": 30,
                          "totalDollars": 12.5, "note": "x"})")
            << true << 12.5;
        QTest::newRow("integer total") << QByteArray(R"({"ccusageVersion": "1.2.3", "verifiedOn": "yesterday",
                                                       "windowDays": 30, "totalDollars": 12})")
                                       << true << 12.0;
        QTest::newRow("days as text") << QByteArray(R"({"ccusageVersion": "1.2.3", "verifiedOn": "yesterday",
                                                      "windowDays": "30", "totalDollars": 12.5})")
                                      << false << 0.0;
        QTest::newRow("fractional days")
            << QByteArray(R"({"ccusageVersion": "1.2.3", "verifiedOn": "yesterday",
                                                         "windowDays": 30.5, "totalDollars": 12.5})")
            << false << 0.0;
        QTest::newRow("no total")
            << QByteArray(R"({"ccusageVersion": "1.2.3", "verifiedOn": "yesterday", "windowDays": 30})")
            << false << 0.0;
        QTest::newRow("version as number") << QByteArray(R"({"ccusageVersion": 1, "verifiedOn": "yesterday",
                                                           "windowDays": 30, "totalDollars": 12.5})")
                                           << false << 0.0;
        QTest::newRow("array") << QByteArray("[]") << false << 0.0;
        QTest::newRow("not json") << QByteArray("ccusage") << false << 0.0;
    }
    void decoding()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, decodes);
        QFETCH(double, total);
        test::TempHome home;
        // writeFile returns the path of the file it wrote, and load reads from that path.
        const auto statement = VerifiedAgainst::load(home.writeFile("verified-against.json", content));
        QCOMPARE(statement.has_value(), decodes);
        if (statement) {
            QCOMPARE(statement->ccusageVersion, QStringLiteral("1.2.3"));
            QCOMPARE(statement->verifiedOn, QStringLiteral("yesterday"));
            QCOMPARE(statement->windowDays, 30);
            QCOMPARE(statement->totalDollars, total);
            // The decoded statement must survive encoding and decoding unchanged.
            QCOMPARE(VerifiedAgainst::fromJson(statement->toJson()), statement);
        }
    }

    void missingFileGivesNothing()
    {
        test::TempHome home;
        QVERIFY(!VerifiedAgainst::load(home.filePath("absent.json")));
    }
};

QTEST_GUILESS_MAIN(TestVerifiedAgainst)
#include "TestVerifiedAgainst.moc"
