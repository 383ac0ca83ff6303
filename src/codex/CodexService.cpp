#include "codex/CodexService.h"

#include "codex/CapturedProcess.h"
#include "core/FileLog.h"
#include "core/TextLines.h"
#include "platform/LoginShell.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vondrel {

namespace {

const QString kCategory = QStringLiteral("CodexService");
constexpr qint64 kShellBackoffSeconds = 600;

QString expandHome(const QString& path)
{
    if (path.startsWith(QStringLiteral("~/")))
        return Paths::home() + path.mid(1);
    return path;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

CodexToolLocations CodexToolLocations::defaults()
{
    CodexToolLocations t;
    t.fixedCandidates = {
        QStringLiteral("~/.local/bin/codex"),
        QStringLiteral("/opt/homebrew/bin/codex"),
        QStringLiteral("/usr/local/bin/codex"),
        QStringLiteral("/opt/local/bin/codex"),
        QStringLiteral("~/.npm-global/bin/codex"),
        QStringLiteral("~/.volta/bin/codex"),
        QStringLiteral("~/Library/pnpm/codex"),
        QStringLiteral("~/.bun/bin/codex"),
        QStringLiteral("~/.yarn/bin/codex"),
        QStringLiteral("/Applications/Codex.app/Contents/Resources/codex"),
    };
    t.nvmVersionsDir = QStringLiteral("~/.nvm/versions/node");
    return t;
}

CodexService::CodexService(CodexCredentialStore& store, Endpoints endpoints,
                           std::optional<QString> binaryPathOverride, CodexToolLocations tools)
    : m_store(store), m_endpoints(std::move(endpoints)), m_tools(std::move(tools)),
      m_cachedBinaryPath(std::move(binaryPathOverride))
{
    m_worker.setMaxThreadCount(1);
}

CodexService::~CodexService()
{
    m_worker.waitForDone();
}

QCoro::Task<void> CodexService::onService(std::function<void()> job)
{
    std::exception_ptr error;
    const auto guarded = [&job, &error] {
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
    };
    co_await QtConcurrent::run(&m_worker, guarded);
    if (error)
        std::rethrow_exception(error);
}

QString CodexService::codexHome()
{
    const QString env = qEnvironmentVariable("CODEX_HOME");
    if (!env.isEmpty())
        return env;
    return Paths::home() + QStringLiteral("/.codex");
}

QCoro::Task<std::optional<QString>> CodexService::codexBinaryPath()
{
    if (m_cachedBinaryPath && isExecutableFile(*m_cachedBinaryPath)) {
        // A copy: QCoro moves from any non-const lvalue named in `co_return`.
        const std::optional<QString> cached = m_cachedBinaryPath;
        co_return cached;
    }

    QStringList candidates;
    for (const QString& c : m_tools.fixedCandidates)
        candidates << expandHome(c);
    if (!m_tools.nvmVersionsDir.isEmpty()) {
        const QString nvm = expandHome(m_tools.nvmVersionsDir);
        QStringList versions = QDir(nvm).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        versions.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
        std::sort(versions.begin(), versions.end());
        for (const QString& v : versions)
            candidates << nvm + QLatin1Char('/') + v + QStringLiteral("/bin/codex");
    }
    for (const QString& c : candidates) {
        if (isExecutableFile(c)) {
            m_cachedBinaryPath = c;
            FileLog::info(kCategory, QStringLiteral("codex binary: ") + c);
            co_return c;
        }
    }

    if (m_shellLookupFailedAt &&
        m_shellLookupFailedAt->secsTo(QDateTime::currentDateTimeUtc()) < kShellBackoffSeconds)
        co_return std::nullopt;

    const std::optional<QString> found = co_await shellPathLookup();
    if (found)
        m_shellLookupFailedAt.reset();
    else
        m_shellLookupFailedAt = QDateTime::currentDateTimeUtc();
    m_cachedBinaryPath = found;
    if (found)
        FileLog::info(kCategory, QStringLiteral("codex binary: ") + *found);
    else
        FileLog::warn(kCategory, QStringLiteral("codex binary not found"));
    co_return found;
}

QCoro::Task<std::optional<QString>> CodexService::shellPathLookup()
{
    const QString shell = m_tools.loginShell.isEmpty() ? LoginShell::path() : m_tools.loginShell;
    CapturedProcess process;
    const auto result =
        co_await process.run(shell, LoginShell::lookupArguments(QStringLiteral("codex")), 3.0);
    if (!result) {
        FileLog::warn(kCategory, QStringLiteral("[shellPathLookup] zsh failed or exceeded 3s; aborting"));
        co_return std::nullopt;
    }
    if (result->status != 0)
        co_return std::nullopt;
    const QStringList lines = splitLines(QString::fromUtf8(result->output));
    if (lines.isEmpty())
        co_return std::nullopt;
    QString first = lines.first();
    while (!first.isEmpty() && (first.front() == QLatin1Char(' ') || first.front() == QLatin1Char('\t')))
        first.remove(0, 1);
    while (!first.isEmpty() && (first.back() == QLatin1Char(' ') || first.back() == QLatin1Char('\t')))
        first.chop(1);
    if (!first.startsWith(QLatin1Char('/')) || !isExecutableFile(first))
        co_return std::nullopt;
    co_return first;
}

} // namespace vondrel
