/*
 * Tests AntigravityKeychain over two backends: a keychain store, and a `security` command-line
 * tool played by FakeTool scripts. Reads trim whitespace and report found, notFound or
 * unavailable. Every write is read back to confirm it. The tool path sends the value only on
 * standard input and refuses values that could break that line. Removing a missing item counts as
 * success. Failures are logged without the secret.
 */
#include "FakeTool.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "antigravity/AntigravityKeychain.h"

#include <QTest>

using namespace vondrel;
using vondrel::test::FakeTool;
using vondrel::test::TempHome;
using Status = LookupStatus;

namespace {

// Where the Go tool keeps the item on Linux.
const KeychainItem kLiveItem{"gemini", "antigravity", "username"};

// A `security` stand-in keeping one item in a file; the interactive add stores what
// follows " -w ".
void emulateKeychain(FakeTool& tool)
{
    // Stdin capture makes each call's input available as "$call.stdin", which the -i branch below
    // reads.
    tool.setCapturesStdin(true);
    // find exits 44 when no item file exists. -i stores whatever follows the last " -w " on the
    // first stdin line. Delete removes the file. Any other command exits 1.
    tool.setBody(R"SH(item="$FAKE_DIR/item"
case "$1" in
find-generic-password)
  [ -f "$item" ] || exit 44
  cat "$item"; echo; exit 0 ;;
-i)
  line=$(head -n 1 "$call.stdin")
  printf '%s' "${line##* -w }" > "$item"; exit 0 ;;
delete-generic-password)
  [ -f "$item" ] || exit 44
  rm "$item"; exit 0 ;;
esac
exit 1)SH");
}

// Notes every item asked for.
class RecordingKeychain : public MemoryKeychain {
public:
    // Each override records the item before delegating, so items holds every item used, in call
    // order.
    KeychainRead read(const KeychainItem& item) override
    {
        items << item;
        return MemoryKeychain::read(item);
    }
    KeychainWrite write(const KeychainItem& item, const QByteArray& secret) override
    {
        items << item;
        return MemoryKeychain::write(item, secret);
    }
    KeychainWrite remove(const KeychainItem& item) override
    {
        items << item;
        return MemoryKeychain::remove(item);
    }
    QList<KeychainItem> items;
};

} // namespace

class TestAntigravityKeychain : public QObject {
    Q_OBJECT

private slots:
    // A missing item reads as notFound, a stored value comes back trimmed, and a whitespace-only
    // value also counts as notFound.
    void secretServiceItemUsesUsername()
    {
        TempHome home;
        MemoryKeychain store;
        const AntigravityKeychain live(store);
        QCOMPARE(int(live.read().status), int(Status::notFound));

        store.set(kLiveItem, "  {\"id_token_email\":\"a@b\"}\n");
        const auto r = live.read();
        QCOMPARE(int(r.status), int(Status::found));
        QCOMPARE(r.value, QString("{\"id_token_email\":\"a@b\"}"));

        store.set(kLiveItem, " \n\t");
        QCOMPARE(int(live.read().status), int(Status::notFound));
    }

    void secretServiceItemIsTheGoToolsOwn()
    {
        TempHome home;
        RecordingKeychain store;
        const AntigravityKeychain live(store);
        QVERIFY(live.write("v"));
        QVERIFY(live.remove());
        QCOMPARE(store.items.size(), 3); // write, read back, remove
        for (const KeychainItem& item : store.items) {
            QCOMPARE(item.service, QString("gemini"));
            QCOMPARE(item.account, QString("antigravity"));
            QCOMPARE(item.accountAttribute, QString("username"));
            QVERIFY(!item.taggedWithSchema); // so the tool's own writes replace ours
        }
    }

    void secretServiceWritesThePlainValueExactly()
    {
        TempHome home;
        MemoryKeychain store;
        const AntigravityKeychain live(store);
        // Braces, quotes and blanks: refused on the `security` command line, fine here.
        const QString json =
            QString::fromUtf8(R"({"id_token_email":"ä@b.c", "token":{"refresh_token":"x y"}})");
        QVERIFY(live.write(json));
        QCOMPARE(store.secret(kLiveItem), json.toUtf8());
        QVERIFY(live.remove());
        QVERIFY(!store.contains(kLiveItem));
        QVERIFY(live.remove()); // already gone
    }

    // While writes fail, write and remove both return false and the old secret stays. An
    // unavailable store reads as unavailable, and the log line must not contain the secret.
    void secretServiceFailures()
    {
        TempHome home;
        MemoryKeychain store;
        const AntigravityKeychain live(store);
        store.set(kLiveItem, "old");
        store.setWritesFail(true);
        QVERIFY(!live.write("new"));
        QVERIFY(!live.remove());
        QCOMPARE(store.secret(kLiveItem), QByteArray("old"));
        store.setUnavailable(true);
        QCOMPARE(int(live.read().status), int(Status::unavailable));
        QVERIFY(home.logText().contains("[keychain] read failed: "));
        QVERIFY(!home.logText().contains("old"));
    }

    // Exit 0 with text means found. Exit 0 with blank text, or exit 44, means notFound. Any other
    // exit means unavailable. Bytes that are not valid UTF-8 decode to nothing and so count as
    // notFound.
    void securityToolRead_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("value");
        QTest::newRow("value trimmed") << 0 << QByteArray("  go-keyring-base64:e30=\n") << int(Status::found)
                                       << "go-keyring-base64:e30=";
        QTest::newRow("blank output is missing") << 0 << QByteArray(" \n\n") << int(Status::notFound) << "";
        QTest::newRow("status 44 is missing") << 44 << QByteArray() << int(Status::notFound) << "";
        QTest::newRow("status 1 failed") << 1 << QByteArray("x") << int(Status::unavailable) << "";
        QTest::newRow("invalid UTF-8 reads as empty")
            << 0 << QByteArray("\xff\xfe") << int(Status::notFound) << "";
    }

    void securityToolRead()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(QString, value);
        TempHome home;
        FakeTool security(home.filePath("bin"), "security");
        security.respond(output, exitCode);
        // securityTool builds a keychain that runs the executable at the given path.
        const auto r = AntigravityKeychain::securityTool(security.path()).read();
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.value, value);
        // The -w flag makes the tool print only the secret, which is why a read's output is the
        // value itself.
        QCOMPARE(security.invocations().value(0),
                 (QStringList{"find-generic-password", "-s", "gemini", "-a", "antigravity", "-w"}));
        if (status == int(Status::unavailable))
            QVERIFY(home.logText().contains("[keychain] read exited 1"));
    }

    // The only argument is -i. The add command, with -U and the value after -w, arrives as one
    // stdin line, and the value then reads back through the emulated item.
    void securityToolWritesOnStandardInputOnly()
    {
        TempHome home;
        FakeTool security(home.filePath("bin"), "security");
        emulateKeychain(security);
        const auto live = AntigravityKeychain::securityTool(security.path());
        const QString value = "go-keyring-base64:eyJpZCI6MX0+/=";
        QVERIFY(live.write(value));
        QCOMPARE(security.invocations().value(0), QStringList{"-i"});
        QCOMPARE(
            security.stdins().value(0),
            QByteArray(
                "add-generic-password -U -s gemini -a antigravity -w go-keyring-base64:eyJpZCI6MX0+/=\n"));
        QCOMPARE(live.read().value, value);
        // No argument list of any call may contain part of the value.
        for (const QStringList& args : security.invocations())
            QVERIFY(!args.join(' ').contains("eyJ"));
    }

    void securityToolRefusesUnsafeValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain json") << R"({"id_token_email":"a@b"})";
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "go-keyring-base64:a b";
        // The line break would begin a second command on the tool's interactive stdin.
        QTest::newRow("line break") << "go-keyring-base64:a\nadd-generic-password -s x";
    }

    void securityToolRefusesUnsafeValues()
    {
        QFETCH(QString, value);
        TempHome home;
        FakeTool security(home.filePath("bin"), "security");
        emulateKeychain(security);
        QVERIFY(!AntigravityKeychain::securityTool(security.path()).write(value));
        // Refusal happens before the tool is launched at all.
        QCOMPARE(security.callCount(), 0);
        QVERIFY(home.logText().contains("[keychain] refusing to write a value in an unexpected format"));
    }

    void securityToolWriteThatDoesNotStick()
    {
        TempHome home;
        FakeTool security(home.filePath("bin"), "security");
        // The add is accepted, but the item reads back in another letter case.
        security.setBody(
            R"(case "$1" in find-generic-password) echo go-keyring-encoded:7b7d; exit 0;; esac; exit 0)");
        // The read-back differs from the written value only in letter case, and that mismatch
        // alone makes the write fail.
        QVERIFY(!AntigravityKeychain::securityTool(security.path()).write("go-keyring-encoded:7B7D"));
        QVERIFY(home.logText().contains("[keychain] write did not stick"));
    }

    void securityToolDelete_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("ok");
        QTest::newRow("deleted") << 0 << true;
        // Exit 44 means there was no item, which counts as a successful removal.
        QTest::newRow("no item") << 44 << true;
        QTest::newRow("failed") << 1 << false;
    }

    void securityToolDelete()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, ok);
        TempHome home;
        FakeTool security(home.filePath("bin"), "security");
        security.respond({}, exitCode);
        QCOMPARE(AntigravityKeychain::securityTool(security.path()).remove(), ok);
        QCOMPARE(security.invocations().value(0),
                 (QStringList{"delete-generic-password", "-s", "gemini", "-a", "antigravity"}));
    }

    void securityToolLaunchFailure()
    {
        TempHome home;
        // Nothing exists at this path, so every operation fails: read is unavailable, remove and
        // write return false, and a launch failure is logged.
        const auto live = AntigravityKeychain::securityTool(home.filePath("no/security"));
        QCOMPARE(int(live.read().status), int(Status::unavailable));
        QVERIFY(!live.remove());
        QVERIFY(!live.write("go-keyring-base64:e30="));
        QVERIFY(home.logText().contains("[keychain] launch failed: "));
    }
};

QTEST_GUILESS_MAIN(TestAntigravityKeychain)
#include "TestAntigravityKeychain.moc"
