#include "FakeTool.h"
#include "FileMode.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/KeychainService.h"
#include "claude/SecurityToolClaudeCredential.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

using namespace vondrel;
using vondrel::test::FakeTool;
using vondrel::test::fileMode;
using vondrel::test::TempHome;

namespace {

// Quotes, braces, colons, commas and blanks: everything a shell or a command reader could trip on.
const QString kCredential = QStringLiteral(
    "{\"claudeAiOauth\": {\"accessToken\": \"sk-ant-oat01-SECRET\\\"quoted\\\" $HOME `x` \\\\n\", "
    "\"refreshToken\": \"sk-ant-ort01-SECRET\", \"expiresAt\": 1797296000000}}");

const QByteArray kClaudeJson = R"({
  "numStartups": 42,
  "firstStartTime": 1797296000123,
  "ratio": 0.25,
  "tipsHistory": {"z-tip": 3, "a-tip": null},
  "projects": {"/home/u/p": {"allowedTools": [], "lastCost": 1.5, "name": "Übung/ß"}},
  "oauthAccount": {"emailAddress": "old@example.com", "accountUuid": "old-uuid"},
  "userID": "abc"
})";

} // namespace

struct Fixture {
    TempHome home;
    MemoryKeychain keychain;
    ClaudeCredentialsFile credential;
    KeychainService service{keychain, credential};
};

class TestClaudeLiveLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void credentialsFileRoundTrip()
    {
        Fixture f;
        QVERIFY(!f.service.readClaudeToken());
        QVERIFY(f.home.logText().contains("[readClaudeToken] No token found!"));

        // The tool's folder may not exist yet: it is made private.
        QVERIFY(f.service.writeClaudeToken(kCredential));
        const QString path = f.home.filePath(QStringLiteral(".claude/.credentials.json"));
        QCOMPARE(f.credential.path(), path);
        QCOMPARE(fileMode(path), 0600);
        QCOMPARE(fileMode(QFileInfo(path).path()), 0700);
        QCOMPARE(f.service.readClaudeToken(), kCredential);
        QCOMPARE(QDir(f.home.filePath(QStringLiteral(".claude"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral(".credentials.json")});
    }

    // A file that gives no login, or one the tool cannot read either, is named in the log with
    // the reason and nothing of its content.
    void credentialsFileRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("warning"); // after the file's path; empty: none
        QTest::newRow("trailing line break")
            << QByteArray("{\"a\":1}\n") << QStringLiteral("{\"a\":1}") << QString();
        QTest::newRow("blanks around")
            << QByteArray(" \t{\"a\":1} \r\n") << QStringLiteral("{\"a\":1}") << QString();
        QTest::newRow("empty") << QByteArray("") << QString() << " is empty; read as no login";
        QTest::newRow("only blanks") << QByteArray(" \n\n") << QString() << " is empty; read as no login";
        QTest::newRow("not UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"}\n") << QString()
                                   << " is not UTF-8 text; read as no login";
        QTest::newRow("cut inside a character")
            << QByteArray("{\"a\":\"\xc3") << QString() << " is not UTF-8 text; read as no login";
        QTest::newRow("UTF-8 beyond ASCII")
            << QByteArray("{\"a\":\"\xc3\xbc\"}") << QStringLiteral("{\"a\":\"\u00fc\"}") << QString();
        QTest::newRow("not JSON") << QByteArray("{\"claudeAiOauth\": {\"accessToken\": \"sk-secret\"")
                                  << QStringLiteral("{\"claudeAiOauth\": {\"accessToken\": \"sk-secret\"")
                                  << " is not a JSON object (";
        QTest::newRow("JSON but no object")
            << QByteArray("[\"sk-secret\"]") << QStringLiteral("[\"sk-secret\"]")
            << " is not a JSON object (another JSON value)";
    }
    void credentialsFileRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QFETCH(QString, warning);
        Fixture f;
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"), content);
        const auto token = f.service.readClaudeToken();
        QCOMPARE(token, expected.isEmpty() ? std::nullopt : std::optional(expected));
        const QByteArray log = f.home.logText();
        if (token)
            QVERIFY(log.contains("[readClaudeToken] Found via credentials file, length=" +
                                 QByteArray::number(expected.size())));
        else
            QVERIFY(log.contains("[readClaudeToken] No token found!"));
        const QByteArray line = "[WARN] [Keychain] [readClaudeToken] " + f.credential.path().toUtf8();
        QCOMPARE(log.contains(line), !warning.isEmpty());
        if (!warning.isEmpty())
            QVERIFY2(log.contains(line + warning.toUtf8()), log.constData());
        QVERIFY(!log.contains("sk-secret"));
    }

    // ~/.claude is the tool's folder: one that exists keeps the mode it has.
    void credentialsFileWriteKeepsTheToolsFolderMode()
    {
        Fixture f;
        const QString dir = f.home.filePath(QStringLiteral(".claude"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther));
        QVERIFY(f.service.writeClaudeToken(kCredential));
        QCOMPARE(fileMode(dir), 0755);
        QCOMPARE(fileMode(f.credential.path()), 0600);
    }

    void credentialsFileWriteFailureLeavesNoTrace()
    {
        Fixture f;
        // A folder where the file should be: the rename fails.
        QVERIFY(QDir().mkpath(f.home.filePath(QStringLiteral(".claude/.credentials.json"))));
        QVERIFY(!f.service.writeClaudeToken(kCredential));
        QCOMPARE(QDir(f.home.filePath(QStringLiteral(".claude")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral(".credentials.json")});
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[writeClaudeToken] Write failed: rename"));
        QVERIFY(log.contains("[writeClaudeToken] Result: false"));
    }

    void credentialsFileRemove()
    {
        Fixture f;
        QVERIFY(f.service.removeClaudeToken()); // nothing there: nothing left
        QVERIFY(f.service.writeClaudeToken(kCredential));
        QVERIFY(f.service.removeClaudeToken());
        QVERIFY(!f.service.readClaudeToken());
    }

    // The macOS form against a fake `security` that keeps one item in its folder.
    void securityToolForm()
    {
        TempHome home;
        FakeTool security(home.filePath(QStringLiteral("bin")), QStringLiteral("security"));
        security.setCapturesStdin(true);
        security.setBody(QStringLiteral(R"(case "$1" in
  find-generic-password) [ -f "$FAKE_DIR/item" ] || exit 44; cat "$FAKE_DIR/item";;
  delete-generic-password) [ -f "$FAKE_DIR/item" ] || exit 44; rm "$FAKE_DIR/item";;
  -i) cp "$FAKE_DIR/next" "$FAKE_DIR/item" 2>/dev/null || exit 1;;
esac)"));
        SecurityToolClaudeCredential credential(QStringLiteral("alice"), security.path());
        MemoryKeychain keychain;
        KeychainService service(keychain, credential);

        QVERIFY(!service.readClaudeToken());
        QByteArray log = home.logText();
        QVERIFY(log.contains(
            "[runSecurity] Exit 44 for: security find-generic-password -s Claude Code-credentials..."));
        QVERIFY(log.contains("[readClaudeToken] No token found!"));

        // What the fake will hold after the add; the real tool stores what the command line says.
        QFile next(security.stateDir() + QStringLiteral("/next"));
        QVERIFY(next.open(QIODevice::WriteOnly));
        next.write(kCredential.toUtf8() + "\n");
        next.close();
        QVERIFY(service.writeClaudeToken(kCredential));
        QCOMPARE(service.readClaudeToken(), kCredential);

        const QList<QStringList> calls = security.invocations();
        QCOMPARE(calls.at(1),
                 (QStringList{"delete-generic-password", "-s", "Claude Code-credentials", "-a", "alice"}));
        QCOMPARE(calls.at(2), QStringList{"-i"});
        QCOMPARE(calls.at(3), (QStringList{"find-generic-password", "-s", "Claude Code-credentials", "-a",
                                           "alice", "-w"}));
        const QByteArray expected =
            "add-generic-password -U -s \"Claude Code-credentials\" -a \"alice\" -X " +
            kCredential.toUtf8().toHex() + "\n";
        QCOMPARE(security.stdins().at(2), expected);
        for (const QStringList& args : calls)
            QVERIFY(!args.join(' ').contains("SECRET"));
        QVERIFY(!home.logText().contains("SECRET"));

        // A line break inside the credential must not end the command: the rest would run as
        // a command of its own.
        const QString multiline = QStringLiteral("{\"claudeAiOauth\":\n{\"accessToken\":\"SECRET\"}}\n"
                                                 "delete-generic-password -s \"Claude Code-credentials\"");
        next.open(QIODevice::WriteOnly);
        next.write(multiline.toUtf8());
        next.close();
        QVERIFY(service.writeClaudeToken(multiline));
        const QByteArray input = security.stdins().at(security.invocations().lastIndexOf(QStringList{"-i"}));
        QCOMPARE(input.count('\n'), 1);
        QVERIFY(input.endsWith('\n'));
        QVERIFY(input.contains(multiline.toUtf8().toHex()));

        // An add that leaves another value behind is a failed write.
        next.open(QIODevice::WriteOnly);
        next.write("something else");
        next.close();
        QVERIFY(!service.writeClaudeToken(kCredential));
        QVERIFY(home.logText().contains("[writeClaudeToken] Result: false"));

        // Bytes that are not UTF-8 are no credential, never text with replacement characters.
        QFile item(security.stateDir() + QStringLiteral("/item"));
        for (const QByteArray& bytes :
             {QByteArray("{\"claudeAiOauth\":\"\xff\"}\n"), QByteArray("{\"a\":\"\xc3")}) {
            QVERIFY(item.open(QIODevice::WriteOnly));
            item.write(bytes);
            item.close();
            QVERIFY(!service.readClaudeToken());
        }
    }

    void readOAuthAccount_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("email");      // empty: nothing read
        QTest::newRow("missing file") << QByteArray() << QString();
        QTest::newRow("invalid json") << QByteArray("{oops") << QString();
        QTest::newRow("top-level array") << QByteArray("[{}]") << QString();
        QTest::newRow("null account") << QByteArray(R"({"oauthAccount":null})") << QString();
        QTest::newRow("string account") << QByteArray(R"({"oauthAccount":"x"})") << QString();
        QTest::newRow("no account") << QByteArray(R"({"userID":"x"})") << QString();
        QTest::newRow("found") << kClaudeJson << QStringLiteral("old@example.com");
        QTest::newRow("no address") << QByteArray(R"({"oauthAccount":{"emailAddress":7}})")
                                    << QStringLiteral("?");
    }
    void readOAuthAccount()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, email);
        Fixture f;
        if (!content.isEmpty())
            f.home.writeFile(QStringLiteral(".claude.json"), content);
        const auto account = f.service.readOAuthAccount();
        QCOMPARE(account.has_value(), !email.isEmpty());
        const QByteArray log = f.home.logText();
        if (account)
            QVERIFY(log.contains("[readOAuthAccount] Found: email=" + email.toUtf8()));
        else
            QVERIFY(log.contains("[readOAuthAccount] Failed to read oauthAccount from " +
                                 f.service.claudeJsonPath().toUtf8()));
    }

    void writeOAuthAccountKeepsEverythingElse()
    {
        Fixture f;
        f.home.writeFile(QStringLiteral(".claude.json"), kClaudeJson, QFile::ReadOwner | QFile::WriteOwner);
        const QJsonObject target{{"emailAddress", "new@example.com"},
                                 {"accountUuid", "new-uuid"},
                                 {"extra", QJsonObject{{"n", 1}}}};
        QVERIFY(f.service.writeOAuthAccount(target));

        const QByteArray written = f.home.readFile(QStringLiteral(".claude.json"));
        const QJsonObject before = QJsonDocument::fromJson(kClaudeJson).object();
        QJsonObject after = QJsonDocument::fromJson(written).object();
        QCOMPARE(after.value("oauthAccount").toObject(), target);
        after.insert("oauthAccount", before.value("oauthAccount"));
        QCOMPARE(after, before);
        // Integers stay integers (no "1.797e+12"), text keeps its characters, keys are sorted.
        QVERIFY(written.contains("\"firstStartTime\": 1797296000123"));
        QVERIFY(written.contains("\"lastCost\": 1.5"));
        QVERIFY(written.contains("\"name\": \"Übung/ß\""));
        QVERIFY(written.indexOf("\"a-tip\"") < written.indexOf("\"z-tip\""));
        QVERIFY(written.indexOf("\"firstStartTime\"") < written.indexOf("\"userID\""));
        QVERIFY(written.count('\n') > 10);
        QCOMPARE(fileMode(f.service.claudeJsonPath()), 0600);
        QVERIFY(f.home.logText().contains("[writeOAuthAccount] Written: email=new@example.com"));
    }

    void writeOAuthAccountAddsAMissingOrOddMember_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("absent") << QByteArray(R"({"userID":"x"})");
        QTest::newRow("null") << QByteArray(R"({"oauthAccount":null,"userID":"x"})");
        QTest::newRow("string") << QByteArray(R"({"oauthAccount":"s","userID":"x"})");
    }
    void writeOAuthAccountAddsAMissingOrOddMember()
    {
        QFETCH(QByteArray, content);
        Fixture f;
        f.home.writeFile(QStringLiteral(".claude.json"), content);
        QVERIFY(f.service.writeOAuthAccount({{"emailAddress", "n@example.com"}}));
        const QJsonObject after =
            QJsonDocument::fromJson(f.home.readFile(QStringLiteral(".claude.json"))).object();
        QCOMPARE(after.value("userID").toString(), QStringLiteral("x"));
        QCOMPARE(f.service.readOAuthAccount()->value("emailAddress").toString(),
                 QStringLiteral("n@example.com"));
    }

    void writeOAuthAccountNeverCreatesOrClobbers_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("{truncated");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("scalar") << QByteArray("12");
    }
    void writeOAuthAccountNeverCreatesOrClobbers()
    {
        QFETCH(QByteArray, content);
        Fixture f;
        if (!content.isEmpty())
            f.home.writeFile(QStringLiteral(".claude.json"), content);
        QVERIFY(!f.service.writeOAuthAccount({{"emailAddress", "n@example.com"}}));
        QCOMPARE(QFile::exists(f.service.claudeJsonPath()), !content.isEmpty());
        QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), content);
        QVERIFY(f.home.logText().contains("[writeOAuthAccount] Failed to read " +
                                          f.service.claudeJsonPath().toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestClaudeLiveLogin)
#include "TestClaudeLiveLogin.moc"
