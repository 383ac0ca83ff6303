#include "antigravity/AntigravityService.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/SystemReasonText.h"
#include "platform/Paths.h"
#include "platform/TerminalLauncher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QUuid>
#include <QtConcurrent>
#include <qcoro/qcorotimer.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel {

namespace {

// What a quit gives the keyring to take the previous login back.
constexpr qint64 kRestoreOnQuitMs = 3000;

const char* const kScriptMessage =
    "Vondrel: sign in to Antigravity with the account you want to add. Vondrel picks "
    "it up automatically; then close this window.";
using Kind = AntigravityServiceError::Kind;

// One shell word: inside single quotes nothing is special but the quote itself.
QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

[[noreturn]] void throwWriteError(int err)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    FileLog::error(logcat::kAntigravityService,
                   QStringLiteral("[login] Could not write the sign-in script: ") + reason);
    const QString text = L10n::text("Could not write the sign-in script: %1").arg(shownSystemReason(reason));
    throw std::runtime_error(text.toStdString());
}

void removeScriptFolder(const QString& scriptPath)
{
    QDir(QFileInfo(scriptPath).absolutePath()).removeRecursively();
}

} // namespace

QString AntigravityService::writeLoginScript(const QString& binary)
{
    const QString parent = Paths::tempDir();
    QDir().mkpath(parent);
    const QString folder =
        parent + QStringLiteral("/vondrel-agy-login-") + json::uuidText(QUuid::createUuid());
    const QByteArray folderPath = QFile::encodeName(folder);
    // A new folder of our own: mkdir fails on anything already there, links included.
    if (::mkdir(folderPath.constData(), 0700) != 0)
        throwWriteError(errno);
    ::chmod(folderPath.constData(), 0700);

    // sh rather than zsh: every Linux system has it, and the script needs nothing more.
    const QString content = QStringLiteral("#!/bin/sh\nclear\nprintf '%s\\n\\n' ") +
                            shellQuoted(L10n::text(kScriptMessage)) + QStringLiteral("\nexec ") +
                            shellQuoted(binary) + QLatin1Char('\n');
    const QString file = folder + QStringLiteral("/Antigravity sign-in.command");
    const QByteArray filePath = QFile::encodeName(file);
    const int fd = ::open(filePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        const int err = errno;
        ::rmdir(folderPath.constData());
        throwWriteError(err);
    }
    const QByteArray bytes = content.toUtf8();
    qsizetype written = 0;
    int err = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    if (err == 0 && ::fchmod(fd, 0700) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(filePath.constData());
        ::rmdir(folderPath.constData());
        throwWriteError(err);
    }
    return file;
}

QCoro::Task<> AntigravityService::restoreIfLoggedOut(std::optional<QString> previous)
{
    if (!previous)
        co_return;
    const AntigravityKeychain::Read live = co_await readLive();
    if (live.status == LookupStatus::unavailable)
        throw AntigravityServiceError(Kind::storeUnavailable);
    // Somebody is logged in: that login is left alone.
    if (live.status == LookupStatus::found)
        co_return;
    if (!co_await writeLive(*previous))
        throw AntigravityServiceError(Kind::keychainWriteFailed);
    FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] previous login restored"));
}

QCoro::Task<AntigravityIdentity> AntigravityService::login()
{
    const std::optional<QString> binary = co_await agyBinaryPath();
    if (!binary)
        throw AntigravityServiceError(Kind::notInstalled);
    if (m_loginInProgress)
        throw AntigravityServiceError::loginFailed(QStringLiteral("A login is already in progress."));
    m_loginInProgress = true;
    m_loginCancelRequested = false;
    m_pendingLoginUndo.reset();

    const QList<AntigravityApp> apps = co_await m_app.runningApps();
    std::exception_ptr failure;
    try {
        co_await quit(apps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing was changed yet, and instances that did quit stay closed.
        m_loginInProgress = false;
        std::rethrow_exception(failure);
    }

    // Save the current login into its owner's backup, then clear the item for the new one.
    std::optional<QString> previousValue;
    std::optional<AntigravityIdentity> previousIdentity;
    try {
        const AntigravityKeychain::Read live = co_await readLive();
        if (live.status == LookupStatus::unavailable)
            throw AntigravityServiceError(Kind::storeUnavailable);
        if (live.status == LookupStatus::found) {
            previousIdentity = identity(live.value);
            if (!previousIdentity)
                throw AntigravityServiceError::invalidCredentials(
                    QStringLiteral("the keychain item does not hold a Google login"));
            previousValue = live.value;
            co_await recaptureLive(live.value, std::nullopt);
        }
        m_loginTakenOut = previousValue;
        if (!co_await deleteLive())
            throw AntigravityServiceError(Kind::keychainWriteFailed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_loginTakenOut.reset();
        co_await reopen(apps);
        m_loginInProgress = false;
        std::rethrow_exception(failure);
    }

    QString script;
    QString scriptError;
    try {
        script = writeLoginScript(*binary);
    } catch (const std::exception& e) {
        scriptError = QString::fromStdString(e.what());
    }
    bool opened = false;
    if (scriptError.isEmpty())
        opened = m_terminal.open(script);
    if (!opened) {
        m_loginTakenOut.reset();
        try {
            co_await restoreIfLoggedOut(previousValue);
        } catch (const AntigravityServiceError&) {
        }
        co_await reopen(apps);
        if (scriptError.isEmpty())
            removeScriptFolder(script);
        m_loginInProgress = false;
        throw AntigravityServiceError::loginFailed(
            scriptError.isEmpty() ? QStringLiteral("Could not open Terminal.") : scriptError);
    }

    FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] waiting for a new sign-in"));
    const auto deadline = m_clock->now().addMSecs(m_options.loginTimeoutMs);
    std::optional<AntigravityIdentity> found;
    std::optional<AntigravityServiceError> ended;
    for (;;) {
        co_await m_clock->sleep(std::chrono::milliseconds(m_options.loginPollMs));
        if (m_loginCancelRequested) {
            ended = AntigravityServiceError(Kind::loginCancelled);
            break;
        }
        const AntigravityKeychain::Read live = co_await readLive();
        if (live.status == LookupStatus::found) {
            const auto id = identity(live.value);
            // The same account signing in again counts when its refresh token changed.
            if (id && (!previousIdentity || *id != *previousIdentity)) {
                found = id;
                break;
            }
        }
        if (m_clock->now() >= deadline) {
            ended = AntigravityServiceError(Kind::loginTimedOut);
            break;
        }
    }

    m_loginTakenOut.reset();
    if (found) {
        m_pendingLoginUndo = PendingLoginUndo{previousValue};
        co_await reopen(apps);
        FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] new sign-in found"));
        removeScriptFolder(script);
        m_loginInProgress = false;
        co_return *found;
    }

    try {
        co_await restoreIfLoggedOut(previousValue);
    } catch (const AntigravityServiceError&) {
    }
    co_await reopen(apps);
    FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] ended: ") + ended->errorDescription());
    removeScriptFolder(script);
    m_loginInProgress = false;
    throw *ended;
}

void AntigravityService::cancelLogin()
{
    m_loginCancelRequested = true;
}

void AntigravityService::endLoginNow()
{
    m_loginCancelRequested = true;
    const bool waiting = m_loginTakenOut.has_value();
    if (!waiting && !m_pendingLoginUndo)
        return;
    // Waiting, the item is empty unless a new login came; found and not yet stored, the undo
    // puts back what was there before.
    const std::optional<QString> restore = waiting ? m_loginTakenOut : m_pendingLoginUndo->restore;
    const AntigravityKeychain keychain = m_keychain;
    enum Outcome { restored, leftAlone, failed };
    QFuture<Outcome> job = QtConcurrent::run(m_jobs.pool(), [keychain, restore, waiting] {
        if (waiting) {
            const AntigravityKeychain::Read live = keychain.read();
            if (live.status == LookupStatus::found)
                return leftAlone; // somebody signed in meanwhile
            if (live.status == LookupStatus::unavailable)
                return failed;
        }
        return (restore ? keychain.write(*restore) : keychain.remove()) ? restored : failed;
    });
    // A hung keyring must not hold the quit: the job is left to the pool's own end.
    QElapsedTimer waited;
    waited.start();
    while (!job.isFinished() && waited.elapsed() < kRestoreOnQuitMs)
        QThread::msleep(10);
    const Outcome outcome = job.isFinished() ? job.result() : failed;
    m_loginTakenOut.reset();
    if (outcome != failed)
        m_pendingLoginUndo.reset();
    if (outcome == restored)
        FileLog::info(logcat::kAntigravityService,
                      QStringLiteral("[login] quit during the sign-in; previous login restored"));
    else if (outcome == leftAlone)
        FileLog::info(logcat::kAntigravityService,
                      QStringLiteral("[login] quit during the sign-in; a new login is live, left as it is"));
    else
        FileLog::error(logcat::kAntigravityService,
                       QStringLiteral("[login] quit during the sign-in; the previous login could not be restored"));
}

QCoro::Task<> AntigravityService::discardPendingLogin()
{
    if (!m_pendingLoginUndo)
        throw AntigravityServiceError::loginFailed(QStringLiteral("no pending login"));
    const PendingLoginUndo undo = *m_pendingLoginUndo;
    const bool ok = undo.restore ? co_await writeLive(*undo.restore) : co_await deleteLive();
    if (!ok)
        throw AntigravityServiceError(Kind::keychainWriteFailed); // the undo is kept for another try
    m_pendingLoginUndo.reset();
    FileLog::info(logcat::kAntigravityService,
                  QStringLiteral("discarded pending login; previous login restored"));
}

} // namespace vondrel
