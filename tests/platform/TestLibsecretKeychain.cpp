/*
 * Tests the libsecret keychain against a running Secret Service, and the slots depend on running
 * in the order they are declared. initTestCase keeps the caller's bus address and makes the home.
 * The no-service case runs while no bus exists. startPrivateKeyring then launches both daemons and
 * points DBUS_SESSION_BUS_ADDRESS at the new bus. The read, write and shared-item cases use that
 * keyring, and the lock case comes last because it leaves the collection locked. cleanupTestCase
 * stops both processes and restores the saved address.
 */
#include "TempHome.h"
#include "antigravity/AntigravityKeychain.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/KeychainService.h"
#include "platform/CodexCredentialStore.h"
#include "platform/linux/LibsecretKeychain.h"

#include <QJsonObject>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace vondrel;

namespace {

// The session bus of the test alone; "@TMPDIR@" is the test's own temporary folder.
const char kPrivateBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=@TMPDIR@</listen>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

} // namespace

// Runs the real Secret Service (gnome-keyring) on a private D-Bus session bus with a
// throw-away keyring in a temporary HOME; nothing of the user's session is reached.
class TestLibsecretKeychain : public QObject {
    Q_OBJECT
private:
    // Made in initTestCase and deleted in cleanupTestCase. The bus config and the keyring's
    // runtime folder are both kept under it.
    test::TempHome* m_home = nullptr;
    // The private dbus-daemon. The address it prints replaces DBUS_SESSION_BUS_ADDRESS for the
    // rest of the run, so libsecret and every gdbus child talk to it.
    QProcess m_bus;
    // Later slots skip when this is no longer Running, so one failed start does not turn into a
    // chain of unrelated failures.
    QProcess m_keyring;
    // The caller's bus address as it was at start. An empty value is treated as unset, and the
    // variable is removed again on cleanup.
    QByteArray m_savedBus;

    // One call to the private bus's Secret Service; its answer, or why there is none.
    static bool callSecrets(const QString& objectPath, const QStringList& method, QString* answer)
    {
        // gdbus inherits this process's environment, so it reaches whichever bus
        // DBUS_SESSION_BUS_ADDRESS names at the moment of the call.
        QProcess call;
        // The first element of method is the method name and the rest are its arguments. For a
        // property read, for example, the list is Properties.Get, the interface and the property
        // name.
        call.start(QStringLiteral("gdbus"),
                   QStringList{"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                               objectPath, "--method"} +
                       method);
        // The wait is at most 30 s. On timeout the process is killed and reaped, so no gdbus
        // outlives the call, and the answer says why it failed.
        if (!call.waitForFinished(30000)) {
            call.kill();
            call.waitForFinished();
            *answer = QStringLiteral("gdbus did not answer");
            return false;
        }
        // Success needs both a normal exit and code 0. The answer is then the trimmed stdout;
        // otherwise it is stderr, so the failure message shows gdbus's own error.
        const bool ok = call.exitStatus() == QProcess::NormalExit && call.exitCode() == 0;
        *answer =
            QString::fromUtf8((ok ? call.readAllStandardOutput() : call.readAllStandardError()).trimmed());
        return ok;
    }

    // The login collection is on the bus, unlocked, and the default one.
    bool loginCollectionAnswers(QString* last)
    {
        // A keyring daemon that has exited can never answer. Reporting its stderr here makes the
        // final failure message show the daemon's error instead of a bus error.
        if (m_keyring.state() != QProcess::Running) {
            *last = QStringLiteral("the keyring daemon ended: ") +
                    QString::fromUtf8(m_keyring.readAllStandardError());
            return false;
        }
        const QString login = QStringLiteral("/org/freedesktop/secrets/collection/login");
        QString answer;
        // gdbus prints a variant property as a one-element tuple, so an unlocked collection reads
        // exactly (<false>,). Any other text, an error included, counts as not ready yet.
        if (!callSecrets(
                login, {"org.freedesktop.DBus.Properties.Get", "org.freedesktop.Secret.Collection", "Locked"},
                &answer) ||
            answer != QLatin1String("(<false>,)")) {
            *last = QStringLiteral("the login collection: ") + answer;
            return false;
        }
        // The default alias must resolve to the login collection itself. The objectpath tuple that
        // gdbus prints is compared as literal text.
        if (!callSecrets(QStringLiteral("/org/freedesktop/secrets"),
                         {"org.freedesktop.Secret.Service.ReadAlias", "default"}, &answer) ||
            answer != QStringLiteral("(objectpath '%1',)").arg(login)) {
            *last = QStringLiteral("the default alias: ") + answer;
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This is read before any slot changes the variable, so cleanupTestCase can put it back.
        m_savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_home = new test::TempHome;
    }

    // Runs first, before libsecret has connected to any service.
    void noServiceIsUnavailableNotNotFound()
    {
        // The socket path lies inside the temporary home and nothing listens on it. Connecting
        // fails at once and never reaches the user's own bus.
        const QString socket = m_home->filePath(QStringLiteral("no-bus-here"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + socket));
        LibsecretKeychain k;
        const KeychainRead r = k.read({QStringLiteral("svc"), QStringLiteral("acct")});
        // With no service the read must be unavailable and not not-found, since not-found means
        // the item is known to be absent.
        QVERIFY2(r.unavailable(), qPrintable(r.reason));
        QVERIFY(!r.reason.isEmpty());
        // A write with no service also fails, so a secret is not reported stored when it went
        // nowhere.
        QVERIFY(!k.write({QStringLiteral("svc"), QStringLiteral("acct")}, "x").ok);
    }

    void startPrivateKeyring()
    {
        const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        // A missing tool fails the test instead of skipping it, so an incomplete setup cannot pass
        // unnoticed.
        if (dbusDaemon.isEmpty() || keyringDaemon.isEmpty())
            QFAIL("dbus-daemon and gnome-keyring-daemon are needed (scripts/setup installs them)");

        // A bus that starts no service on demand: a call that comes before the daemon below has
        // claimed its name would start another keyring daemon, which then holds the name.
        QByteArray config = kPrivateBusConfig;
        // The placeholder becomes the TMPDIR value, which is the folder where the bus makes its
        // listening socket.
        config.replace("@TMPDIR@", QFile::encodeName(qEnvironmentVariable("TMPDIR")));
        const QString busConfig = m_home->writeFile(QStringLiteral("bus.conf"), config);
        m_bus.setProgram(dbusDaemon);
        // --nofork keeps the daemon as the child that m_bus can later terminate. --print-address=1
        // writes the bus address to file descriptor 1, which is read just below.
        m_bus.setArguments({QStringLiteral("--config-file=") + busConfig, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        m_bus.start();
        QVERIFY(m_bus.waitForStarted(5000));
        QVERIFY(m_bus.waitForReadyRead(10000));
        // The first line of stdout is the address. Setting it here makes it the session bus for
        // libsecret and for every gdbus started afterwards.
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        const QString runtime = m_home->filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // The runtime folder is made owner-only (0700), as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qunsetenv("DISPLAY");
        m_keyring.setProgram(keyringDaemon);
        // --unlock makes the daemon read a password from stdin and unlock the login keyring with
        // it. --components=secrets starts only the Secret Service part.
        m_keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                QStringLiteral("--components=secrets")});
        m_keyring.start();
        QVERIFY(m_keyring.waitForStarted(5000));
        m_keyring.write("throwaway-test-password");
        m_keyring.waitForBytesWritten(5000);
        // Closing stdin marks the end of the password, so the daemon stops reading and carries on.
        m_keyring.closeWriteChannel();
        // Touching the service before the login keyring is on the bus leaves libsecret with a
        // stale view of the default collection: wait until the collection itself answers,
        // unlocked, as the default one. A loaded machine may take a while to get there.
        QString last;
        // Polls loginCollectionAnswers until it holds, for up to twice the shared try timeout. On
        // failure the last reason it stored is the message.
        QTRY_VERIFY2_WITH_TIMEOUT(loginCollectionAnswers(&last), qPrintable(last), test::kTryTimeoutMs * 2);
    }

    void storeFindReplaceDelete()
    {
        if (m_keyring.state() != QProcess::Running)
            QSKIP("keyring did not start");
        LibsecretKeychain k;
        const KeychainItem item{QStringLiteral("Kestrovane-codex-backups"), QStringLiteral("all-accounts")};
        // The collection answered before: the first call finds the service ready.
        const KeychainRead first = k.read(item);
        // The keyring is brand new, so the item must read as not-found. Unavailable here would
        // mean the service was not ready.
        QVERIFY2(first.notFound(), qPrintable(first.reason));

        // The secret holds non-ASCII UTF-8, a slash, quotes and backslashes, to show the bytes
        // come back exactly as written.
        const QByteArray secret = "{\"a\":\"t\xc3\xb8ken /with \\\"quotes\\\"\"}";
        const KeychainWrite w = k.write(item, secret);
        QVERIFY2(w.ok, qPrintable(w.reason));
        QCOMPARE(k.read(item).secret, secret);

        // Writing the same item a second time makes later reads return the new secret.
        QVERIFY(k.write(item, "replaced").ok);
        QCOMPARE(k.read(item).secret, QByteArray("replaced"));

        // Same service and account under another attribute name is another item.
        KeychainItem goStyle{QStringLiteral("gemini"), QStringLiteral("antigravity"),
                             QStringLiteral("username")};
        QVERIFY(k.read(goStyle).notFound());
        QVERIFY(k.write(goStyle, "plain").ok);
        QCOMPARE(k.read(goStyle).secret, QByteArray("plain"));
        QCOMPARE(k.read(item).secret, QByteArray("replaced"));

        QVERIFY(k.remove(item).ok);
        QVERIFY(k.read(item).notFound());
        // Removing an item that is already gone still reports ok.
        QVERIFY(k.remove(item).ok);
    }

    // Another program's item with the same two attributes (the Go tool writes these without
    // a schema tag, replacing on write): one item throughout, whoever writes last wins.
    void untaggedItemIsSharedWithAForeignWriter()
    {
        if (m_keyring.state() != QProcess::Running)
            QSKIP("keyring did not start");
        const QString secretTool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
        if (secretTool.isEmpty())
            QFAIL("secret-tool is needed (scripts/setup installs libsecret-tools)");
        // secret-tool takes name/value pairs. These are the service and the account under the
        // attribute name username, the same pair the item below uses.
        const QStringList attributes{"service", "shared-svc", "username", "shared-user"};
        // secret-tool store reads the secret from stdin. It counts as success only if it finishes
        // within 10 s with exit code 0.
        auto foreignStore = [&](const QByteArray& value) {
            QProcess p;
            p.start(secretTool, QStringList{"store", "--label=foreign"} + attributes);
            p.write(value);
            p.closeWriteChannel();
            return p.waitForFinished(10000) && p.exitCode() == 0;
        };
        // secret-tool search --all prints one "secret = " line for each match. Counting that text
        // over both outputs gives the number of items holding both attributes.
        auto itemCount = [&] {
            QProcess p;
            p.start(secretTool, QStringList{"search", "--all"} + attributes);
            p.waitForFinished(10000);
            return int((p.readAllStandardOutput() + p.readAllStandardError()).count("secret = "));
        };

        LibsecretKeychain k;
        KeychainItem item{QStringLiteral("shared-svc"), QStringLiteral("shared-user"),
                          QStringLiteral("username")};
        // Without the schema tag, this item matches what secret-tool writes, which carries only
        // the two attributes.
        item.taggedWithSchema = false;
        QVERIFY(foreignStore("theirs"));
        QCOMPARE(k.read(item).secret, QByteArray("theirs"));
        QVERIFY(k.write(item, "ours").ok);
        QCOMPARE(k.read(item).secret, QByteArray("ours"));
        // One item after both writers means our write replaced the foreign item and did not add a
        // second one.
        QCOMPARE(itemCount(), 1);
        QVERIFY(foreignStore("theirs again"));
        QCOMPARE(k.read(item).secret, QByteArray("theirs again"));
        QCOMPARE(itemCount(), 1);
        QVERIFY(k.remove(item).ok);
        // After the remove, no item with the two attributes is left for any writer.
        QCOMPARE(itemCount(), 0);
    }

    // A locked collection: every item that exists reads as unavailable, never as missing,
    // so no store rebuilds its map from nothing and the other accounts' logins survive.
    // Runs last: the collection stays locked.
    void lockedKeyringIsUnavailable()
    {
        if (m_keyring.state() != QProcess::Running)
            QSKIP("keyring did not start");
        LibsecretKeychain k;
        // All five users share one keychain, so a single lock below affects every one of them.
        CodexCredentialStore codex(k, CodexCredentialStore::CodexService);
        CodexCredentialStore agy(k, CodexCredentialStore::AntigravityService);
        ClaudeCredentialsFile credential(m_home->filePath(QStringLiteral(".claude/.credentials.json")));
        KeychainService claude(k, credential);
        AntigravityKeychain live(k);
        const QString idA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000");
        const QString idB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000000");
        const QString idC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000000");
        // Every item is stored while the collection is unlocked, so after the lock each one exists
        // and must not read as missing.
        QVERIFY(codex.save(QStringLiteral("{\"a\":1}"), idA));
        QVERIFY(codex.save(QStringLiteral("{\"b\":1}"), idB));
        QVERIFY(agy.save(QStringLiteral("agy-a"), idA));
        const QJsonObject account{{QStringLiteral("emailAddress"), QStringLiteral("a@example.com")}};
        QVERIFY(claude.saveAccountBackup(QStringLiteral("{\"claudeAiOauth\":{}}"), account, idA));
        QVERIFY(live.write(QStringLiteral("live-login")));

        QProcess lock;
        // Locks the login collection through the Service's Lock method. It stays locked until the
        // daemon stops.
        lock.start(QStringLiteral("gdbus"),
                   {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                    "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                    "['/org/freedesktop/secrets/collection/login']"});
        QVERIFY(lock.waitForFinished(10000));
        QVERIFY2(lock.exitCode() == 0, lock.readAllStandardError().constData());

        const KeychainRead raw =
            k.read({CodexCredentialStore::CodexService, CodexCredentialStore::DefaultAccount});
        // A lookup in the locked collection is unavailable with this exact reason text.
        QVERIFY(raw.unavailable());
        QCOMPARE(raw.reason, QStringLiteral("the keyring is locked"));
        // An item that was never stored still reads as not-found while locked, so the lock does
        // not make every lookup unavailable.
        QVERIFY(k.read({QStringLiteral("never-stored"), QStringLiteral("x")}).notFound());

        // Both credential stores refuse lookup, save of a new id and remove while locked.
        for (CodexCredentialStore* store : {&codex, &agy}) {
            QVERIFY(store->lookup(idA).unavailable());
            QVERIFY(!store->save(QStringLiteral("{\"c\":1}"), idC));
            QVERIFY(!store->remove(idA));
        }
        // The account backups and the live item report unavailable as well, and backup saves and
        // removes fail.
        QCOMPARE(claude.lookupAccountBackup(idA).status, LookupStatus::unavailable);
        QVERIFY(!claude.saveAccountBackup(QStringLiteral("{\"claudeAiOauth\":{}}"), account, idC));
        QVERIFY(!claude.removeAccountBackup(idA));
        QCOMPARE(live.read().status, LookupStatus::unavailable);
    }

    void cleanupTestCase()
    {
        // The keyring stops before the bus it is connected to. A process that ignores terminate
        // for 3 s is killed, then reaped.
        for (QProcess* p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
        // The home is deleted only after both daemons have stopped, since the bus config and the
        // runtime folder are inside it.
        delete m_home;
        if (m_savedBus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_savedBus);
    }
};

// Runs under a QCoreApplication with no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestLibsecretKeychain)
#include "TestLibsecretKeychain.moc"
