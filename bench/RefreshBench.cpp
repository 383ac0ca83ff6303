// The app's whole refresh cycle (the state object over every real service) as it runs all
// day, with stored accounts of the three tools and a given history; prints one JSON object:
//   refresh-bench --home DIR [--cycles N] [--accounts N] [--app] [--unchanged-only]
//                 [--perf-control CTL[,ACK]]
// DIR/.claude/projects holds the logs (bench/gen_session_logs.py makes them) and is only read: the bench
// works in a throw-away HOME (its own XDG folders, fake `claude`, `codex` and `agy`, a fake
// /proc, memory keyrings, every vendor host on a loopback server that answers each usage request),
// links every log into it and copies the live one (the log changed last), which it appends to.
// Accounts (default 20) are split 8:7:5 over Claude, Codex and Antigravity, one live per tool.
//
// Cases, the median cycle of N each: nothing changed, the live log grew by one line, a new log
// appeared. Before them the first cycle (the cold scan, which also downloads the price table)
// and the second (which takes the table up); after them a restart (a new process over the
// same HOME that loads the saved parse cache), whose RSS is the idle RSS to compare with the
// first cycle's. Per cycle: the app's own CPU (this process's, less the loopback server's,
// which answers on a thread of its own and is reported apart), the children's CPU (the fakes,
// shell scripts), bytes written three ways (wchar: bytes handed to write(), sockets to the
// loopback server included; write_bytes: what reached the block layer, often late or not at all for a
// short-lived file; files: what the cycle left in files below HOME, grown files by their
// growth, replaced ones whole, per file in the last cycle), processes started (runs of the
// fakes), keyring reads and writes, HTTP requests, and RSS afterwards; for nothing changed also
// the analytics part alone (parse-cache refresh, cost summary, today's activity). Baselines in the same
// run: listing and stat-ing the logs, and reading them all once.
// --app runs the cycles in the whole composition the app runs (a widgets application on the
// offscreen platform, the status item with its tray icon, tooltip and popover, which follow the
// state object's changes), each cycle as the app's timer starts it and until the events it
// queued are handled: the figures a user's process shows.
// --unchanged-only stops after the nothing-changed cycles (to profile them, with many
// --cycles); --perf-control names the control FIFO (and the acknowledging one) of
// `perf record --control fifo:CTL[,ACK] -D -1`, enabled around those cycles alone.

#include "AppStateFixture.h"
#include "BenchSupport.h"
#include "ToolLogins.h"

#include "app/StatusItemController.h"
#include "base/FileLog.h"
#include "claude/KeychainService.h"
#include "popover/MainMenuView.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverEnvironment.h"
#include "ui/MenuBarConfig.h"
#include "ui/MenuBarState.h"
#include "ui/OpenSettingsRequest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vondrel;
using namespace vondrel::test;
using namespace vondrel::test::tools;

namespace {

constexpr auto usage = "refresh-bench --home DIR [--cycles N] [--accounts N] [--app] [--unchanged-only] "
                       "[--perf-control CTL[,ACK]]";

// The status item, its popover and the actions behind them over the state object, put
// together as the application entry does (a tray is taken to be there, as on a desktop).
class AppShell {
public:
    explicit AppShell(AppStateFixture& f)
        : m_config(f.ServiceFixture::defaults), m_openSettings(f.ServiceFixture::defaults),
          m_controller(f.clock, f.ServiceFixture::defaults), m_actions(f.state.get(), &m_openSettings)
    {
        AppState* state = f.state.get();
        UserDefaults* defaults = &f.ServiceFixture::defaults;
        Clock* clock = &f.clock;
        QObject::connect(state, &AppState::changed, &m_controller,
                         &StatusItemController::scheduleStripRefresh);
        m_controller.setTrayProbe([] { return true; });
        m_controller.install(
            m_config, [state, defaults] { return MenuBarState::from(*state, *defaults); },
            [this, clock, defaults] {
                return new MainMenuView(PopoverEnvironment{m_actions, *clock, *defaults, m_config});
            });
    }

private:
    MenuBarConfig m_config;
    OpenSettingsRequest m_openSettings;
    StatusItemController m_controller;
    PopoverActions m_actions;
};

// Set in --app mode: a cycle is the timer's (with the automatic-switch evaluation) and ends
// once the events it queued (the status item's rebuild) are handled.
bool g_appMode = false;

bool runCycle(AppStateFixture& f)
{
    if (!g_appMode)
        return f.run(f.state->refreshData());
    // Each cycle starts on a later clock (see cycle()), so a new start time says it ran.
    const QDateTime before = f.state->lastCycleStart();
    f.run(f.state->refreshAndEvaluateAutoSwitch());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return f.state->lastCycleStart() != before;
}

double rssMb()
{
    return bench::procField("/proc/self/status", "VmRSS:", 1024.0);
}

struct FileState {
    qint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
};
using FileStates = QMap<QString, FileState>;

// Every file below HOME the app may write: not the logs, not the fakes and their records.
FileStates appFiles(const QString& home)
{
    FileStates files;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(home.size() + 1);
        if (relative.startsWith(QLatin1String(".claude/projects/")) ||
            relative.startsWith(QLatin1String("bin/")))
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        files.insert(relative, {qint64(st.st_ino), qint64(st.st_size),
                                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    return files;
}

// What a cycle left in files: a new or replaced file whole, one written in place by its growth
// (or whole when it did not grow).
QMap<QString, qint64> writtenFiles(const FileStates& before, const FileStates& after)
{
    QMap<QString, qint64> written;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.constEnd() || old->inode != it->inode)
            written.insert(it.key(), it->size);
        else if (old->mtimeNs != it->mtimeNs || old->size != it->size)
            written.insert(it.key(), it->size > old->size ? it->size - old->size : it->size);
    }
    return written;
}

struct Counts {
    double processes = 0;
    QMap<QString, int> runs; // by tool
    double keyringReads = 0;
    double backupReads = 0;
    double keyringWrites = 0;
    double requests = 0;
    FileStates files;
};

// Taken outside the measured window, so the bench's own reading is not counted.
Counts counts(AppStateFixture& f)
{
    Counts c;
    for (const FakeTool* tool : {&f.claude, &f.codex, &f.agy, &f.shell}) {
        c.runs.insert(QFileInfo(tool->path()).fileName(), tool->callCount());
        c.processes += tool->callCount();
    }
    c.keyringReads = f.keychain.readCount() + f.liveKeychain.readCount();
    c.backupReads = f.keychain.readCount(KeychainService::backupItem());
    c.keyringWrites = f.keychain.writeCount() + f.liveKeychain.writeCount();
    c.requests = f.server.requestCount();
    c.files = appFiles(f.home.path());
    return c;
}

struct Sample {
    double cpu = 0;    // the app's: the process's less the server thread's
    double server = 0; // the loopback server's thread
    double children = 0;
    double wchar = 0;
    double writeBytes = 0;
    double files = 0;
    double processes = 0;
    double keyringReads = 0;
    double backupReads = 0;
    double keyringWrites = 0;
    double requests = 0;
    QMap<QString, qint64> written;
    QStringList paths; // of the HTTP requests
    QMap<QString, int> runs;
};

// One refresh cycle, a minute after the last one as the clock goes.
Sample cycle(AppStateFixture& f)
{
    f.clock.advance(std::chrono::minutes(1));
    const Counts before = counts(f);
    const double cpu = bench::cpuMs(RUSAGE_SELF);
    const double server = f.server.ownThreadCpuMs();
    const double children = bench::cpuMs(RUSAGE_CHILDREN);
    const double wchar = bench::procField("/proc/self/io", "wchar:", 1.0);
    const double writeBytes = bench::procField("/proc/self/io", "write_bytes:", 1.0);
    const bool ran = runCycle(f);
    const double cpuAfter = bench::cpuMs(RUSAGE_SELF);
    const double serverAfter = f.server.ownThreadCpuMs();
    const double childrenAfter = bench::cpuMs(RUSAGE_CHILDREN);
    const double wcharAfter = bench::procField("/proc/self/io", "wchar:", 1.0);
    const double writeBytesAfter = bench::procField("/proc/self/io", "write_bytes:", 1.0);
    if (!ran) {
        std::fprintf(stderr, "a refresh cycle did not run\n");
        std::exit(1);
    }
    const Counts after = counts(f);
    Sample s;
    s.server = serverAfter - server;
    s.cpu = cpuAfter - cpu - s.server;
    s.children = childrenAfter - children;
    s.wchar = wcharAfter - wchar;
    s.writeBytes = writeBytesAfter - writeBytes;
    s.processes = after.processes - before.processes;
    s.keyringReads = after.keyringReads - before.keyringReads;
    s.backupReads = after.backupReads - before.backupReads;
    s.keyringWrites = after.keyringWrites - before.keyringWrites;
    s.requests = after.requests - before.requests;
    s.written = writtenFiles(before.files, after.files);
    for (auto it = after.runs.constBegin(); it != after.runs.constEnd(); ++it) {
        if (const int n = it.value() - before.runs.value(it.key()); n > 0)
            s.runs.insert(it.key(), n);
    }
    const QList<HttpRequest> requests = f.server.requests();
    for (qsizetype i = qsizetype(before.requests); i < requests.size(); ++i)
        s.paths.append(QString::fromUtf8(requests.at(i).target.split('?').value(0)));
    for (const qint64 bytes : std::as_const(s.written))
        s.files += double(bytes);
    return s;
}

QJsonObject summary(const std::vector<Sample>& samples, double rss)
{
    const auto mid = [&](double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.*field);
        return bench::median(std::move(v));
    };
    QJsonObject written;
    QJsonArray paths;
    QJsonObject runs;
    if (!samples.empty()) {
        for (auto it = samples.back().runs.constBegin(); it != samples.back().runs.constEnd(); ++it)
            runs.insert(it.key(), it.value());
        for (auto it = samples.back().written.constBegin(); it != samples.back().written.constEnd(); ++it)
            written.insert(it.key(), it.value());
        paths = QJsonArray::fromStringList(samples.back().paths);
    }
    return {{QStringLiteral("own_cpu_ms"), mid(&Sample::cpu)},
            {QStringLiteral("loopback_server_cpu_ms"), mid(&Sample::server)},
            {QStringLiteral("children_cpu_ms"), mid(&Sample::children)},
            {QStringLiteral("wchar_bytes"), mid(&Sample::wchar)},
            {QStringLiteral("write_bytes"), mid(&Sample::writeBytes)},
            {QStringLiteral("file_bytes"), mid(&Sample::files)},
            {QStringLiteral("files_of_last_cycle"), written},
            {QStringLiteral("processes_started"), mid(&Sample::processes)},
            {QStringLiteral("processes_of_last_cycle"), runs},
            {QStringLiteral("keyring_reads"), mid(&Sample::keyringReads)},
            {QStringLiteral("claude_backup_reads"), mid(&Sample::backupReads)},
            {QStringLiteral("keyring_writes"), mid(&Sample::keyringWrites)},
            {QStringLiteral("http_requests"), mid(&Sample::requests)},
            {QStringLiteral("requests_of_last_cycle"), paths},
            {QStringLiteral("rss_mb"), rss}};
}

// The keyrings outlive the process in files beside HOME, so a restart finds the same logins.
void persistKeyrings(AppStateFixture& f)
{
    const QString root = QFileInfo(f.home.path()).absolutePath();
    f.keychain.persistTo(root + QStringLiteral("/keyring.json"));
    f.liveKeychain.persistTo(root + QStringLiteral("/live-keyring.json"));
}

QString email(const char* tool, int i)
{
    return QStringLiteral("%1-%2@example.com").arg(QLatin1String(tool)).arg(i);
}

QString token(const char* tool, int i)
{
    return QStringLiteral("tok-%1-%2").arg(QLatin1String(tool)).arg(i);
}

struct Split {
    int claude = 0;
    int codex = 0;
    int antigravity = 0;
};

Split split(int accounts)
{
    Split s;
    s.claude = std::max(1, accounts * 2 / 5);
    s.codex = std::max(1, accounts * 7 / 20);
    s.antigravity = std::max(1, accounts - s.claude - s.codex);
    return s;
}

const QByteArray priceTag = "\"bench-prices-1\"";

// What the fakes and the loopback server answer: the same in the first process and after a
// restart. Claude and Codex usage by access token (each account its own figures), the
// Antigravity tool's usage command, the price table (the shipped one; 304 once it is held).
void answer(AppStateFixture& f, const Split& s)
{
    QHash<QString, HttpResponse> claude;
    for (int i = 0; i < s.claude; ++i)
        claude.insert(token("claude", i), AppStateFixture::usageJson(10 + i, 20 + i));
    QHash<QString, HttpResponse> codex;
    for (int i = 0; i < s.codex; ++i)
        codex.insert(token("codex", i), codexUsage(30 + i, 40 + i));
    // The shipped table is the raw one in an envelope.
    QFile shipped(QStringLiteral(":/litellm-pricing.json"));
    const QJsonObject models =
        shipped.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(shipped.readAll()).object().value("models").toObject()
            : QJsonObject();
    HttpResponse prices = HttpResponse::json(QJsonDocument(models).toJson(QJsonDocument::Compact));
    prices.headers.append({"ETag", priceTag});
    f.server.setHandler([claude, codex, prices](const HttpRequest& request) {
        const QString bearer = QString::fromUtf8(request.header("Authorization").mid(7));
        if (request.target.contains("/api/oauth/usage"))
            return claude.value(bearer, HttpResponse::json(R"({"error":"unknown token"})", 404));
        if (request.target.contains("/backend-api/wham/usage"))
            return codex.value(bearer, HttpResponse::json(R"({"error":"unknown token"})", 404));
        if (request.target.contains("model_prices"))
            return request.header("If-None-Match") == priceTag ? HttpResponse::text({}, 304) : prices;
        return HttpResponse::json(R"({"error":"not here"})", 404);
    });
    f.agy.respond(agyUsageOutput(0.5, 0.75));
    f.clock.setNow(QDateTime::currentDateTimeUtc());
}

// The stored accounts, their captured logins and each tool's live login (the first account).
void seed(AppStateFixture& f, const Split& s)
{
    QList<Account> accounts;
    for (int i = 0; i < s.claude; ++i) {
        const Account account = AppStateFixture::claudeAccount(email("claude", i), i == 0);
        f.storeBackup(account, token("claude", i));
        accounts.append(account);
    }
    f.setLiveClaudeLogin(email("claude", 0), token("claude", 0));
    for (int i = 0; i < s.codex; ++i) {
        const Account account = AppStateFixture::codexAccount(email("codex", i), i == 0);
        storeCodex(f, account, codexLogin(email("codex", i), token("codex", i)));
        accounts.append(account);
    }
    setCodexLive(f, codexLogin(email("codex", 0), token("codex", 0)));
    for (int i = 0; i < s.antigravity; ++i) {
        const Account account = AppStateFixture::antigravityAccount(email("agy", i), i == 0);
        storeAgy(f, account, agyLogin(email("agy", i)));
        accounts.append(account);
    }
    setAgyLive(f, agyLogin(email("agy", 0)));
    f.seedAccounts(accounts);
}

// The history in the fake HOME: links to the logs, which nothing here writes, and a copy of
// the live one, which the bench appends to. False when a log could be neither linked nor copied.
bool placeHistory(const QString& from, const QString& to, const QString& live)
{
    for (const QString& path : bench::collectLogs(from)) {
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (path != live &&
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
            continue;
        if (!QFile::copy(path, target))
            return false;
        QFile copy(target);
        if (!copy.open(QIODevice::ReadWrite) ||
            !copy.setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

bool append(const QString& path, const QByteArray& line, QIODevice::OpenMode mode = QIODevice::Append)
{
    QFile f(path);
    return f.open(mode) && f.write(line + '\n') == line.size() + 1;
}

// A new process over the parent's HOME: the first cycle loads the saved parse cache.
int restart(int accounts)
{
    AppStateFixture f;
    f.server.runOnOwnThread();
    persistKeyrings(f);
    answer(f, split(accounts));
    f.makeState();
    std::unique_ptr<AppShell> shell(g_appMode ? new AppShell(f) : nullptr);
    const std::vector<Sample> first{cycle(f)};
    QThread::msleep(50);
    const QJsonObject out{{QStringLiteral("restart_cycle"), summary(first, rssMb())}};
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    shell.reset();
    f.destroyState();
    return 0;
}

// Switches a waiting `perf record` on or off; a no-op without --perf-control.
class PerfControl {
public:
    explicit PerfControl(const QString& fifos)
    {
        const QStringList names = fifos.split(QLatin1Char(','));
        m_control = names.value(0);
        m_ack = names.value(1);
    }

    void send(const char* command) const
    {
        if (m_control.isEmpty())
            return;
        QFile control(m_control);
        if (!control.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || control.write(command) < 0) {
            std::fprintf(stderr, "could not write to %s\n", qPrintable(m_control));
            return;
        }
        control.close();
        if (m_ack.isEmpty())
            return;
        QFile ack(m_ack);
        if (ack.open(QIODevice::ReadOnly))
            ack.readLine();
    }

private:
    QString m_control;
    QString m_ack;
};

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> application;
    g_appMode =
        std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--app") == 0; });
    if (g_appMode) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    const QStringList args = QCoreApplication::arguments();
    const int accounts = bench::intOption(args, QStringLiteral("--accounts"), 20);
    if (args.contains(QStringLiteral("--restart")))
        return restart(accounts);
    const qsizetype homeAt = args.indexOf(QStringLiteral("--home"));
    if (homeAt < 0 || homeAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    const int cycles = bench::intOption(args, QStringLiteral("--cycles"), 5);
    const bool unchangedOnly = args.contains(QStringLiteral("--unchanged-only"));
    const qsizetype perfAt = args.indexOf(QStringLiteral("--perf-control"));
    const PerfControl perf(perfAt >= 0 ? args.value(perfAt + 1) : QString());
    const QString projects = QDir(args[homeAt + 1]).absoluteFilePath(QStringLiteral(".claude/projects"));
    const QString liveSource = bench::newestLog(projects);
    const QByteArray line = bench::lastUsageLine(liveSource);
    if (line.isEmpty()) {
        std::fprintf(stderr, "no logs with usage below %s\n", qPrintable(projects));
        return 2;
    }

    std::vector<double> listing;
    for (int i = 0; i < cycles; ++i) {
        const double start = bench::cpuMs(RUSAGE_SELF);
        bench::listAndStat(projects);
        listing.push_back(bench::cpuMs(RUSAGE_SELF) - start);
    }
    const bench::ReadFloor floor = bench::readFloor(projects);

    const Split s = split(accounts);
    QJsonObject out;
    {
        AppStateFixture f;
        f.server.runOnOwnThread();
        const QString ownProjects = f.home.filePath(QStringLiteral(".claude/projects"));
        if (!placeHistory(projects, ownProjects, liveSource)) {
            std::fprintf(stderr, "could not place the logs in %s\n", qPrintable(ownProjects));
            return 1;
        }
        const QString live = ownProjects + liveSource.mid(projects.size());
        persistKeyrings(f);
        seed(f, s);
        answer(f, s);
        f.makeState();
        std::unique_ptr<AppShell> shell(g_appMode ? new AppShell(f) : nullptr);

        const std::vector<Sample> cold{cycle(f)};
        QThread::msleep(50);
        const double rssAfterScan = rssMb();
        // Takes up the price table the first cycle downloaded: a new table costs a new summary.
        const std::vector<Sample> second{cycle(f)};

        std::vector<Sample> unchanged;
        perf.send("enable\n");
        for (int i = 0; i < cycles; ++i)
            unchanged.push_back(cycle(f));
        perf.send("disable\n");
        const double rssUnchanged = rssMb();
        if (unchangedOnly) {
            out = QJsonObject{{QStringLiteral("files"), floor.files},
                              {QStringLiteral("cycles_per_case"), cycles},
                              {QStringLiteral("list_and_stat_cpu_ms"), bench::median(listing)},
                              {QStringLiteral("nothing_changed"), summary(unchanged, rssUnchanged)}};
            shell.reset();
            f.destroyState();
            std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
            FileLog::flush();
            return 0;
        }
        // The analytics part of such a cycle on its own, as the cycle runs it.
        std::vector<double> analytics;
        for (int i = 0; i < cycles; ++i) {
            const double before = bench::cpuMs(RUSAGE_SELF);
            f.run(f.parseCache->refreshFromFilesystem());
            f.run(f.parseCache->costSummary());
            f.run(f.parseCache->activityStatsToday());
            analytics.push_back(bench::cpuMs(RUSAGE_SELF) - before);
        }

        std::vector<Sample> grown;
        for (int i = 0; i < cycles; ++i) {
            if (!append(live, bench::asNewMessage(line, "grown" + QByteArray::number(i))))
                return 1;
            grown.push_back(cycle(f));
        }
        const double rssGrown = rssMb();

        std::vector<Sample> added;
        const QString folder = QFileInfo(live).absolutePath();
        for (int i = 0; i < cycles; ++i) {
            const QString path = folder + QStringLiteral("/bench-new-%1.jsonl").arg(i);
            if (!append(path, bench::asNewMessage(line, "new" + QByteArray::number(i)), QIODevice::WriteOnly))
                return 1;
            added.push_back(cycle(f));
        }
        const double rssAdded = rssMb();
        shell.reset();
        f.destroyState();

        QProcess next;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VONDREL_TEST_ROOT"), QFileInfo(f.home.path()).absolutePath());
        next.setProcessEnvironment(env);
        next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        next.start(QCoreApplication::applicationFilePath(),
                   QStringList{QStringLiteral("--restart"), QStringLiteral("--accounts"),
                               QString::number(accounts)} +
                       (g_appMode ? QStringList{QStringLiteral("--app")} : QStringList()));
        next.waitForFinished(-1);
        const QJsonObject restarted = QJsonDocument::fromJson(next.readAllStandardOutput()).object();
        if (next.exitStatus() != QProcess::NormalExit || next.exitCode() != 0 || restarted.isEmpty()) {
            std::fprintf(stderr, "the restart failed\n");
            return 1;
        }

        out = QJsonObject{
            {QStringLiteral("files"), floor.files},
            {QStringLiteral("whole_app"), g_appMode},
            {QStringLiteral("bytes"), floor.bytes},
            {QStringLiteral("live_log_bytes"), QFileInfo(liveSource).size()},
            {QStringLiteral("accounts"), QJsonObject{{QStringLiteral("claude"), s.claude},
                                                     {QStringLiteral("codex"), s.codex},
                                                     {QStringLiteral("antigravity"), s.antigravity}}},
            {QStringLiteral("cycles_per_case"), cycles},
            {QStringLiteral("list_and_stat_cpu_ms"), bench::median(listing)},
            {QStringLiteral("read_all_cpu_ms"), floor.cpuMs},
            {QStringLiteral("first_cycle"), summary(cold, rssAfterScan)},
            {QStringLiteral("second_cycle"), summary(second, rssMb())},
            {QStringLiteral("nothing_changed"), summary(unchanged, rssUnchanged)},
            {QStringLiteral("nothing_changed_analytics_cpu_ms"), bench::median(analytics)},
            {QStringLiteral("live_log_grew"), summary(grown, rssGrown)},
            {QStringLiteral("new_log"), summary(added, rssAdded)},
            {QStringLiteral("restart_cycle"), restarted.value(QStringLiteral("restart_cycle"))},
            {QStringLiteral("cores"), QThread::idealThreadCount()}};
    }
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    FileLog::flush();
    return 0;
}
