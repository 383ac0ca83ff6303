/*
 * Checks SwitchJournal, which keeps one pending switch note per tool: begin writes it, pending
 * reads it back, and finish clears it. A note that cannot be read or parsed still yields an entry,
 * but one with an empty provider, so no tool claims it. A WARN line in the log names the file and
 * the reason.
 */
#include "HostileFile.h"
#include "TempHome.h"

#include "platform/BoundedFile.h"
#include "platform/SwitchJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace vondrel;
using vondrel::test::TempHome;

class TestSwitchJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A Codex switch that starts and ends while a Claude switch's note waits for its repair
    // leaves that note alone.
    void eachToolKeepsItsOwnNote()
    {
        TempHome home;
        const SwitchJournal::Entry claude{QStringLiteral("claude"), QStringLiteral("A"), QStringLiteral("B")};
        // Claude's note is begun first and left open while Codex's note is begun and finished, so
        // finishing one tool must not touch the other's note.
        QVERIFY(SwitchJournal::begin(claude));
        QVERIFY(SwitchJournal::begin({QStringLiteral("codex"), QStringLiteral("C"), QStringLiteral("D")}));
        QVERIFY(SwitchJournal::finish(QStringLiteral("codex")));

        // The pending entry must compare equal to what was begun, field by field.
        QCOMPARE(SwitchJournal::pending(QStringLiteral("claude")), std::optional(claude));
        QVERIFY(!SwitchJournal::pending(QStringLiteral("codex")));
        QVERIFY(SwitchJournal::finish(QStringLiteral("claude")));
        QVERIFY(!SwitchJournal::pending(QStringLiteral("claude")));
    }

    // A note that cannot be read is no tool's, so nothing acts on it; the log says which file
    // was passed over and why.
    void unreadableNoteIsSkippedWithALine_data()
    {
        // For "text:" rows, everything after the five-character prefix is written into the note as
        // is.
        QTest::addColumn<QString>("kind"); // a hostile kind, or "text:" and the content
        QTest::addColumn<QString>("reason");
        QTest::newRow("unreadable") << "unreadable"
                                    << "cannot be read: Permission denied";
        QTest::newRow("folder") << "folder"
                                << "is not a regular file";
        QTest::newRow("FIFO") << "fifo"
                              << "is not a regular file";
        QTest::newRow("too large") << "huge"
                                   << "is larger than";
        // The reason ends at the open parenthesis, because the parser's own message that follows
        // is not fixed here.
        QTest::newRow("not JSON") << "text:{\"provider\": \"claude\", "
                                  << "is not a switch journal (";
        QTest::newRow("not an object") << "text:[\"claude\"]"
                                       << "is not a switch journal (not an object)";
    }
    void unreadableNoteIsSkippedWithALine()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TempHome home;
        // The journal path is taken for "claude" only, so each row spoils that one tool's note.
        const QString path = SwitchJournal::path(QStringLiteral("claude"));
        if (kind.startsWith("text:")) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind.mid(5).toUtf8());
        } else {
            // One byte over the config limit, so the "huge" kind is larger than a reader allows.
            QVERIFY(test::makeHostile(path, kind, BoundedFile::Limit::config + 1));
        }

        std::optional<SwitchJournal::Entry> entry;
        {
            // pending() runs only inside this scope. The guard ends before the checks run.
            const test::WithoutPermissionOverride asUser;
            entry = SwitchJournal::pending(QStringLiteral("claude"));
        }

        // An entry still comes back, not an empty optional, but its provider is empty.
        QVERIFY(entry);
        QCOMPARE(entry->provider, QString());
        const QByteArray log = home.logText();
        // The log line must name the skipped path. The reason is checked separately below, since
        // it follows the path.
        QVERIFY2(log.contains("[WARN] [SwitchJournal] skipped: " + path.toUtf8()), log.constData());
        QVERIFY2(log.contains(reason.toUtf8()), log.constData());
    }
};

QTEST_GUILESS_MAIN(TestSwitchJournal)
#include "TestSwitchJournal.moc"
