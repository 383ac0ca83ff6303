#include "AntigravityFixture.h"
#include "TryTimeout.h"

#include "platform/CodexCredentialStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>

namespace vondrel::test {

const KeychainItem AntigravityFixture::liveItem{QStringLiteral("gemini"), QStringLiteral("antigravity"),
                                                QStringLiteral("username")};

QString loginValue(const QString& email, const QString& refreshToken, LoginForm form)
{
    // The value holds the email, the auth method and a token object with refresh and access
    // tokens, as compact JSON.
    const QByteArray json =
        QJsonDocument(QJsonObject{{"id_token_email", email},
                                  {"auth_method", "oauth"},
                                  {"token", QJsonObject{{"refresh_token", refreshToken},
                                                        {"access_token", "ya29.access"}}}})
            .toJson(QJsonDocument::Compact);
    switch (form) {
    case LoginForm::plain:
        return QString::fromUtf8(json);
    case LoginForm::base64:
        // The base64 and hex forms put their go-keyring prefix before the encoded JSON; the plain
        // form is the JSON text itself.
        return QStringLiteral("go-keyring-base64:") + QString::fromLatin1(json.toBase64());
    case LoginForm::hex:
        return QStringLiteral("go-keyring-encoded:") + QString::fromLatin1(json.toHex());
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

std::optional<AntigravityServiceError> awaitVoid(QCoro::Task<> task)
{
    const auto end = awaitTask(std::move(task));
    auto error = end.errorAs<AntigravityServiceError>();
    // Any exception other than the service's error ends the run; a task that throws nothing gives
    // nullopt.
    if (end.threw() && !error)
        qFatal("unexpected exception type: %s", qPrintable(end.errorText()));
    return error;
}

bool ScriptTerminal::open(const QString& scriptPath)
{
    // Every request is recorded, a refused one too; with accept false, no script runs.
    opened << scriptPath;
    if (!accept)
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The process is the connection's context, so when a later open() replaces m_process, the old
    // connection goes with the old process.
    QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), [this] {
        // printed is filled before finished() runs, so the callback can read it; ended rises only
        // after the callback.
        printed = m_process->readAllStandardOutput();
        if (finished)
            finished();
        ++ended;
    });
    m_process->start(QStringLiteral("/bin/sh"), {scriptPath});
    return true;
}

// The agy folder's name holds a blank and an apostrophe, so every path built on it contains both.
AntigravityFixture::AntigravityFixture()
    : agy(home.filePath(QStringLiteral("it's bin")), QStringLiteral("agy")),
      proc(home.filePath(QStringLiteral("proc"))),
      shell(home.filePath(QStringLiteral("bin")), QStringLiteral("zsh"))
{
    const QString installed = appPath();
    QDir().mkpath(QFileInfo(installed).absolutePath());
    // The binary comes from the path in the macro VONDREL_FAKE_APP; owner read, write and execute
    // permissions let it be started.
    QFile::copy(QStringLiteral(VONDREL_FAKE_APP), installed);
    QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    spec = {QStringLiteral("com.google.antigravity"), {installed}, {}};
    // Reopened instances inherit this and note each start in the mark file.
    qputenv("VONDREL_FAKE_APP_MARK", home.filePath(QStringLiteral("app-starts")).toUtf8());
    app = std::make_unique<SystemAntigravityApp>(apps, spec, proc.path());
    options.binaryPathOverride = agy.path();
    options.agySearchPaths = {home.filePath(QStringLiteral("nowhere/agy"))};
    options.shellPath = shell.path();
    options.procRoot = proc.path();
    // These short limits keep waits on paths that fail within a few seconds.
    options.quitTimeoutMs = 3000;
    options.quitPollMs = 50;
    options.loginTimeoutMs = 5000;
    options.loginPollMs = 50;
    options.usageTimeoutSecs = 5;
    make();
}

AntigravityFixture::~AntigravityFixture()
{
    service.reset();
    // Instances still listed and those startApp() launched are killed; a pid in both lists gets
    // the signal twice.
    for (const qint64 pid : runningAppPids() + m_started)
        ::kill(pid_t(pid), SIGKILL);
    qunsetenv("VONDREL_FAKE_APP_MARK");
}

AntigravityService& AntigravityFixture::make()
{
    // Replaces any earlier service, which is destroyed when the pointer is reassigned.
    service = std::make_unique<AntigravityService>(backupKeychain, AntigravityKeychain(liveKeychain), *app,
                                                   terminal, options, clock);
    return *service;
}

AntigravityService& AntigravityFixture::withoutAgy()
{
    // The shell fake answers with no output and status 1, so its lookup finds nothing.
    shell.respond({}, 1);
    options.binaryPathOverride.reset();
    return make();
}

void AntigravityFixture::setLive(const QString& value)
{
    liveKeychain.set(liveItem, value.toUtf8());
}

QString AntigravityFixture::live() const
{
    return QString::fromUtf8(liveKeychain.secret(liveItem));
}

bool AntigravityFixture::hasLive() const
{
    return liveKeychain.contains(liveItem);
}

void AntigravityFixture::setBackup(const QUuid& id, const QString& value)
{
    // Backup keys are the UUID without braces in upper case, e.g.
    // {1b4e28ba-2fa1-11d2-883f-0016d3cca427} becomes 1B4E28BA-2FA1-11D2-883F-0016D3CCA427.
    setBackupRaw(id.toString(QUuid::WithoutBraces).toUpper(), value);
}

void AntigravityFixture::setBackupRaw(const QString& key, const QString& value)
{
    CodexCredentialStore store(backupKeychain, AntigravityService::BackupService);
    // QVERIFY fails the test and returns from this function when the save fails.
    QVERIFY(store.save(value, key));
}

QString AntigravityFixture::backup(const QUuid& id) const
{
    return backups().value(id.toString(QUuid::WithoutBraces).toUpper());
}

QMap<QString, QString> AntigravityFixture::backups() const
{
    // The store takes a non-const keychain, hence the cast in this const method.
    CodexCredentialStore store(const_cast<MemoryKeychain&>(backupKeychain),
                               AntigravityService::BackupService);
    return store.loadAll().map;
}

QString AntigravityFixture::appPath() const
{
    return home.filePath(QStringLiteral("apps/antigravity/antigravity"));
}

qint64 AntigravityFixture::startApp(bool ignoreTerm)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ignoreTerm)
        env.insert(QStringLiteral("VONDREL_FAKE_APP_IGNORE_TERM"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProgram(appPath());
    const int launchesBefore = appLaunches();
    qint64 pid = 0;
    // A return of 0 means the start failed, or the instance never showed up within kTryTimeoutMs.
    if (!p.startDetached(&pid))
        return 0;
    m_started << pid;
    // Up once it is listed and has noted its start (a quit before that would lose the note).
    QElapsedTimer waited;
    waited.start();
    // Both conditions must hold: listed by apps.runningInstances(), and one more line in the mark
    // file than before the launch.
    while (!runningAppPids().contains(pid) || appLaunches() == launchesBefore) {
        if (waited.elapsed() > vondrel::test::kTryTimeoutMs)
            return 0;
        QTest::qWait(10);
    }
    return pid;
}

int AntigravityFixture::appLaunches() const
{
    // Counts newlines, so a last line without one is not counted.
    return int(home.readFile(QStringLiteral("app-starts")).count('\n'));
}

QList<qint64> AntigravityFixture::runningAppPids() const
{
    QList<qint64> pids;
    for (const AppInstance& i : apps.runningInstances(spec))
        pids << i.pid;
    return pids;
}

QStringList AntigravityFixture::scriptFolders() const
{
    // TMPDIR here is the temp folder TempHome set, root/tmp.
    return QDir(qEnvironmentVariable("TMPDIR"))
        .entryList({QStringLiteral("vondrel-agy-login-*")}, QDir::AllEntries);
}

} // namespace vondrel::test
