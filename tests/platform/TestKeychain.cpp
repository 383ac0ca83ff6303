/*
 * Tests the keychain abstraction against an in-memory store and against a wrapper around the macOS
 * security command-line tool. The wrapper is driven by a fake executable in a temporary home that
 * records arguments and stdin and replays a chosen exit code and output. Reads report one of three
 * statuses: found, not found or unavailable. Write tests check that the secret reaches the tool
 * only on stdin, hex-encoded.
 */
#include "FakeTool.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "platform/mac/SecurityToolKeychain.h"

#include <QTest>

using namespace vondrel;

namespace {
const KeychainItem kItem{QStringLiteral("Kestrovane-codex-backups"), QStringLiteral("all-accounts")};
// Its sk-secret prefix is the marker the write test searches for to detect a plaintext leak.
const QByteArray kSecret = "{\"token\":\"sk-secret-\\\"quoted\\\" value\"}";
} // namespace

class TestKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void memoryThreeWay()
    {
        MemoryKeychain k;
        QVERIFY(k.read(kItem).notFound());
        QVERIFY(k.write(kItem, kSecret).ok);
        QCOMPARE(k.read(kItem).secret, kSecret);
        KeychainItem other = kItem;
        other.accountAttribute = QStringLiteral("username");
        QVERIFY(k.read(other).notFound()); // the attribute name is part of the item
        // While unavailable, reads report unavailable rather than not found, and writes fail; the
        // stored value survives, as the read after re-enabling shows.
        k.setUnavailable(true);
        QVERIFY(k.read(kItem).unavailable());
        QVERIFY(!k.write(kItem, "x").ok);
        k.setUnavailable(false);
        QCOMPARE(k.read(kItem).secret, kSecret);
        QVERIFY(k.remove(kItem).ok);
        // A second remove of an absent item still succeeds.
        QVERIFY(k.remove(kItem).ok);
        QVERIFY(k.read(kItem).notFound());
    }

    void securityToolRead_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::newRow("found") << 0 << QByteArray("value\n") << int(LookupStatus::found);
        // Exit 44 maps to not found and 36 to unavailable; the found row's trailing newline is
        // stripped, as checked below.
        QTest::newRow("no item") << 44 << QByteArray() << int(LookupStatus::notFound);
        QTest::newRow("locked") << 36 << QByteArray() << int(LookupStatus::unavailable);
    }
    void securityToolRead()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        test::TempHome home;
        test::FakeTool security(home.filePath(QStringLiteral("bin")), QStringLiteral("security"));
        security.respond(output, exitCode);
        SecurityToolKeychain k(security.path());
        const KeychainRead r = k.read(kItem);
        QCOMPARE(int(r.status), status);
        if (r.found())
            QCOMPARE(r.secret, QByteArray("value"));
        QCOMPARE(security.invocations().value(0),
                 (QStringList{"find-generic-password", "-s", kItem.service, "-a", kItem.account, "-w"}));
    }

    void securityToolMissingIsUnavailable()
    {
        test::TempHome home;
        // With no executable at the path, reads report unavailable rather than not found.
        SecurityToolKeychain k(home.filePath(QStringLiteral("bin/nothing-here")));
        QVERIFY(k.read(kItem).unavailable());
        QVERIFY(!k.write(kItem, kSecret).ok);
    }

    void securityToolWriteKeepsTheSecretOffTheCommandLine()
    {
        test::TempHome home;
        test::FakeTool security(home.filePath(QStringLiteral("bin")), QStringLiteral("security"));
        security.setCapturesStdin(true);
        security.respond({}, 0);
        SecurityToolKeychain k(security.path());
        const KeychainItem item{QStringLiteral("Claude Code-credentials"), QStringLiteral("me \"quoted\"")};
        QVERIFY(k.write(item, kSecret).ok);
        // Writes run the tool with -i and send the command on stdin, keeping the secret out of the
        // argument list.
        QCOMPARE(security.invocations().value(0), QStringList{"-i"});
        const QByteArray input = security.stdins().value(0);
        QVERIFY(!input.contains("sk-secret"));
        QVERIFY(input.contains(kSecret.toHex()));
        // Service and account are double-quoted with inner quotes backslash-escaped, and -X
        // precedes the hex secret.
        QVERIFY(input.startsWith(
            "add-generic-password -U -s \"Claude Code-credentials\" -a \"me \\\"quoted\\\"\" -X "));
        QVERIFY(input.endsWith('\n'));

        // On remove, exit 44 (no item) counts as success, while another non-zero exit such as 1
        // fails.
        security.respond({}, 44);
        QVERIFY(k.remove(item).ok); // nothing to remove is fine
        security.respond({}, 1);
        QVERIFY(!k.remove(item).ok);
        QVERIFY(!k.write(item, kSecret).ok);
        // Every recorded invocation, failing ones included, is checked for the plaintext marker.
        for (const QStringList& args : security.invocations())
            QVERIFY(!args.join(QLatin1Char(' ')).contains(QStringLiteral("sk-secret")));
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "TestKeychain.moc"
