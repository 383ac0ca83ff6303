#include "antigravity/AntigravityService.h"

#include "base/LogCategories.h"
#include "base/TextLines.h"
#include "platform/CapturedProcess.h"
#include "platform/CodexCredentialStore.h"
#include "platform/ExecutableFile.h"
#include "platform/LoginShell.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace vondrel {

namespace {

QStringList defaultSearchPaths()
{
    return {Paths::home() + QStringLiteral("/.local/bin/agy"), QStringLiteral("/opt/homebrew/bin/agy"),
            QStringLiteral("/usr/local/bin/agy")};
}

// An interactive `agy`: the command's first word is the tool and the process has a terminal.
bool isInteractiveAgy(const QString& line)
{
    const QStringList fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 3)
        return false;
    const QString tty = fields[1];
    const QString program = fields[2];
    if (program != QStringLiteral("agy") && !program.endsWith(QStringLiteral("/agy")))
        return false;
    return tty != QStringLiteral("??") && tty != QStringLiteral("?");
}

} // namespace

AntigravityService::AntigravityService(Keychain& backups, AntigravityKeychain live,
                                       AntigravityAppControlling& app, TerminalLauncher& terminal,
                                       Options options, Clock* clock)
    : m_store(std::make_unique<CodexCredentialStore>(backups, BackupService, BackupAccount)),
      m_keychain(std::move(live)), m_app(app), m_terminal(terminal), m_options(std::move(options)),
      m_clock(clock), m_cachedBinaryPath(m_options.binaryPathOverride),
      m_shellLookup(QStringLiteral("agy"), logcat::kAntigravityService, *m_clock,
                    {m_options.shellPath, m_options.shellTimeoutSecs,
                     std::chrono::seconds(m_options.shellRetryAfterSecs)})
{
}

AntigravityService::~AntigravityService() = default;

QCoro::Task<std::optional<QString>> AntigravityService::agyBinaryPath()
{
    if (m_cachedBinaryPath && isExecutableFile(*m_cachedBinaryPath)) {
        // A copy (README, "Writing coroutines").
        const QString cached = *m_cachedBinaryPath;
        co_return cached;
    }
    // A package manager's global install usually lands on the PATH the app was started with.
    const QStringList candidates =
        searchPathCandidates(QStringLiteral("agy"), m_options.searchPath) +
        (m_options.agySearchPaths.isEmpty() ? defaultSearchPaths() : m_options.agySearchPaths);
    auto lookup = m_shellLookup.locate(candidates, m_cachedBinaryPath);
    const std::optional<QString> found = co_await lookup;
    co_return found;
}

bool AntigravityService::isAppInstalled() const
{
    return m_app.isInstalled();
}

QCoro::Task<int> AntigravityService::runningSessionCount()
{
    const QString root = m_options.procRoot;
    auto reading = QtConcurrent::run([root] { return ProcessTable::listing(root); });
    const std::optional<QString> listing = co_await reading;
    co_return listing ? sessionCountIn(*listing) : 0;
}

int AntigravityService::sessionCountIn(const QString& listing) const
{
    int count = 0;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (isInteractiveAgy(line))
            ++count;
    }
    return count;
}

QCoro::Task<bool> AntigravityService::isAppRunning()
{
    const QList<AntigravityApp> apps = co_await m_app.runningApps();
    co_return !apps.isEmpty();
}

QCoro::Task<AntigravityKeychain::Read> AntigravityService::readLive()
{
    // A login a cut-short sign-in took out is back before anyone looks at the item.
    co_await settleInterruptedSignIn();
    const AntigravityKeychain keychain = m_keychain;
    auto pending = QtConcurrent::run(m_jobs.pool(), [keychain] { return keychain.read(); });
    co_return co_await pending;
}

QCoro::Task<bool> AntigravityService::writeLive(QString value)
{
    const AntigravityKeychain keychain = m_keychain;
    auto pending = QtConcurrent::run(m_jobs.pool(), [keychain, value] { return keychain.write(value); });
    co_return co_await pending;
}

QCoro::Task<bool> AntigravityService::deleteLive()
{
    const AntigravityKeychain keychain = m_keychain;
    auto pending = QtConcurrent::run(m_jobs.pool(), [keychain] { return keychain.remove(); });
    co_return co_await pending;
}

QCoro::Task<std::optional<AntigravityIdentity>> AntigravityService::readLiveIdentity()
{
    const AntigravityKeychain::Read live = co_await readLive();
    switch (live.status) {
    case LookupStatus::notFound:
        co_return std::nullopt;
    case LookupStatus::unavailable:
        throw AntigravityServiceError(AntigravityServiceError::Kind::storeUnavailable);
    case LookupStatus::found:
        break;
    }
    const auto id = identity(live.value);
    if (!id)
        throw AntigravityServiceError::invalidCredentials(
            QStringLiteral("the keychain item does not hold a Google login"));
    co_return id;
}

QCoro::Task<AntigravityUsage> AntigravityService::fetchLiveUsage(QString expectedKey)
{
    const std::optional<QString> binary = co_await agyBinaryPath();
    if (!binary)
        throw AntigravityServiceError(AntigravityServiceError::Kind::notInstalled);
    const std::optional<AntigravityIdentity> live = co_await readLiveIdentity();
    if (!live)
        throw AntigravityServiceError(AntigravityServiceError::Kind::notLoggedIn);
    // The command speaks for whoever is logged in: never report another account's usage.
    if (live->email.toLower() != expectedKey)
        throw AntigravityServiceError::unmanagedLogin(live->email);
    const QStringList arguments{QStringLiteral("--log-file"), QStringLiteral("/dev/null"),
                                QStringLiteral("usage"), QStringLiteral("--json")};
    CapturedProcess process;
    const auto result = co_await process.run(*binary, arguments, m_options.usageTimeoutSecs);
    if (!result)
        throw AntigravityServiceError::usageFailed(process.failure() == CapturedProcess::Failure::outputLimit
                                                       ? QStringLiteral("agy wrote too much output")
                                                       : QStringLiteral("agy timed out"));
    co_return parseUsage(result->output, result->status);
}

} // namespace vondrel
