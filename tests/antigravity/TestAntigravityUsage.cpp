/*
 * Tests the AntigravityUsage value type in five areas. The first is choosing the highest-used
 * session window and the highest-used weekly window across groups, where only each group's first
 * window of each kind competes. The others are a group's own first-of-kind picks, the JSON round
 * trip with its encoding of reset times, strict refusal of malformed JSON, and equality. Windows
 * are built with two helpers that differ only in the isWeekly flag and leave the reset time empty,
 * so tests that need a reset time set it by hand. Data-driven tests pair a _data slot that adds
 * rows with a slot of the same name that reads each row back with QFETCH.
 */
#include "antigravity/AntigravityUsage.h"

#include <QJsonDocument>
#include <QTest>

using namespace vondrel;
using Window = AntigravityUsage::Window;
using Group = AntigravityUsage::Group;

namespace {
// Builds a non-weekly window with no reset time; the braces fill id, isWeekly, usedPercent and
// resetsAt in that order.
Window session(const QString& id, double used)
{
    return {id, false, used, std::nullopt};
}
// Same as session but with isWeekly set, so only the weekly picks can return it.
Window weekly(const QString& id, double used)
{
    return {id, true, used, std::nullopt};
}
} // namespace

class TestAntigravityUsage : public QObject {
    Q_OBJECT

private slots:
    void tightestWindows_data()
    {
        QTest::addColumn<AntigravityUsage>("usage");
        QTest::addColumn<QString>("session"); // id, or empty for none
        // Expected weekly id, or empty when tightestWeekly should return nothing.
        QTest::addColumn<QString>("weekly");

        QTest::newRow("no groups") << AntigravityUsage{} << ""
                                   << "";
        QTest::newRow("groups without windows") << AntigravityUsage{{{"a", {}}, {"b", {}}}} << ""
                                                << "";
        // A group holding only weekly windows gives no session pick, and only its first weekly
        // window competes, so w1 wins although w2 is at 90.
        QTest::newRow("all weekly: no session")
            << AntigravityUsage{{{"a", {weekly("w1", 10), weekly("w2", 90)}}}} << ""
            << "w1";
        // Sessions compare 20 against 60, so s2 wins, and weeklies compare 70 against 30, so w1
        // wins: the two picks may come from different groups.
        QTest::newRow("highest across groups")
            << AntigravityUsage{{{"a", {session("s1", 20), weekly("w1", 70)}},
                                 {"b", {session("s2", 60), weekly("w2", 30)}}}}
            << "s2"
            << "w1";
        // With both sessions at 50, the window of the earlier group, a, is returned.
        QTest::newRow("tie keeps the earlier group")
            << AntigravityUsage{{{"a", {session("s1", 50)}}, {"b", {session("s2", 50)}}}} << "s1"
            << "";
        // s1b at 90 is a's second session and is not considered, so a's 20 loses to b's 40.
        QTest::newRow("only a group's first session competes")
            << AntigravityUsage{{{"a", {session("s1", 20), session("s1b", 90)}}, {"b", {session("s2", 40)}}}}
            << "s2"
            << "";
    }

    // Besides the chosen ids, checks that the session pick is not weekly and the weekly pick is
    // weekly.
    void tightestWindows()
    {
        QFETCH(AntigravityUsage, usage);
        QFETCH(QString, session);
        QFETCH(QString, weekly);
        const auto s = usage.tightestSession();
        const auto w = usage.tightestWeekly();
        // An absent pick compares as an empty QString, which matches the rows' empty expectations.
        QCOMPARE(s ? s->id : QString(), session);
        QCOMPARE(w ? w->id : QString(), weekly);
        QVERIFY(!s || !s->isWeekly);
        QVERIFY(!w || w->isWeekly);
    }

    void groupPicksFirstOfEachKind()
    {
        // The kinds are interleaved so that neither first-of-kind is first overall: session()
        // gives s1 (20, not s2's 90) and weekly() gives w1 (5, not w2's 50).
        const Group g{"g", {weekly("w1", 5), session("s1", 20), session("s2", 90), weekly("w2", 50)}};
        QCOMPARE(g.session()->id, QString("s1"));
        QCOMPARE(g.weekly()->id, QString("w1"));
    }

    // Writes a usage holding a window without a reset time, a window with a reset time to the
    // millisecond, and a group with no windows, then checks the reset encoding and reads the whole
    // usage back.
    void jsonRoundTrip()
    {
        Window reset = weekly("pro-weekly", 75);
        // The time carries milliseconds so the round trip shows they survive as the fraction of
        // the stored seconds.
        reset.resetsAt = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);
        const AntigravityUsage usage{{{"Gemini", {session("5h", 12.5), reset}}, {"Empty", {}}}};
        const QJsonObject json = usage.toJson();

        const QJsonObject w0 = json["groups"][0]["windows"][0].toObject();
        // An absent reset time leaves the key out of the object rather than writing null.
        QVERIFY(!w0.contains("resetsAt"));
        // resetsAt is written as seconds with the milliseconds as fraction, counted from a point
        // 978307200 seconds after the Unix epoch; the expected value subtracts that offset.
        QCOMPARE(json["groups"][0]["windows"][1]["resetsAt"].toDouble(), 1767225600.123 - 978307200.0);

        // Going through JSON text and back makes the numbers pass through their text form, not
        // just a QJsonObject copy.
        const auto back =
            AntigravityUsage::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
        QVERIFY(back);
        // The comparison covers the empty group too, so a group with no windows must survive the
        // trip.
        QCOMPARE(*back, usage);
    }

    void nullResetReadsAsAbsent()
    {
        // An explicit null for resetsAt reads the same as a missing key, and the integer 3 reads
        // as usedPercent 3.0, giving a window equal to one built by session().
        const auto w = Window::fromJson(
            QJsonObject{{"id", "x"}, {"isWeekly", false}, {"usedPercent", 3}, {"resetsAt", QJsonValue()}});
        QVERIFY(w);
        QCOMPARE(*w, session("x", 3));
    }

    // Each row breaks one rule: a missing required key, a value of the wrong JSON type, or a
    // resetsAt that no millisecond count can hold.
    void strictRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("groups missing") << QByteArray(R"({})");
        QTest::newRow("group name missing") << QByteArray(R"({"groups":[{"windows":[]}]})");
        QTest::newRow("windows missing") << QByteArray(R"({"groups":[{"name":"a"}]})");
        QTest::newRow("id missing") << QByteArray(
            R"({"groups":[{"name":"a","windows":[{"isWeekly":true,"usedPercent":1}]}]})");
        QTest::newRow("isWeekly as text") << QByteArray(
            R"({"groups":[{"name":"a","windows":[{"id":"x","isWeekly":"true","usedPercent":1}]}]})");
        QTest::newRow("usedPercent as text") << QByteArray(
            R"({"groups":[{"name":"a","windows":[{"id":"x","isWeekly":true,"usedPercent":"1"}]}]})");
        QTest::newRow("resetsAt as text") << QByteArray(
            R"({"groups":[{"name":"a","windows":[{"id":"x","isWeekly":true,"usedPercent":1,"resetsAt":"soon"}]}]})");
        // 1e300 seconds lies far past what a 64-bit millisecond count holds and -1e300 far before
        // it, so fromJson refuses both rows.
        QTest::newRow("resetsAt past any millisecond count") << QByteArray(
            R"({"groups":[{"name":"a","windows":[{"id":"x","isWeekly":true,"usedPercent":1,"resetsAt":1e300}]}]})");
        QTest::newRow("resetsAt before any millisecond count") << QByteArray(
            R"({"groups":[{"name":"a","windows":[{"id":"x","isWeekly":true,"usedPercent":1,"resetsAt":-1e300}]}]})");
    }

    void strictRead()
    {
        QFETCH(QByteArray, json);
        // Every row is valid JSON, so each refusal comes from fromJson's own checks and not from
        // the document parser.
        QVERIFY(!AntigravityUsage::fromJson(QJsonDocument::fromJson(json).object()));
    }

    // Walks one pair through changes: copies are equal, a reset time on one side breaks equality,
    // matching reset times restore it, and a half-point difference in usedPercent breaks it again.
    void equalityComparesResetTimes()
    {
        Window a = session("s", 10);
        Window b = a;
        QCOMPARE(a, b);
        b.resetsAt = QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC);
        QVERIFY(!(a == b));
        a.resetsAt = b.resetsAt;
        QCOMPARE(a, b);
        b.usedPercent = 10.5;
        QVERIFY(!(a == b));
    }
};

// Runs with a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestAntigravityUsage)
#include "TestAntigravityUsage.moc"
