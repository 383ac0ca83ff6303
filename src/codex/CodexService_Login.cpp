// Adding an account through `codex login`, with the undo of the live login it replaces.

#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/TextLines.h"
#include "codex/CodexService.h"
#include "core/FileWriteError.h"
#include "platform/Paths.h"
#include "platform/ProcessAwait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <csignal>

namespace vondrel {

namespace {

const QString kCategory = QStringLiteral("CodexService");
constexpr qsizetype kTailLength = 2048;
constexpr int kLastLineLength = 200;

// The tool's own folder first, so a Node-based install finds the node it came with.
QProcessEnvironment loginEnvironment(const QString& binary)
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
    return env;
}

} // namespace

// One run of `codex login`. Lives on the main thread with the service, so its flags need no lock.
class CodexService::LoginProcess {
public:
    // The exit status, or -1 when the tool could not be started.
    QCoro::Task<int> run(QString binary, std::chrono::milliseconds timeout)
    {
        if (m_cancelled)
            co_return -1;
        m_process.setProgram(binary);
        m_process.setArguments(QStringList{QStringLiteral("login")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setProcessEnvironment(loginEnvironment(binary));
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
            FileLog::error(kCategory, QStringLiteral("[login] launch failed: ") + m_process.errorString());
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

QCoro::Task<CodexIdentity> CodexService::login()
{
    const std::optional<QString> binary = co_await codexBinaryPath();
    if (!binary)
        throw CodexServiceError::notInstalled();
    if (m_loginProcess)
        throw CodexServiceError::loginFailed(QStringLiteral("A login is already in progress."));
    // Taken before the first wait, so a second login cannot slip in.
    auto process = std::make_shared<LoginProcess>();
    m_loginProcess = process;
    struct Clear {
        std::shared_ptr<LoginProcess>& slot;
        ~Clear() { slot.reset(); }
    } clear{m_loginProcess};

    // An earlier login still pending stays as it is; only this one can be undone.
    std::optional<QByteArray> previous;
    const auto notePrevious = [this, &previous] {
        requireAuthFileStore();
        m_pendingLoginUndo.reset();
        previous = readAuthFileData();
    };
    co_await onService(notePrevious);

    FileLog::info(kCategory, QStringLiteral("[login] starting `codex login`"));
    const int status = co_await process->run(*binary, m_apps.loginTimeout);

    if (process->cancelled()) {
        co_await undoLogin(previous);
        throw CodexServiceError::loginCancelled();
    }
    if (process->timedOut()) {
        co_await undoLogin(previous);
        throw CodexServiceError::loginFailed(QStringLiteral("Timed out waiting for the browser login."));
    }
    if (status != 0) {
        co_await undoLogin(previous);
        FileLog::error(kCategory, QStringLiteral("[login] codex exited %1").arg(status));
        throw CodexServiceError::loginFailed(
            process->lastLine().value_or(QStringLiteral("codex exited with status %1").arg(status)));
    }

    // The new login is read and its undo noted in one job: nothing can adopt it in between.
    std::optional<CodexIdentity> identityRead;
    std::exception_ptr failure;
    const auto adopt = [this, &previous, &identityRead] {
        requireAuthFileStore();
        const LiveLogin live = readLiveLogin();
        if (live.state == LiveLogin::State::Unusable)
            throw CodexServiceError::invalidAuthFile(live.problem);
        if (live.state == LiveLogin::State::Object)
            identityRead = identity(live.root);
        if (identityRead)
            m_pendingLoginUndo = PendingLoginUndo{previous};
    };
    try {
        co_await onService(adopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await undoLogin(previous);
        std::rethrow_exception(failure);
    }
    if (!identityRead) {
        co_await undoLogin(previous);
        throw CodexServiceError::loginFailed(
            QStringLiteral("Login finished but no credentials were written."));
    }
    FileLog::info(kCategory, QStringLiteral("[login] success (apiKey=") + boolText(identityRead->isApiKey) +
                                 QLatin1Char(')'));
    co_return *identityRead;
}

QCoro::Task<void> CodexService::undoLogin(std::optional<QByteArray> previous)
{
    const auto undo = [&previous] {
        const std::optional<QByteArray> current = readAuthFileData();
        if (current == previous)
            return; // the tool left the file as it was
        try {
            if (previous)
                writeAuthFile(*previous);
            else
                removeAuthFile();
        } catch (const CodexServiceError&) {
            return; // the write logged why; the login's own failure is what is reported
        } catch (const FileWriteError&) {
            return;
        }
        FileLog::info(kCategory, QStringLiteral("[login] restored previous auth.json"));
    };
    co_await onService(undo);
}

void CodexService::cancelLogin()
{
    if (m_loginProcess)
        m_loginProcess->cancel();
}

QCoro::Task<void> CodexService::discardPendingLogin()
{
    const auto discard = [this] {
        if (!m_pendingLoginUndo)
            throw CodexServiceError::loginFailed(QStringLiteral("no pending login"));
        if (m_pendingLoginUndo->previous)
            writeAuthFile(*m_pendingLoginUndo->previous); // a failure keeps the undo
        else
            removeAuthFile();
        m_pendingLoginUndo.reset();
        FileLog::info(kCategory, QStringLiteral("discarded pending login; previous auth.json restored"));
    };
    co_await onService(discard);
}

} // namespace vondrel
