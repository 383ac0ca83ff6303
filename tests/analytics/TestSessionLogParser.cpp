/*
 * Exercises the session-log parser through QTest data-driven slots. Each test writes JSONL bytes
 * under logs/ in a TempHome, runs parseFile or parseLog on them, and compares the resulting
 * CachedFileV2 record (entries, per-day activity and file fields) against expected values. Lines
 * are built with the LogFixtures helpers, and recordText flattens a record into one string so that
 * a table row can state a whole outcome. The time zone is forced to UTC at startup because dates
 * and hours in the record follow the local zone. Incremental tests pair parseLog with the tail
 * from an earlier parse and require the result to equal a fresh whole-file parse.
 */
#include "LogFixtures.h"
#include "TempHome.h"
#include "analytics/SessionLogParser.h"

#include <QFile>
#include <QTest>
#include <cstdio>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Shared timestamp for most lines. Its Unix second, 1738310400, is what the earliest-timestamp
// checks expect, and with TZ=UTC it falls on 2025-01-31 at hour 8.
const QString T0 = QStringLiteral("2025-01-31T08:00:00.000Z");

// Writes the bytes to logs/<relative> inside the temporary home and parses that path with a fixed
// mtime of 1700000000.5, which fileFields reads back. The relative path is passed along as well,
// because project and sub-agent flags are derived from it.
std::optional<CachedFileV2> parseBytes(TempHome& home, const QByteArray& bytes,
                                       const QString& relative = QStringLiteral("proj/session.jsonl"))
{
    const QString path = home.writeFile(QStringLiteral("logs/") + relative, bytes);
    return parseFile(path, relative, 1700000000.5);
}

// Serialises the objects with jsonLines and hands them to parseBytes, so every line-level test
// goes through the same on-disk path.
std::optional<CachedFileV2> parseLines(TempHome& home, const QList<QJsonObject>& lines,
                                       const QString& relative = QStringLiteral("proj/session.jsonl"))
{
    return parseBytes(home, jsonLines(lines), relative);
}

// Counts the turns on one local day. QMap::value yields a default-constructed contribution when
// the day is absent, so a day with no accepted lines reads as 0 instead of failing.
qint64 turnsOn(const CachedFileV2& file, const QString& day)
{
    return file.activityByDate.value(day).turns;
}

// Joins a count map as key:value pairs in the map's key order. For example, Read:1 and Bash:2
// print as Bash:2,Read:1, and an empty map prints as -.
QString countsText(const QMap<QString, qint64>& counts)
{
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << it.key() + QLatin1Char(':') + QString::number(it.value());
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(','));
}

// What a log's lines left in its record, in one comparable line (all on 2025-01-31, UTC).
QString recordText(const std::optional<CachedFileV2>& file)
{
    // A failed parse (nullopt) collapses to one marker, distinct from an existing record that
    // holds nothing.
    if (!file)
        return QStringLiteral("no record");
    // Entries are listed by their output tokens in record order, so folded or dropped entries show
    // up as a shorter or changed list.
    QStringList outputs;
    for (const CachedEntryV2& e : file->entries)
        outputs << QString::number(e.output);
    // Only 2025-01-31 is read, so activity landing on any other day does not appear in the text.
    const ActivityDayContributionV2 day = file->activityByDate.value(QStringLiteral("2025-01-31"));
    // The earliest timestamp prints as none when it is not below NoTimestampUnix, which is how a
    // record without any accepted timestamp looks.
    return QStringLiteral("earliest=%1 turns=%2 minutes=%3 entries=%4 tools=%5 lines=%6 models=%7")
        .arg(file->earliestTimestampUnix < NoTimestampUnix
                 ? QString::number(qint64(file->earliestTimestampUnix))
                 : QStringLiteral("none"))
        .arg(day.turns)
        .arg(day.activeMinutes)
        .arg(outputs.isEmpty() ? QStringLiteral("-") : outputs.join(QLatin1Char(',')))
        .arg(countsText(day.toolCounts))
        .arg(day.linesWritten)
        .arg(countsText(day.modelCounts));
}

} // namespace

// Each private slot is a test, and a slot named X_data supplies rows that QTest feeds to X, one
// run per row. Every test builds its own TempHome, so no files carry over between tests or rows.
class TestSessionLogParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sets TZ before any parse so that dates and hours come out in UTC; daysFollowTheLocalZone
    // changes it and restores this value.
    void initTestCase() { qputenv("TZ", "UTC"); }

    // Only YYYY-MM-DDTHH:MM:SS with an optional fraction of exactly three digits and a literal Z
    // is accepted. Other fraction widths, offsets, a blank instead of T, impossible dates,
    // trailing text and non-string values are all refused.
    void timestampPatterns_data()
    {
        QTest::addColumn<QJsonValue>("timestamp");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("milliseconds") << QJsonValue(QStringLiteral("2025-01-31T08:00:00.123Z")) << true;
        QTest::newRow("whole seconds") << QJsonValue(QStringLiteral("2025-01-31T08:00:00Z")) << true;
        QTest::newRow("two fraction digits")
            << QJsonValue(QStringLiteral("2025-01-31T08:00:00.12Z")) << false;
        QTest::newRow("four fraction digits")
            << QJsonValue(QStringLiteral("2025-01-31T08:00:00.1234Z")) << false;
        QTest::newRow("offset instead of Z")
            << QJsonValue(QStringLiteral("2025-01-31T08:00:00+00:00")) << false;
        QTest::newRow("blank for T") << QJsonValue(QStringLiteral("2025-01-31 08:00:00.000Z")) << false;
        QTest::newRow("no such day") << QJsonValue(QStringLiteral("2025-02-30T08:00:00Z")) << false;
        QTest::newRow("trailing text") << QJsonValue(QStringLiteral("2025-01-31T08:00:00Zx")) << false;
        QTest::newRow("number") << QJsonValue(1738310400) << false;
    }
    void timestampPatterns()
    {
        QFETCH(QJsonValue, timestamp);
        QFETCH(bool, accepted);
        TempHome home;
        // userLine builds a valid user line at T0. Overwriting only its timestamp keeps every
        // other field valid, so the row tests the timestamp alone.
        QJsonObject line = userLine(T0, QStringLiteral("hello"));
        line.insert(QStringLiteral("timestamp"), timestamp);
        const auto file = parseLines(home, {line});
        QVERIFY(file);
        // A refused timestamp leaves the line out of activity, but the file still yields a record,
        // so the check is a size of 0 rather than a parse failure.
        QCOMPARE(file->activityByDate.size(), accepted ? 1 : 0);
        QCOMPARE(file->earliestTimestampUnix < NoTimestampUnix, accepted);
        // The qint64 cast drops any fraction, so the .123 row compares equal to the whole second
        // as well.
        if (accepted)
            QCOMPARE(qint64(file->earliestTimestampUnix), qint64(1738310400));
    }

    // A version, when present, must be a string of three dot-separated parts, optionally followed
    // by a suffix, and a line without any version is still taken. A refused version drops the
    // line's turn.
    void versionPatterns_data()
    {
        QTest::addColumn<QJsonValue>("version");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three parts") << QJsonValue(QStringLiteral("2.1.3")) << true;
        QTest::newRow("suffix") << QJsonValue(QStringLiteral("2.1.3-beta")) << true;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("two parts") << QJsonValue(QStringLiteral("2.1")) << false;
        QTest::newRow("word") << QJsonValue(QStringLiteral("unknown")) << false;
        QTest::newRow("number") << QJsonValue(2.1) << false;
    }
    void versionPatterns()
    {
        QFETCH(QJsonValue, version);
        QFETCH(bool, accepted);
        TempHome home;
        QJsonObject line = userLine(T0, QStringLiteral("hello"));
        // The absent row leaves the key out entirely rather than inserting an undefined value.
        if (!version.isUndefined())
            line.insert(QStringLiteral("version"), version);
        const auto file = parseLines(home, {line});
        QVERIFY(file);
        QCOMPARE(turnsOn(*file, QStringLiteral("2025-01-31")), accepted ? 1 : 0);
    }

    // Runs the parse under a fixed zone one hour east of UTC.
    void daysFollowTheLocalZone()
    {
        TempHome home;
        // In POSIX TZ syntax, -1 means one hour ahead of UTC. So 23:30 UTC on the 31st becomes
        // 00:30 local on 2025-02-01, which moves the entry's date to the next day and its hour to
        // 0.
        qputenv("TZ", "<+01>-1");
        const auto file =
            parseLines(home, {assistantLine(QStringLiteral("2025-01-31T23:30:00.000Z"),
                                            QStringLiteral("claude-sonnet-4-5"), QStringLiteral("m"),
                                            QStringLiteral("r"), Usage{})});
        // Restored right after parsing, before any QVERIFY can return early, so later tests still
        // see UTC.
        qputenv("TZ", "UTC");
        QVERIFY(file);
        QCOMPARE(file->entries.size(), 1);
        QCOMPARE(file->entries[0].date, QStringLiteral("2025-02-01"));
        QCOMPARE(file->entries[0].hour, 0);
        QVERIFY(file->activityByDate.contains(QStringLiteral("2025-02-01")));
    }

    // A user line is a turn when its content is non-empty text or an array of object blocks
    // without a tool_result. An empty array counts. An empty string, an array containing a
    // tool_result, an array of non-objects, or absent content does not count.
    void userTurns_data()
    {
        QTest::addColumn<QJsonValue>("content");
        QTest::addColumn<int>("turns");
        QTest::newRow("text") << QJsonValue(QStringLiteral("fix the bug")) << 1;
        QTest::newRow("empty text") << QJsonValue(QString()) << 0;
        QTest::newRow("text blocks") << QJsonValue(QJsonArray{QJsonObject{{"type", "text"}, {"text", "hi"}}})
                                     << 1;
        QTest::newRow("tool result") << QJsonValue(QJsonArray{QJsonObject{{"type", "text"}},
                                                              QJsonObject{{"type", "tool_result"}}})
                                     << 0;
        QTest::newRow("empty array") << QJsonValue(QJsonArray{}) << 1;
        QTest::newRow("array of non-objects") << QJsonValue(QJsonArray{1, 2}) << 0;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0;
    }
    void userTurns()
    {
        QFETCH(QJsonValue, content);
        QFETCH(int, turns);
        TempHome home;
        QJsonObject line = userLine(T0, content);
        // For the absent row, the message is replaced with one that has a role but no content key.
        if (content.isUndefined())
            line.insert(QStringLiteral("message"), QJsonObject{{"role", "user"}});
        const auto file = parseLines(home, {line});
        QVERIFY(file);
        QCOMPARE(turnsOn(*file, QStringLiteral("2025-01-31")), turns);
        // Every accepted line counts toward active time, turn or not.
        QCOMPARE(file->activityByDate.value(QStringLiteral("2025-01-31")).activeMinutes, 2);
    }

    // Entries that call the same tools hold one map between them; other calls, or the same
    // tool called another number of times, have their own.
    void entriesCallingTheSameToolsShareOneMap()
    {
        TempHome home;
        const QString model = QStringLiteral("claude-opus-4-1");
        const auto file = parseLines(
            home, {assistantLine(T0, model, "msg_1", "req_1", Usage{1, 1}, {toolUse("Read"), toolUse("Bash")}),
                   assistantLine(T0, model, "msg_2", "req_2", Usage{1, 1}, {toolUse("Read"), toolUse("Bash")}),
                   assistantLine(T0, model, "msg_3", "req_3", Usage{1, 1}, {toolUse("Read")}),
                   assistantLine(T0, model, "msg_4", "req_4", Usage{1, 1}, {toolUse("Read"), toolUse("Read")}),
                   assistantLine(T0, model, "msg_5", "req_5", Usage{1, 1})});
        QVERIFY(file);
        QCOMPARE(file->entries.size(), 5);
        const auto& e = file->entries;
        // Tool counts are keyed by name, so the order of calls in the line does not matter: Read
        // then Bash gives Bash:1, Read:1.
        QCOMPARE(e[0].tools, (QMap<QString, qint64>{{"Bash", 1}, {"Read", 1}}));
        // isSharedWith checks Qt's implicit sharing, so this asserts that the second entry holds
        // the very same map data, not merely an equal copy.
        QVERIFY(e[1].tools.isSharedWith(e[0].tools));
        QCOMPARE(e[2].tools, (QMap<QString, qint64>{{"Read", 1}}));
        // Two Read calls give Read:2, which is a different map from Read:1 and is not shared with
        // it.
        QCOMPARE(e[3].tools, (QMap<QString, qint64>{{"Read", 2}}));
        QVERIFY(e[4].tools.isEmpty());
    }

    // Lines with the same message id and request id fold into one entry at the position of the
    // first such line, carrying the fields of the line with the largest output. Here msg_1/req_1
    // arrives with outputs 5, 40 and 12, so entry 0 gets 40 and the second line's Bash call.
    void duplicateLinesKeepTheLargestOutput()
    {
        TempHome home;
        const QString model = QStringLiteral("claude-opus-4-1");
        const auto file =
            parseLines(home, {assistantLine(T0, model, "msg_1", "req_1", Usage{10, 5}, {toolUse("Read")}),
                              assistantLine(T0, model, "msg_1", "req_1", Usage{10, 40}, {toolUse("Bash")}),
                              assistantLine(T0, model, "msg_2", "req_2", Usage{1, 1}),
                              assistantLine(T0, model, "msg_1", "req_1", Usage{10, 12}, {toolUse("Read")}),
                              // Without a hash, or with another request id, lines are separate entries.
                              assistantLine(T0, model, QString(), QString(), Usage{3, 3}),
                              assistantLine(T0, model, QString(), QString(), Usage{3, 3}),
                              assistantLine(T0, model, "msg_2", "req_3", Usage{1, 1}),
                              // On a tie the first line stays.
                              assistantLine(T0, model, "msg_3", "req_4", Usage{1, 7}, {toolUse("Grep")}),
                              assistantLine(T0, model, "msg_3", "req_4", Usage{1, 7}, {toolUse("Glob")})});
        QVERIFY(file);
        // Nine lines give six entries. The three msg_1 lines fold into one and the msg_3 pair into
        // one, while the two hashless lines and msg_2 under req_3 stay separate.
        QCOMPARE(file->entries.size(), 6);
        // The hash is the message id and the request id joined by a colon.
        QCOMPARE(file->entries[0].hash, std::optional<QByteArray>("msg_1:req_1"));
        QCOMPARE(file->entries[0].output, 40);
        QCOMPARE(file->entries[0].tools, (QMap<QString, qint64>{{"Bash", 1}}));
        QCOMPARE(file->entries[1].hash, std::optional<QByteArray>("msg_2:req_2"));
        // With empty ids no hash is formed at all, so the entry cannot fold with any other.
        QVERIFY(!file->entries[2].hash);
        QCOMPARE(file->entries[4].hash, std::optional<QByteArray>("msg_2:req_3"));
        // Both msg_3 lines have output 7, so the first line's Grep stays and Glob does not.
        QCOMPARE(file->entries[5].tools, (QMap<QString, qint64>{{"Grep", 1}}));

        // req_1 through req_4 each add one model count, recorded under the shortened family name
        // rather than the full model id.
        const auto day = file->activityByDate.value(QStringLiteral("2025-01-31"));
        // One count per request id (lines without one count nothing).
        QCOMPARE(day.modelCounts, (QMap<QString, qint64>{{"Opus", 4}}));
        // Tool uses of discarded duplicates still count as activity.
        QCOMPARE(day.toolCounts, (QMap<QString, qint64>{{"Bash", 1}, {"Glob", 1}, {"Grep", 1}, {"Read", 2}}));
    }

    // A speed value must be exactly fast, null or absent. A line with any other speed string
    // yields no entry and adds neither model nor tool counts. A line without output_tokens also
    // yields no entry but still adds its model and its tools.
    void speedAndIncompleteUsage()
    {
        TempHome home;
        const QString model = QStringLiteral("claude-opus-4-6");
        QJsonObject oddSpeed = assistantLine(T0, model, "a", "ra", Usage{}, {toolUse("Read")});
        QJsonObject fast = assistantLine(T0, model, "b", "rb", Usage{});
        QJsonObject nullSpeed = assistantLine(T0, model, "c", "rc", Usage{});
        QJsonObject noOutput = assistantLine(QStringLiteral("2025-01-31T09:00:00.000Z"), model, "d", "rd",
                                             Usage{}, {toolUse("Edit")});
        // QJsonObject values are copies, so the nested message and usage objects are edited and
        // then written back level by level. An undefined value removes the key instead of setting
        // it.
        const auto setUsage = [](QJsonObject& line, const QString& key, const QJsonValue& value) {
            QJsonObject message = line.value("message").toObject();
            QJsonObject usage = message.value("usage").toObject();
            if (value.isUndefined())
                usage.remove(key);
            else
                usage.insert(key, value);
            message.insert("usage", usage);
            line.insert("message", message);
        };
        setUsage(oddSpeed, "speed", "Fast");
        setUsage(fast, "speed", "fast");
        setUsage(nullSpeed, "speed", QJsonValue::Null);
        setUsage(noOutput, "output_tokens", QJsonValue::Undefined);

        const auto file = parseLines(home, {oddSpeed, fast, nullSpeed, noOutput});
        QVERIFY(file);
        QCOMPARE(file->entries.size(), 2);
        // Entries keep the order of their lines: the fast line first, then the null-speed line,
        // which keeps no speed.
        QCOMPARE(file->entries[0].speed, std::optional<QString>(QStringLiteral("fast")));
        QVERIFY(!file->entries[1].speed);
        const auto day = file->activityByDate.value(QStringLiteral("2025-01-31"));
        // The odd-speed line adds neither its model nor its tool; the one without output does.
        QCOMPARE(day.modelCounts, (QMap<QString, qint64>{{"Opus", 3}}));
        QCOMPARE(day.toolCounts, (QMap<QString, qint64>{{"Edit", 1}}));
        // All four lines count as time: 08:00 and 09:00 are two blocks of 2 minutes.
        QCOMPARE(day.activeMinutes, 4);
    }

    // Lines written come only from calls named exactly Write or Edit. Write counts the newlines in
    // content plus one, so a\nb\nc\n gives 3 + 1 = 4 and a missing content gives 1. Edit gives
    // new_string lines minus old_string lines, floored at zero: 5 - 2 = 3, while 2 - 5 gives 0.
    void linesWritten_data()
    {
        QTest::addColumn<QJsonObject>("call");
        QTest::addColumn<int>("lines");
        QTest::newRow("write with trailing newline") << toolUse("Write", {{"content", "a\nb\nc\n"}}) << 4;
        QTest::newRow("write without content") << toolUse("Write") << 1;
        QTest::newRow("edit grows") << toolUse("Edit",
                                               {{"old_string", "a\nb"}, {"new_string", "1\n2\n3\n4\n5"}})
                                    << 3;
        QTest::newRow("edit shrinks")
            << toolUse("Edit", {{"old_string", "1\n2\n3\n4\n5"}, {"new_string", "a\nb"}}) << 0;
        QTest::newRow("other tool") << toolUse("MultiEdit", {{"new_string", "a\nb\nc"}}) << 0;
        QTest::newRow("lower-case name") << toolUse("write", {{"content", "a\nb"}}) << 0;
    }
    void linesWritten()
    {
        QFETCH(QJsonObject, call);
        QFETCH(int, lines);
        TempHome home;
        const auto file =
            parseLines(home, {assistantLine(T0, "claude-haiku-4-5", "m", "r", Usage{}, {call})});
        QVERIFY(file);
        QCOMPARE(file->entries.size(), 1);
        QCOMPARE(file->entries[0].linesWritten, lines);
        // Whatever lines it adds, the call itself is counted once under its name exactly as given,
        // including the lower-case write.
        QCOMPARE(file->entries[0].tools.value(call.value("name").toString()), 1);
        QCOMPARE(file->activityByDate.value(QStringLiteral("2025-01-31")).linesWritten, lines);
    }

    // Timestamps may come in any order. Consecutive gaps of at most 600 s stay in one block, and
    // each block adds its span in minutes plus 2. For example, 0, 300 and 1200 form the blocks
    // 0–300 (5 + 2) and 1200 (0 + 2), which gives 9.
    void activeMinutes_data()
    {
        QTest::addColumn<QList<qint64>>("seconds");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("none") << QList<qint64>{} << qint64(0);
        QTest::newRow("one") << QList<qint64>{100} << qint64(2);
        QTest::newRow("gap of exactly 600 s") << QList<qint64>{0, 600} << qint64(12);
        QTest::newRow("gap of 601 s") << QList<qint64>{0, 601} << qint64(4);
        QTest::newRow("two blocks, unsorted") << QList<qint64>{1200, 0, 300} << qint64(9);
    }
    void activeMinutes()
    {
        QFETCH(QList<qint64>, seconds);
        QFETCH(qint64, minutes);
        // The table is written in seconds and scaled here to the milliseconds that
        // calculateActiveMinutes takes.
        std::vector<qint64> ms;
        for (qint64 s : seconds)
            ms.push_back(s * 1000);
        QCOMPARE(calculateActiveMinutes(ms), minutes);
    }

    // Each row places bytes that are not valid UTF-8 among valid user lines, and the whole file
    // must then fail. This holds whether the bad line would otherwise be accepted, refused as
    // JSON, or skipped as too long. It also covers overlong encodings and a lone surrogate half.
    void unreadableOrInvalidUtf8GivesNothing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("lastWithoutLf");
        const QByteArray ts = "\"timestamp\":\"" + T0.toUtf8() + "\"";
        QTest::newRow("in a usable line")
            << "{\"type\":\"user\",\"message\":{\"content\":\"caf\xe9\"}," + ts + "}" << false;
        // The bad line comes last with no trailing newline, so the final unterminated line is
        // checked too.
        QTest::newRow("in the last line, no LF")
            << "{\"type\":\"user\",\"message\":{\"content\":\"caf\xe9\"}," + ts + "}" << true;
        // Lines the JSON parser refuses for something else before it gets to the bytes.
        QTest::newRow("in an unclosed string") << "{" + ts + ",\"x\":\"caf\xe9" << false;
        QTest::newRow("in a line missing a colon") << "{" + ts + ",\"x\" \"caf\xe9\"}" << false;
        QTest::newRow("in a line that is no JSON") << QByteArray("caf\xe9 \xff\xfe") << false;
        // The 2048 filler bytes exceed the 1024-byte line limit this test passes, yet the bad byte
        // still fails the file.
        QTest::newRow("in a line too long to read")
            << "{\"x\":\"" + QByteArray(2048, 'y') + "\xe9\"}" << false;
        QTest::newRow("overlong encoding") << "{" + ts + ",\"x\":\"\xc0\xaf\"}" << false;
        QTest::newRow("surrogate half") << "{" + ts + ",\"x\":\"\xed\xa0\x80\"}" << false;
    }
    void unreadableOrInvalidUtf8GivesNothing()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, lastWithoutLf);
        TempHome home;
        const QByteArray fine = jsonLine(userLine(T0, QStringLiteral("fine")));
        // Without lastWithoutLf, the bad line sits between two fine lines and every line ends in
        // an LF.
        const QByteArray bytes = lastWithoutLf ? fine + '\n' + line : fine + '\n' + line + '\n' + fine + '\n';
        const QString relative = QStringLiteral("proj/session.jsonl");
        const QString path = home.writeFile(QStringLiteral("logs/") + relative, bytes);
        // Filled in through the out-parameter that parseFile takes before the line limit; its
        // value is not checked here.
        qint64 skipped = 0;
        // The arguments after the path are the relative path, an mtime of 1, the out-parameter and
        // a 1024-byte maximum line length.
        QVERIFY(!parseFile(path, relative, 1, &skipped, 1024));
        // The same file without the bad bytes parses.
        QByteArray clean = bytes;
        // Replacing every byte that the rows use as invalid UTF-8 with e keeps each line's
        // structure. A successful parse of the cleaned file therefore shows that the failure came
        // from the encoding.
        for (const char bad : {'\xe9', '\xff', '\xfe', '\xc0', '\xaf', '\xed', '\xa0', '\x80'})
            clean.replace(bad, 'e');
        QVERIFY(parseFile(home.writeFile(QStringLiteral("logs/clean.jsonl"), clean), relative, 1, &skipped,
                          1024));
        // A path that does not exist also gives no record.
        QVERIFY(
            !parseFile(home.filePath(QStringLiteral("missing.jsonl")), QStringLiteral("p/missing.jsonl"), 0));
    }

    // Which raw lines count, and for what: a line the JSON parser refuses counts for nothing,
    // its time included; bytes that are no UTF-8 fail the whole file.
    void rawLinesAcceptedOrRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("record");
        const QByteArray ts = "\"timestamp\":\"2025-01-31T08:00:00.000Z\"";
        const QByteArray user = "{\"type\":\"user\"," + ts + ",\"message\":{\"content\":\"hi\"}}";
        // Builds one raw assistant line with fixed ids m and r, the given content blocks and the
        // given output token text (5 by default), so a row can vary only the part under test.
        const auto assistant = [&](const QByteArray& content, const QByteArray& output = "5") {
            return "{\"type\":\"assistant\"," + ts +
                   ",\"requestId\":\"r\",\"message\":{\"id\":\"m\",\"model\":\"claude-opus-4\",\"content\":"
                   "[" +
                   content + "],\"usage\":{\"input_tokens\":1,\"output_tokens\":" + output + "}}}";
        };
        // Swaps the quoted hi in the user line for raw JSON text, so odd strings or extra members
        // can be spliced in byte for byte.
        const auto userWith = [&](const char* content) {
            return QByteArray(user).replace("\"hi\"", content);
        };
        const QByteArray read = "{\"type\":\"tool_use\",\"name\":\"Read\",\"input\":{}}";
        // The lone user line at T0: one turn and two active minutes.
        const QString userOnly =
            QStringLiteral("earliest=1738310400 turns=1 minutes=2 entries=- tools=- lines=0 models=-");
        // The assistant line with one Read call: an entry with output 5, one Opus model count and
        // no turn.
        const QString readCall = QStringLiteral(
            "earliest=1738310400 turns=0 minutes=2 entries=5 tools=Read:1 lines=0 models=Opus:1");
        // No line accepted: a record still exists, but it has no timestamp and no activity.
        const QString nothing =
            QStringLiteral("earliest=none turns=0 minutes=0 entries=- tools=- lines=0 models=-");

        QTest::newRow("user line") << user + '\n' << userOnly;
        QTest::newRow("assistant line") << assistant(read) + '\n' << readCall;
        QTest::newRow("both, the last without LF")
            << user + '\n' + assistant(read)
            << QStringLiteral(
                   "earliest=1738310400 turns=1 minutes=2 entries=5 tools=Read:1 lines=0 models=Opus:1");
        // The cut line is not valid JSON and is ignored, while the complete first line still
        // counts.
        QTest::newRow("last line cut") << user + '\n' + assistant(read).left(90) << userOnly;
        // Blank lines and surrounding spaces, tabs and CRs are ignored around an otherwise valid
        // line.
        QTest::newRow("blank lines and blanks around") << " \t\n\r\n  " + user + " \t\r\n \n\n" << userOnly;
        QTest::newRow("CRLF lines") << user + "\r\n" + assistant(read) + "\r\n"
                                    << QStringLiteral("earliest=1738310400 turns=1 minutes=2 entries=5 "
                                                      "tools=Read:1 lines=0 models=Opus:1");
        // Lines that parse but are not objects, and an empty object, add nothing and do not stop
        // the user line that follows.
        QTest::newRow("scalars and arrays") << "[1,2]\n\"text\"\n42\nnull\n{}\n" + user + '\n' << userOnly;
        QTest::newRow("missing closing brace") << user.chopped(1) + '\n' << nothing;
        // Two objects on one line make the whole line invalid rather than being read as two lines.
        QTest::newRow("two objects on one line") << user + ' ' + user + '\n' << nothing;
        // A lone CR does not end a line, so the two objects stay on one invalid line.
        QTest::newRow("two objects split by a CR") << user + '\r' + user + '\n' << nothing;
        // An object split over two lines leaves two invalid halves, and neither is used.
        QTest::newRow("one object over two lines")
            << "{\"type\":\"user\"," + ts + ",\n\"message\":{\"content\":\"hi\"}}\n"
            << nothing;
        QTest::newRow("trailing garbage") << user + "x\n" << nothing;
        QTest::newRow("trailing comma") << user.chopped(1) + ",}\n" << nothing;
        // JSON is read strictly. A raw control character, an unknown escape, a lone surrogate, a
        // leading zero or a byte order mark each refuses the line, while a valid escaped surrogate
        // pair is taken.
        QTest::newRow("raw tab in a string") << userWith("\"h\ti\"") + '\n' << nothing;
        QTest::newRow("unknown escape") << userWith("\"h\\xi\"") + '\n' << nothing;
        QTest::newRow("lone low surrogate") << userWith("\"\\udc00\"") + '\n' << nothing;
        QTest::newRow("surrogate pair") << userWith("\"\\ud83d\\ude00\"") + '\n' << userOnly;
        QTest::newRow("leading zero") << userWith("\"hi\",\"n\":01") + '\n' << nothing;
        QTest::newRow("byte order mark") << "\xef\xbb\xbf" + user + '\n' << nothing;
        // The second line has a trailing comma and is refused without affecting the first. Its
        // 07:00 time does not become the earliest timestamp.
        QTest::newRow("bad line among good")
            << user + "\n{\"type\":\"user\",\"timestamp\":\"2025-01-31T07:00:00.000Z\",}\n"
            << userOnly;
        QTest::newRow("no UTF-8 in a refused line") << user + "\n{\"x\":\"\xff\"\n"
                                                    << QStringLiteral("no record");
        // When the type key repeats at line level, the last value wins, so this line is read as a
        // user line.
        QTest::newRow("type repeated: the last counts")
            << "{\"type\":\"assistant\",\"type\":\"user\"," + ts + ",\"message\":{\"content\":\"hi\"}}\n"
            << userOnly;
        QTest::newRow("escaped key") << "{\"t\\u0079pe\":\"user\"," + ts +
                                            ",\"message\":{\"content\":\"hi\"}}\n"
                                     << userOnly;
        // Inside a content block the first occurrence of a key wins, unlike the line-level type,
        // so the second name is ignored.
        QTest::newRow("tool name repeated: the first counts")
            << assistant("{\"type\":\"tool_use\",\"name\":\"Read\",\"name\":\"Bash\"}") + '\n'
            << readCall;
        // A block whose first type is text is no tool call, but the entry and its model count
        // remain.
        QTest::newRow("block type repeated: the first counts")
            << assistant("{\"type\":\"text\",\"type\":\"tool_use\",\"name\":\"Read\"}") + '\n'
            << QStringLiteral(
                   "earliest=1738310400 turns=0 minutes=2 entries=5 tools=- lines=0 models=Opus:1");
        // A single non-object element in content discards the tool counts of the whole line, while
        // the entry and the model count stay.
        QTest::newRow("content with a non-object")
            << assistant(read + ",1") + '\n'
            << QStringLiteral(
                   "earliest=1738310400 turns=0 minutes=2 entries=5 tools=- lines=0 models=Opus:1");
        QTest::newRow("escaped line feeds in a Write")
            << assistant("{\"type\":\"tool_use\",\"name\":\"Write\",\"input\":{\"content\":"
                         "\"a\\nb\\\\nc\\u000ad\"}}") +
                   '\n'
            << QStringLiteral(
                   "earliest=1738310400 turns=0 minutes=2 entries=5 tools=Write:1 lines=3 models=Opus:1");
        // An output of 5.0 is not taken as an integer, so the line yields no entry, yet its tool
        // and its model still count.
        QTest::newRow("output not an integer")
            << assistant(read, "5.0") + '\n'
            << QStringLiteral(
                   "earliest=1738310400 turns=0 minutes=2 entries=- tools=Read:1 lines=0 models=Opus:1");
    }
    void rawLinesAcceptedOrRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, record);
        TempHome home;
        QCOMPARE(recordText(parseBytes(home, bytes)), record);
    }

    // Parsing two files through one StringPool makes equal texts and equal tool maps share data
    // across the two records. A journal line decoded with the same pool shares with them too, and
    // each record still equals one parsed without any pool.
    void recordsShareRepeatedTexts()
    {
        TempHome home;
        const QString model = QStringLiteral("claude-opus-4-1");
        const QJsonObject edit = toolUse("Edit", {{"new_string", "a\nb"}, {"old_string", "a"}});
        const QByteArray bytes = jsonLines({
            assistantLine(T0, model, "m1", "r1", {10, 5}, {edit}),
            assistantLine("2025-01-31T08:03:00.000Z", "claude-sonnet-4", "m2", "r2", {1, 2}),
            assistantLine("2025-01-31T08:04:00.000Z", model, "m3", "r3", {1, 2}, {edit}),
        });
        const QString a = home.writeFile(QStringLiteral("logs/p/a.jsonl"), bytes);
        const QString b = home.writeFile(QStringLiteral("logs/q/b.jsonl"), bytes);
        StringPool strings;
        // The arguments between the mtime and the pool are null, false, null and the default line
        // limit; only the pool is under test here.
        const auto first = parseLog(a, QStringLiteral("p/a.jsonl"), 1, nullptr, false, nullptr,
                                    DefaultMaxLineBytes, &strings);
        const auto second = parseLog(b, QStringLiteral("q/b.jsonl"), 1, nullptr, false, nullptr,
                                     DefaultMaxLineBytes, &strings);
        QVERIFY(first && second);
        // Both files hold the same bytes, so their entries compare equal even though the paths
        // differ.
        QCOMPARE(first->file.entries, second->file.entries);
        QCOMPARE(first->file, *parseFile(a, QStringLiteral("p/a.jsonl"), 1)); // same record without the pool
        const CachedEntryV2& e1 = first->file.entries[0];
        const CachedEntryV2& e3 = second->file.entries[2];
        // e1 and e3 come from different files but share the day, the model and the same Edit call,
        // so their date, model and tools hold the same data.
        QVERIFY(e1.date.isSharedWith(e3.date));
        QVERIFY(e1.model.isSharedWith(e3.model));
        QVERIFY(e1.tools.isSharedWith(e3.tools));
        // The day key in the activity map shares with the entry dates as well.
        QVERIFY(first->file.activityByDate.firstKey().isSharedWith(e3.date));

        // A record read back from the cache's text shares with the pool too.
        const std::optional<std::string> encoded = encodeCachedFile(first->file);
        QVERIFY(encoded);
        // encodeJournalLine takes the path and a pointer to the encoded record, and its text ends
        // in an LF that decodeJournalLine is not given.
        std::string text = encodeJournalLine(a, &*encoded);
        text.pop_back(); // the LF
        const auto line = decodeJournalLine(text, &strings);
        QVERIFY(line && line->file);
        QCOMPARE(*line->file, first->file);
        // Entry 1 of the decoded record is the 08:03 line. Its date shares with e1, and its model
        // shares with entry 1 of the other file's record.
        QVERIFY(line->file->entries[1].date.isSharedWith(e1.date));
        QVERIFY(line->file->entries[1].model.isSharedWith(second->file.entries[1].model));
    }

    void unicodeSeparatorsStayInsideTheLine()
    {
        TempHome home;
        // The separators are valid raw inside JSON strings; a split there would lose the usage.
        const QString text = QStringLiteral("a\u2028b\u2029c\u0085d");
        const auto file = parseLines(home, {assistantLine(T0, "claude-sonnet-4-5", "m", "r", Usage{7, 9},
                                                          {QJsonObject{{"type", "text"}, {"text", text}}}),
                                            userLine(T0, text)});
        QVERIFY(file);
        QCOMPARE(file->entries.size(), 1);
        // Output 9 is still present, which shows the assistant line was read whole.
        QCOMPARE(file->entries[0].output, 9);
        QCOMPARE(turnsOn(*file, QStringLiteral("2025-01-31")), 1);
    }

    void crlfAndMissingFinalNewline()
    {
        TempHome home;
        // The lines are a user line ended by CRLF, an empty CRLF line, and an assistant line
        // without any final newline.
        const QByteArray bytes = jsonLine(userLine(T0, QStringLiteral("one"))) + "\r\n\r\n" +
                                 jsonLine(assistantLine(T0, "claude-sonnet-4-5", "m", "r", Usage{1, 2}));
        const auto file = parseBytes(home, bytes);
        QVERIFY(file);
        QCOMPARE(file->entries.size(), 1);
        QCOMPARE(turnsOn(*file, QStringLiteral("2025-01-31")), 1);
    }

    void linesLongerThanOneRead()
    {
        TempHome home;
        // Lines that straddle the reader's chunks, one longer than a chunk, and no final newline.
        QByteArray bytes;
        // Twelve lines of about 300 KiB each come first, then a 3 MiB user line, then a last line
        // without an LF.
        const QString filler(300 * 1024, QLatin1Char('x'));
        for (int i = 0; i < 12; ++i) {
            bytes += jsonLine(assistantLine(T0, "claude-sonnet-4-5", QStringLiteral("m%1").arg(i), "r",
                                            Usage{1, i}, {QJsonObject{{"type", "text"}, {"text", filler}}})) +
                     '\n';
        }
        // Under parseFile's default line limit this 3 MiB line is still accepted and counts as the
        // one turn.
        bytes += jsonLine(userLine(T0, QString(3 * 1024 * 1024, QLatin1Char('y')))) + '\n';
        bytes += jsonLine(assistantLine(T0, "claude-sonnet-4-5", "last", "r", Usage{1, 99}));
        const auto file = parseBytes(home, bytes);
        QVERIFY(file);
        // The twelve filler entries plus the last one: ids m0 to m11 and last all differ, so none
        // of them fold together.
        QCOMPARE(file->entries.size(), 13);
        QCOMPARE(file->entries.last().output, 99);
        QCOMPARE(turnsOn(*file, QStringLiteral("2025-01-31")), 1);
    }

    // project is the first folder of the relative path, and a subagents folder below it marks a
    // sidechain. sessionId is the first non-empty id met in line order. earliestTimestampUnix is
    // the smallest accepted time, not the first line's time.
    void fileFields()
    {
        TempHome home;
        QJsonObject first = userLine(QStringLiteral("2025-01-31T09:00:00Z"), QStringLiteral("a"));
        // An empty session id on the first line is passed over in favour of s-1 on the second.
        first.insert(QStringLiteral("sessionId"), QString());
        QJsonObject second = userLine(QStringLiteral("2025-01-31T08:00:00.250Z"), QStringLiteral("b"));
        second.insert(QStringLiteral("sessionId"), QStringLiteral("s-1"));
        QJsonObject third = userLine(T0, QStringLiteral("c"));
        third.insert(QStringLiteral("sessionId"), QStringLiteral("s-2"));
        const auto file =
            parseLines(home, {first, second, third}, QStringLiteral("proj-a/s/subagents/agent.jsonl"));
        QVERIFY(file);
        QCOMPARE(file->project, QStringLiteral("proj-a"));
        QVERIFY(file->isSidechain);
        QCOMPARE(file->sessionId, std::optional<QString>(QStringLiteral("s-1")));
        // T0 on the third line is earlier than both 08:00:00.250 and 09:00, so it is the earliest.
        QCOMPARE(file->earliestTimestampUnix, 1738310400.0);
        // The mtime that parseBytes passes comes back unchanged.
        QCOMPARE(file->mtimeUnix, 1700000000.5);

        // "subagents" as the first folder has no "/" before it: not a sub-agent log.
        const auto top = parseLines(home, {third}, QStringLiteral("subagents/a.jsonl"));
        QVERIFY(top);
        QVERIFY(!top->isSidechain);
        QCOMPARE(top->project, QStringLiteral("subagents"));
    }

    // Lines that are not JSON, not objects, missing a timestamp, or cut short still give a record,
    // with no entries, no days, no session id and NoTimestampUnix as the earliest time.
    void unusableLinesStillGiveARecord()
    {
        TempHome home;
        // The last line is cut after the timestamp and has no closing brace.
        const QByteArray bytes =
            "not json\n[1,2]\n{\"type\":\"user\"}\n{\"timestamp\":\"" + T0.toUtf8() + "\",";
        const auto file = parseBytes(home, bytes);
        QVERIFY(file);
        QVERIFY(file->entries.isEmpty());
        QVERIFY(file->activityByDate.isEmpty());
        QVERIFY(!file->sessionId);
        QCOMPARE(file->earliestTimestampUnix, NoTimestampUnix);
    }

    // Each row gives the file before and after a change. resumed says whether parseLog, given the
    // first parse's tail, continues from the old end (append) or starts over (a rewrite in place,
    // or another file renamed onto the path).
    void grownLogMatchesAWholeParse_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("how"); // "append", "rewrite" (same file), "replace" (another file)
        QTest::addColumn<bool>("resumed");

        const QString model = QStringLiteral("claude-opus-4-1");
        const QJsonObject edit = toolUse("Edit", {{"new_string", "a\nb\nc"}, {"old_string", "a"}});
        const QByteArray base = jsonLines({
            userLine(T0, "start"),
            assistantLine(T0, model, "m1", "r1", {10, 5}, {edit}),
            assistantLine("2025-01-31T08:03:00.000Z", model, "", "", {1, 2}),
        });
        // The same message again with more output: it replaces the earlier entry in place.
        const QByteArray more =
            jsonLine(assistantLine("2025-01-31T08:04:00.000Z", model, "m1", "r1", {10, 50})) + '\n';
        const QByteArray next = jsonLines({
            userLine("2025-01-31T08:30:00.000Z", "again"),
            assistantLine("2025-02-01T09:00:00Z", "claude-sonnet-4", "m2", "r2", {3, 4}),
        });
        // A same-length rewrite leaves the file size unchanged, yet it is expected to be no
        // continuation.
        QByteArray changed = base;
        changed.replace("\"start\"", "\"begin\""); // same length, other bytes

        QTest::newRow("one line appended") << base << base + more << "append" << true;
        QTest::newRow("several lines appended") << base << base + more + next << "append" << true;
        // The old end falls in the middle of a line; after the append, the whole line is read.
        QTest::newRow("line cut at the old end")
            << base + more.left(more.size() / 2) << base + more + next << "append" << true;
        // A whole line without its LF yet counts once it is read again, not twice.
        const QByteArray turn = jsonLine(userLine("2025-01-31T08:05:00.000Z", "more"));
        QTest::newRow("last line had no LF yet")
            << base + turn << base + turn + '\n' + next << "append" << true;
        // Message and request ids outside ASCII (a NUL, a line separator) repeated past the old
        // end: the kept state finds them again.
        const QString id = QStringLiteral("m\u00e9\u2028") + QChar(0) + QStringLiteral("\U0001F600");
        const QString request = QStringLiteral("r\u00fc") + QChar(0);
        const QByteArray unusual = jsonLines({
            assistantLine(T0, model, id, request, {10, 5}),
            assistantLine(T0, model, "", request, {3, 4}),
        });
        const QByteArray unusualMore = jsonLines({
            assistantLine("2025-01-31T08:06:00.000Z", model, id, request, {10, 40}),
            assistantLine("2025-01-31T08:07:00.000Z", "claude-sonnet-4", "m9", request, {1, 1}),
        });
        QTest::newRow("unusual ids again after the old end")
            << unusual << unusual + unusualMore << "append" << true;
        // Enough messages and requests that their tables grow, an empty request id among them;
        // after the old end some come again (more output, the same request) and new ones follow.
        QList<QJsonObject> many;
        QList<QJsonObject> manyMore;
        // Sixty lines alternate between two model ids. Every third message repeats later with
        // output 100 + i, and each i also adds a new n/s pair, so the added part holds 80 lines
        // plus the empty-request line.
        for (int i = 0; i < 60; ++i) {
            const QString n = QString::number(i);
            many << assistantLine(T0, i % 2 ? model : QStringLiteral("claude-haiku-4"), "m" + n, "r" + n,
                                  {1, i});
            if (i % 3 == 0)
                manyMore << assistantLine("2025-01-31T09:00:00.000Z", model, "m" + n, "r" + n, {1, 100 + i});
            manyMore << assistantLine("2025-01-31T09:01:00.000Z", model, "n" + n, "s" + n, {2, i});
        }
        // Inserting an empty requestId makes the key present with an empty value, whatever
        // assistantLine did with the empty argument.
        QJsonObject emptyRequest = assistantLine(T0, model, "e", "", {1, 1});
        emptyRequest.insert(QStringLiteral("requestId"), QString());
        many << emptyRequest;
        manyMore << emptyRequest;
        QTest::newRow("many ids again after the old end")
            << jsonLines(many) << jsonLines(many) + jsonLines(manyMore) << "append" << true;
        // So much added that the tables are sized for it before the first new line: what
        // they held must still be found.
        const QJsonObject bulky = userLine("2025-01-31T09:02:00.000Z", QString(300 * 1024, QLatin1Char('x')));
        QTest::newRow("many ids again after a large growth")
            << jsonLines(many) << jsonLines(many) + jsonLines(QList<QJsonObject>{bulky} + manyMore)
            << "append" << true;
        // The first part has no assistant lines at all, so every message arrives after the old
        // end.
        const QByteArray turnsOnly = jsonLines({userLine(T0, "one"), userLine(T0, "two")});
        QTest::newRow("first messages after the old end")
            << turnsOnly << turnsOnly + base + more << "append" << true;
        // All three rows expect no resume: either the bytes before the old end differ or the path
        // now names another file.
        QTest::newRow("rewritten, same size") << base << changed << "rewrite" << false;
        QTest::newRow("rewritten in place, larger") << base << changed + next << "rewrite" << false;
        QTest::newRow("replaced by a larger file") << base << base + next << "replace" << false;
    }
    void grownLogMatchesAWholeParse()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, how);
        QFETCH(bool, resumed);
        TempHome home;
        const QString relative = QStringLiteral("proj/session.jsonl");
        const QString path = home.writeFile(QStringLiteral("logs/") + relative, before);
        // The last argument asks for a tail to be returned; with no earlier tail this is a whole
        // parse, not a resume.
        const auto first = parseLog(path, relative, 1.0, nullptr, true);
        QVERIFY(first && first->tail);
        QVERIFY(!first->resumed);

        if (how == QLatin1String("append")) {
            // Only the bytes past the old size are written, so the part already parsed stays byte
            // for byte the same.
            QVERIFY(after.startsWith(before));
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(after.mid(before.size())), after.size() - before.size());
        } else if (how == QLatin1String("rewrite")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(after), after.size());
        } else {
            const QString other = home.writeFile(QStringLiteral("logs/other.jsonl"), after);
            // Renaming another file over the path puts a different file behind the same name, and
            // the row expects no resume from it.
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        }

        const auto grown = parseLog(path, relative, 2.0, first->tail.get(), true);
        const auto whole = parseFile(path, relative, 2.0);
        QVERIFY(grown && whole);
        QCOMPARE(grown->resumed, resumed);
        // Whether resumed or not, the record must equal a fresh whole-file parse with the same
        // mtime.
        QCOMPARE(grown->file, *whole);
        QVERIFY(grown->tail);

        // And once more from where the second parse ended.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // The appended line repeats m2/r2 with a larger output and has no LF.
        f.write(jsonLine(assistantLine("2025-02-01T09:05:00Z", "claude-sonnet-4", "m2", "r2", {3, 9})));
        f.close();
        // false asks for no new tail, so again->tail is null, while the resume from grown's tail
        // still happens.
        const auto again = parseLog(path, relative, 3.0, grown->tail.get(), false);
        const auto wholeAgain = parseFile(path, relative, 3.0);
        QVERIFY(again && wholeAgain);
        QVERIFY(again->resumed);
        QVERIFY(!again->tail);
        QCOMPARE(again->file, *wholeAgain);
    }

    // A tail is used up by the resume that takes it. Passing the same tail again gives a whole
    // parse, which yields an equal record.
    void aTailServesOneResumeOnly()
    {
        TempHome home;
        const QString relative = QStringLiteral("proj/session.jsonl");
        const QByteArray first = jsonLines({
            userLine(T0, "start"),
            assistantLine(T0, "claude-opus-4-1", "m1", "r1", {10, 5}),
        });
        const QString path = home.writeFile(QStringLiteral("logs/") + relative, first);
        const auto start = parseLog(path, relative, 1.0, nullptr, true);
        QVERIFY(start && start->tail);

        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(jsonLine(assistantLine("2025-01-31T08:04:00.000Z", "claude-opus-4-1", "m1", "r1", {10, 50})));
        // The LF is written separately so the appended line ends complete before the whole parse
        // reads it.
        f.write("\n");
        f.close();
        const auto whole = parseFile(path, relative, 2.0);
        QVERIFY(whole);
        const auto resumed = parseLog(path, relative, 2.0, start->tail.get(), true);
        QVERIFY(resumed && resumed->resumed);
        QCOMPARE(resumed->file, *whole);
        // The state went into the new tail; the old one now means a whole parse.
        const auto again = parseLog(path, relative, 2.0, start->tail.get(), false);
        QVERIFY(again && !again->resumed);
        QCOMPARE(again->file, *whole);
    }

    // For ids with the lower-case prefix these rows share, the next hyphen-separated word is
    // returned capitalised, so claude-fable-opus gives Fable, not Opus. Ids without that exact
    // prefix, including the capitalised one and the angle-bracketed one, come back unchanged.
    void shortModelName_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("family");
        QTest::newRow("opus") << "claude-opus-4-1"
                              << "Opus";
        QTest::newRow("sonnet") << "claude-sonnet-4-5-20250929"
                                << "Sonnet";
        QTest::newRow("haiku") << "claude-haiku-4-5"
                               << "Haiku";
        QTest::newRow("fable first") << "claude-fable-opus"
                                     << "Fable";
        QTest::newRow("capitals") << "Claude-Opus"
                                  << "Claude-Opus";
        QTest::newRow("synthetic") << "<synthetic>"
                                   << "<synthetic>";
    }
    void shortModelName()
    {
        QFETCH(QString, model);
        QFETCH(QString, family);
        QCOMPARE(CostParser::shortModelName(model), family);
    }
};

// Runs the tests under a QCoreApplication without a GUI. The .moc include supplies the meta-object
// code for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSessionLogParser)
#include "TestSessionLogParser.moc"
