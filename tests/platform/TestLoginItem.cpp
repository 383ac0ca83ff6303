/*
 * Checks the desktop-entry autostart item in four ways. First, how an executable path becomes the
 * quoted Exec value and parses back. Second, how registering and unregistering write and remove
 * the entry under the autostart folder. Third, how the keys of an existing entry turn into a
 * status. Last, that a path which cannot be written as one Exec line is refused and leaves no
 * file. Each case that touches files works in its own TempHome.
 */
#include "TempHome.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTest>

using namespace vondrel;

class TestLoginItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected values are C++ literals. Inside the quotes, a quote, backtick or dollar gets a
    // backslash that is doubled again, a backslash becomes four, and a percent is doubled. A line
    // feed, a tab or an empty path gives an empty value, meaning no Exec can be made.
    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/vondrel"
                               << "\"/usr/bin/vondrel\"";
        QTest::newRow("blank") << "/opt/my apps/vondrel"
                               << "\"/opt/my apps/vondrel\"";
        QTest::newRow("quote") << "/opt/a\"b/vondrel"
                               << "\"/opt/a\\\\\"b/vondrel\"";
        QTest::newRow("backtick and dollar") << "/opt/`x`$HOME/v"
                                             << "\"/opt/\\\\`x\\\\`\\\\$HOME/v\"";
        QTest::newRow("backslash") << "/opt/a\\b/v"
                                   << "\"/opt/a\\\\\\\\b/v\"";
        QTest::newRow("percent") << "/opt/100%/v"
                                 << "\"/opt/100%%/v\"";
        QTest::newRow("line feed") << "/opt/a\nb/v"
                                   << "";
        QTest::newRow("tab") << "/opt/a\tb/v"
                             << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(AutostartLoginItem::execValue(path), exec);
        // Only a value that could be made is checked to parse back, so programOfExec must undo
        // execValue exactly.
        if (!exec.isEmpty())
            QCOMPARE(AutostartLoginItem::programOfExec(exec), path);
    }

    void registerAndStatus()
    {
        test::TempHome home;
        const QString path = QStringLiteral("/opt/Vondrel 2/vondrel");
        AutostartLoginItem item(path);
        // The entry's place follows Paths::autostartDir, which resolves inside the temporary home.
        QCOMPARE(item.entryPath(), Paths::autostartDir() + QStringLiteral("/vondrel.desktop"));
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
        QString error;
        QVERIFY(item.registerItem(&error));
        QCOMPARE(item.status(), LoginItem::Status::enabled);
        const QByteArray entry = home.readFile(QStringLiteral(".config/autostart/vondrel.desktop"));
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // The path contains a space, so the Exec line must hold it whole inside quotes.
        QVERIFY(entry.contains("\nExec=\"/opt/Vondrel 2/vondrel\"\n"));

        // A moved copy does not count the entry as its own.
        AutostartLoginItem moved(QStringLiteral("/usr/bin/vondrel"));
        QCOMPARE(moved.status(), LoginItem::Status::notRegistered);

        QVERIFY(item.unregisterItem(&error));
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
        QVERIFY(item.unregisterItem(&error)); // nothing to remove is fine
    }

    // Keys count only in the [Desktop Entry] group. Hidden=true or X-GNOME-Autostart-enabled=false
    // reads as requiresApproval, while the same key under another group leaves the entry enabled.
    void statusOfAnEntryTurnedOff_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("status");
        QTest::newRow("on") << QByteArray("X-GNOME-Autostart-enabled=true\n")
                            << int(LoginItem::Status::enabled);
        QTest::newRow("hidden") << QByteArray("Hidden=true\n") << int(LoginItem::Status::requiresApproval);
        QTest::newRow("disabled") << QByteArray("X-GNOME-Autostart-enabled=false\n")
                                  << int(LoginItem::Status::requiresApproval);
        QTest::newRow("other group only")
            << QByteArray("[Other]\nHidden=true\n") << int(LoginItem::Status::enabled);
    }

    void statusOfAnEntryTurnedOff()
    {
        QFETCH(QByteArray, extra);
        QFETCH(int, status);
        test::TempHome home;
        // Exec has an argument after the quoted program, so status must compare only the program
        // part with the item's path.
        home.writeFile(QStringLiteral(".config/autostart/vondrel.desktop"),
                       "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/vondrel\" --flag\n" + extra);
        QCOMPARE(int(AutostartLoginItem(QStringLiteral("/usr/bin/vondrel")).status()), status);
    }

    void aPathThatCannotBeWrittenIsNotRegistered()
    {
        test::TempHome home;
        // The line feed would start a new Exec key in the entry. Registering must fail with a
        // reason and write no file at all.
        AutostartLoginItem item(QStringLiteral("/opt/a\nExec=/bin/evil"));
        QString error;
        QVERIFY(!item.registerItem(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(item.entryPath()));
    }
};

QTEST_GUILESS_MAIN(TestLoginItem)
#include "TestLoginItem.moc"
