/*
 * Locates the codex executable and the tool's home folder, and runs store jobs one at a time on
 * the service's worker. The constructor limits the worker pool to one thread, so jobs passed to
 * onService() run in the order given and never overlap. codexBinaryPath() returns the cached path
 * while it is still executable. Otherwise it builds an ordered candidate list and passes it, with
 * the cached path, to the login-shell lookup.
 */
#include "codex/CodexService.h"

#include "base/LogCategories.h"
#include "base/TextLines.h"
#include "platform/ExecutableFile.h"
#include "platform/LoginShell.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vondrel {

namespace {

QString expandHome(const QString& path)
{
    // Only a leading "~/" is expanded: "~/.bun/bin/codex" becomes the home folder plus
    // "/.bun/bin/codex", while "~" alone is returned unchanged.
    if (path.startsWith(QStringLiteral("~/")))
        return Paths::home() + path.mid(1);
    return path;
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
    t.searchPath = processSearchPath();
    return t;
}

// m_shellLookup is built from m_clock and m_tools, so it must stay declared after both for them to
// be initialized first.
CodexService::CodexService(CodexCredentialStore& store, Endpoints endpoints,
                           std::optional<QString> binaryPathOverride, CodexToolLocations tools, Clock* clock)
    : m_store(store), m_endpoints(std::move(endpoints)), m_tools(std::move(tools)), m_clock(clock),
      m_cachedBinaryPath(std::move(binaryPathOverride)),
      m_shellLookup(QStringLiteral("codex"), logcat::kCodexService, *m_clock, {m_tools.loginShell})
{
    m_worker.setMaxThreadCount(1);
}

CodexService::~CodexService()
{
    // Without grace, a running login is killed at once, before waiting for the queued jobs to
    // finish.
    endLoginNow(false);
    m_worker.waitForDone();
}

QCoro::Task<void> CodexService::onService(std::function<void()> job)
{
    std::exception_ptr error;
    // The job's exception is caught on the worker thread and rethrown here on resumption.
    // Capturing by reference works because this frame stays suspended until the job is done.
    const auto guarded = [&job, &error] {
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
    };
    co_await QtConcurrent::run(m_worker.pool(), guarded);
    if (error)
        std::rethrow_exception(error);
}

QString CodexService::codexHome()
{
    // An empty CODEX_HOME is treated like an unset one.
    const QString env = qEnvironmentVariable("CODEX_HOME");
    if (!env.isEmpty())
        return env;
    return Paths::home() + QStringLiteral("/.codex");
}

QCoro::Task<std::optional<QString>> CodexService::codexBinaryPath()
{
    // The cached path is checked again on each call, so a deleted or no-longer-executable file is
    // looked up anew.
    if (m_cachedBinaryPath && isExecutableFile(*m_cachedBinaryPath)) {
        // A copy (README, "Writing coroutines").
        const std::optional<QString> cached = m_cachedBinaryPath;
        co_return cached;
    }

    // A package manager's global install usually lands on the PATH the app was started with.
    QStringList candidates = searchPathCandidates(QStringLiteral("codex"), m_tools.searchPath);
    for (const QString& c : m_tools.fixedCandidates)
        candidates << expandHome(c);
    if (!m_tools.nvmVersionsDir.isEmpty()) {
        const QString nvm = expandHome(m_tools.nvmVersionsDir);
        // Hidden entries are listed and then removed by name. Sorting is by plain text, so
        // "v10.0.0" comes before "v9.0.0".
        QStringList versions = QDir(nvm).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        versions.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
        std::sort(versions.begin(), versions.end());
        for (const QString& v : versions)
            candidates << nvm + QLatin1Char('/') + v + QStringLiteral("/bin/codex");
    }
    auto lookup = m_shellLookup.locate(candidates, m_cachedBinaryPath);
    const std::optional<QString> found = co_await lookup;
    co_return found;
}

} // namespace vondrel
