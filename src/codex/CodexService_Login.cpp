// Adding an account through `codex login`, run over a private CODEX_HOME so the live login
// is never touched: the tool logs out (and revokes) whatever login its home holds first. The
// user's config.toml goes along, as the tool's sign-in obeys it.

#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "base/TextLines.h"
#include "codex/CodexService.h"
#include "core/FileWriteError.h"
#include "core/JsonCoding.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/ProcessAwait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <csignal>

namespace vondrel {

namespace {

constexpr qsizetype kTailLength = 2048;
constexpr int kLastLineLength = 200;
constexpr int kQuitGraceMs = 1000;

// The tool's own folder first, so a Node-based install finds the node it came with.
QProcessEnvironment loginEnvironment(const QString& binary, const QString& codexHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = Paths::home();
    const QString resolved = QFileInfo(binary).canonicalFilePath();
    const QString inherited = env.value(QStringLiteral("PATH"));
    const QStringList path{
        QFileInfo(resolved.isEmpty() ? binary : resolved).absolutePath(),
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"),
        home + QStringLiteral("/.local/bin"),
        home + QStringLiteral("/.npm-global/bin"),
        inherited.isEmpty() ? QStringLiteral("/usr/bin:/bin") : inherited,
    };
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("CODEX_HOME"), codexHome);
    return env;
}

} // namespace

// One run of `codex login`. Lives on the main thread with the service, so its flags need no lock.
class CodexService::LoginProcess {
public:
    // The exit status, or -1 when the tool could not be started.
    QCoro::Task<int> run(QString binary, QString codexHome, std::chrono::milliseconds timeout)
    {
        if (m_cancelled)
            co_return -1;
        m_process.setProgram(binary);
        m_process.setArguments(QStringList{QStringLiteral("login")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setProcessEnvironment(loginEnvironment(binary, codexHome));
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { append(m_process.readAllStandardOutput()); });
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &m_process, [this] {
            if (m_process.state() != QProcess::NotRunning) {
                m_timedOut = true;
                signalProcessGroup(m_process, SIGTERM);
            }
        });

        startInOwnProcessGroup(m_process);
        timer.start(timeout);
        auto started = startProcess(m_process);
        if (co_await started) {
            auto ended = waitForEnd(m_process);
            co_await ended;
        }
        timer.stop();

        if (m_process.error() == QProcess::FailedToStart) {
            FileLog::error(logcat::kCodexService,
                           QStringLiteral("[login] launch failed: ") + m_process.errorString());
            co_return -1;
        }
        append(m_process.readAllStandardOutput());
        if (m_process.exitStatus() == QProcess::CrashExit)
            co_return m_process.exitCode() != 0 ? m_process.exitCode() : -1;
        co_return m_process.exitCode();
    }

    void cancel()
    {
        m_cancelled = true;
        signalProcessGroup(m_process, SIGTERM);
    }

    // Without the event loop, as on quit: the tool gets a moment to end (with `grace`), then
    // the whole group is killed, so nothing it started keeps the login port open. Without
    // `grace` nothing waits, so no flow resumes under an owner that is going away.
    void endNow(bool grace)
    {
        m_cancelled = true;
        const qint64 pid = m_process.processId();
        if (pid <= 0 || m_process.state() == QProcess::NotRunning)
            return;
        if (!grace) {
            ::kill(-pid_t(pid), SIGKILL);
            return;
        }
        signalProcessGroup(m_process, SIGTERM);
        if (!m_process.waitForFinished(kQuitGraceMs)) {
            signalProcessGroup(m_process, SIGKILL);
            m_process.waitForFinished(kQuitGraceMs);
        }
        ::kill(-pid_t(pid), SIGKILL); // helpers that outlived the tool
    }

    bool cancelled() const { return m_cancelled; }
    bool timedOut() const { return m_timedOut; }

    // The last non-empty line the tool printed, at most 200 characters.
    std::optional<QString> lastLine() const
    {
        const QStringList lines = splitLines(m_tail);
        if (lines.isEmpty())
            return std::nullopt;
        return firstCharacters(lines.last(), kLastLineLength);
    }

private:
    void append(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        m_tail += m_decoder.decode(bytes);
        if (m_tail.size() > kTailLength) {
            m_tail = m_tail.right(kTailLength);
            if (m_tail.front().isLowSurrogate())
                m_tail.remove(0, 1);
        }
    }

    QProcess m_process;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_tail;
    bool m_cancelled = false;
    bool m_timedOut = false;
};

QString CodexService::signInHome()
{
    return Paths::appDataDir() + QStringLiteral("/codex-sign-in");
}

Paths::Removal CodexService::removeSignInHome(QString* problem)
{
    return Paths::removeSignInFolder(signInHome(), problem);
}

QCoro::Task<CodexIdentity> CodexService::login()
{
    // Taken before the first wait, so a second login is refused at once, whichever of the two
    // would get through the tool's lookup first.
    if (m_loginProcess)
        throw CodexServiceError::loginFailed(QStringLiteral("A login is already in progress."));
    auto process = std::make_shared<LoginProcess>();
    m_loginProcess = process;
    struct Clear {
        std::shared_ptr<LoginProcess>& slot;
        ~Clear()
        {
            slot.reset();
            removeSignInHome();
        }
    } clear{m_loginProcess};
    const std::optional<QString> binary = co_await codexBinaryPath();
    if (!binary)
        throw CodexServiceError::notInstalled();

    const QString home = signInHome();
    std::optional<QString> unprepared;
    const auto prepare = [this, &home, &unprepared] {
        // The new login goes live through a switch, which writes auth.json.
        const std::optional<QByteArray> config = configForSignIn();
        m_signedIn.reset();
        if (!Paths::makeSignInFolder(home)) {
            unprepared = QStringLiteral("could not create ") + home;
            return;
        }
        // 0600 in the fresh 0700 folder, which nothing else has written to.
        PrivateFile::WriteError error;
        if (config && !PrivateFile::writeAtomically(home + QStringLiteral("/config.toml"), *config, &error,
                                                    PrivateFile::Options{.durable = false}))
            unprepared = QStringLiteral("could not copy config.toml: ") + error.text();
    };
    co_await onService(prepare);
    if (unprepared) {
        FileLog::error(logcat::kCodexService, QStringLiteral("[login] ") + *unprepared);
        throw CodexServiceError::loginFailed(*unprepared);
    }

    FileLog::info(logcat::kCodexService, QStringLiteral("[login] starting `codex login`"));
    const int status = co_await process->run(*binary, home, m_apps.loginTimeout);

    if (process->cancelled())
        throw CodexServiceError::loginCancelled();
    if (process->timedOut())
        throw CodexServiceError::loginFailed(QStringLiteral("Timed out waiting for the browser login."));
    if (status != 0) {
        FileLog::error(logcat::kCodexService, QStringLiteral("[login] codex exited %1").arg(status));
        throw CodexServiceError::loginFailed(
            process->lastLine().value_or(QStringLiteral("codex exited with status %1").arg(status)));
    }

    // Kept in memory until it is stored: the folder goes as the login ends.
    std::optional<CodexIdentity> identityRead;
    const auto read = [this, &home, &identityRead] {
        BoundedFile::Result file =
            BoundedFile::read(home + QStringLiteral("/auth.json"), BoundedFile::Limit::login);
        if (file.missing())
            return;
        if (!file.ok())
            throw CodexServiceError::invalidAuthFile(file.error);
        const auto root = json::parseObject(file.bytes);
        if (!root)
            throw CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object"));
        identityRead = identity(*root);
        if (identityRead)
            m_signedIn = canonicalText(*root);
    };
    co_await onService(read);
    if (!identityRead)
        throw CodexServiceError::loginFailed(
            QStringLiteral("Login finished but no credentials were written."));
    FileLog::info(logcat::kCodexService, QStringLiteral("[login] success (apiKey=") +
                                             boolText(identityRead->isApiKey) + QLatin1Char(')'));
    co_return *identityRead;
}

QCoro::Task<void> CodexService::storeSignedInLogin(QUuid accountId, std::optional<QString> expectedKey)
{
    const auto job = [this, accountId, &expectedKey] {
        if (!m_signedIn)
            throw CodexServiceError::loginFailed(QStringLiteral("no pending login"));
        if (accountKeyOfText(*m_signedIn) != expectedKey)
            throw CodexServiceError::loginMismatch();
        saveBackup(*m_signedIn, accountId);
        m_signedIn.reset();
        // Newer than a live login of the same account: the switch to it must not undo it.
        m_freshCopyOf = accountId;
        FileLog::info(logcat::kCodexService,
                      QStringLiteral("stored the new login for ") + json::uuidText(accountId));
    };
    co_await onService(job);
}

QCoro::Task<bool> CodexService::unstoreSignedInLogin(QUuid accountId)
{
    bool gone = false;
    const auto job = [this, accountId, &gone] {
        const QString id = json::uuidText(accountId);
        const CodexCredentialStore::Lookup stored = m_store.lookup(id);
        if (stored.found() && !m_signedIn)
            m_signedIn = stored.text;
        if (m_freshCopyOf == accountId)
            m_freshCopyOf.reset();
        gone = m_store.remove(id);
        FileLog::info(logcat::kCodexService,
                      (gone ? QStringLiteral("took back the new login stored for ")
                            : QStringLiteral("could not take back the new login stored for ")) +
                          id);
    };
    co_await onService(job);
    co_return gone;
}

void CodexService::cancelLogin()
{
    if (m_loginProcess)
        m_loginProcess->cancel();
}

void CodexService::endLoginNow(bool grace)
{
    if (const std::shared_ptr<LoginProcess> running = m_loginProcess) {
        FileLog::info(logcat::kCodexService, QStringLiteral("[login] ending `codex login`"));
        running->endNow(grace);
    }
    removeSignInHome();
}

QCoro::Task<void> CodexService::discardPendingLogin()
{
    const auto discard = [this] {
        if (!m_signedIn)
            throw CodexServiceError::loginFailed(QStringLiteral("no pending login"));
        m_signedIn.reset();
        FileLog::info(logcat::kCodexService,
                      QStringLiteral("discarded the new login; the live auth.json was never touched"));
    };
    co_await onService(discard);
}

} // namespace vondrel
