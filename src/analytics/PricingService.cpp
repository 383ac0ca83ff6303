/*
 * Keeps a price table per model name, loaded once from a downloaded copy on disk if that copy was
 * confirmed within thirty days, and otherwise from a resource bundled with the app. Lookups by
 * model name run under m_mutex. A refresh is queued onto this object's thread, hits the network at
 * most once a minute, and sends the stored ETag so that an unchanged list answers 304 and only the
 * meta file's time is re-stamped. A 200 body with enough rows is written atomically beside its
 * meta file, but the live table changes only when reloadIfFreshChanged sees a new modification
 * time. The refresh reads, parses and writes files on the thread pool while its request runs
 * asynchronously.
 */
#include "analytics/PricingService.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/DateCoding.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent>

#include <cmath>

namespace vondrel {

namespace {

constexpr qint64 FreshMaxAgeSeconds = 2592000; // 30 days
// Minimum gap between two network checks; a refresh asked for sooner returns without touching disk
// or network.
constexpr qint64 NetworkThrottleMs = 60 * 1000;

// Contents of the meta file beside the downloaded table; loadFresh takes verifiedAt, not the
// file's mtime, as the table's age when the meta file reads.
struct FreshMeta {
    std::optional<QString> etag;
    double verifiedAt = 0; // seconds since 1970
};

// Gives nothing for a missing, unreadable or ill-typed file, and logs only failures other than
// absence.
std::optional<FreshMeta> readMeta(const QString& path)
{
    const BoundedFile::Result f = BoundedFile::read(path, BoundedFile::Limit::config);
    if (!f.ok()) {
        if (!f.missing())
            FileLog::error(logcat::kPricing, f.error);
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue verified = o.value(QStringLiteral("verifiedAt"));
    const QJsonValue etag = o.value(QStringLiteral("etag"));
    // verifiedAt must be a number; etag may be absent, null or a string, and any other type
    // rejects the whole file, e.g. {"verifiedAt":1.7e9,"etag":5}.
    if (!verified.isDouble() || !(etag.isUndefined() || etag.isNull() || etag.isString()))
        return std::nullopt;
    // A time no millisecond count holds is no time: the meta file does not decode.
    if (!millisecondsFromSeconds(verified.toDouble()))
        return std::nullopt;
    FreshMeta meta;
    meta.verifiedAt = verified.toDouble();
    if (etag.isString())
        meta.etag = etag.toString();
    return meta;
}

// Wraps PrivateFile::writeAtomically, handing back only the failure reason; `error` may be null.
bool writeAtomically(const QString& path, const QByteArray& data, QString* error = nullptr)
{
    PrivateFile::WriteError why;
    if (PrivateFile::writeAtomically(path, data, &why))
        return true;
    if (error)
        *error = why.reason;
    return false;
}

void writeMeta(const QString& path, const FreshMeta& meta)
{
    // With no etag the key is left out, so readMeta reads it back as absent rather than empty.
    QJsonObject o;
    if (meta.etag)
        o.insert(QStringLiteral("etag"), *meta.etag);
    o.insert(QStringLiteral("verifiedAt"), meta.verifiedAt);
    // Re-stamped on every check; not flushed to disk: one lost to a crash costs one full
    // download of the table. Failures are ignored.
    PrivateFile::writeAtomically(path, QJsonDocument(o).toJson(QJsonDocument::Compact), nullptr,
                                 {.durable = false});
}

// Swift's default date text, which the log lines keep: "2025-01-31 08:00:00 +0000".
QString logDate(const QDateTime& d)
{
    // Converts to UTC first: 08:00 at +01:00 becomes "2025-01-31 07:00:00 +0000".
    return d.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// The clock used when the constructor is given none.
QDateTime defaultNow()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

PricingService::PricingService(const Endpoints& endpoints, const QString& bundledResource, Clock clock,
                               QObject* parent)
    : QObject(parent), m_freshPath(Paths::appDataDir() + QStringLiteral("/litellm-pricing-fresh.json")),
      m_metaPath(Paths::appDataDir() + QStringLiteral("/litellm-pricing-fresh.meta.json")), m_liteLLMUrl([&] {
          QUrl url = endpoints.litellmRaw;
          QString path = url.path();
          // Trailing slashes are stripped so the fixed path joins with one slash: a base path
          // "/raw//" becomes "/raw/BerriAI/...".
          while (path.endsWith(QLatin1Char('/')))
              path.chop(1);
          url.setPath(path + QStringLiteral("/BerriAI/litellm/main/model_prices_and_context_window.json"));
          return url;
      }()),
      m_bundledResource(bundledResource), m_clock(clock ? std::move(clock) : Clock(defaultNow))
{
    Paths::ensurePrivateDir(Paths::appDataDir()); // a failure shows later as failed reads and writes
}

PricingService::~PricingService()
{
    // A refresh waiting on the network is ended here: the manager is about to delete its
    // reply without a "finished", which would leave the detached task suspended for ever.
    m_closing = true;
    if (m_network) {
        // Only replies still alive as children of the manager are found; aborting one emits
        // finished, so the waiting task resumes and returns on m_closing.
        for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>())
            reply->abort();
    }
}

// Returns the table with the file's mtime as fetchedAt, or nothing when the file is missing, too
// old, unreadable or too small.
std::optional<PricingService::Loaded> PricingService::loadFresh() const
{
    const QFileInfo info(m_freshPath);
    const QDateTime mtime = info.exists() ? info.lastModified() : QDateTime();
    if (!mtime.isValid())
        return std::nullopt;
    const auto meta = readMeta(m_metaPath);
    // Example: verifiedAt 1000.0005 s floors to 1000000 ms; without a readable meta file the
    // file's mtime is the reference.
    const qint64 referenceMs =
        meta ? qint64(std::floor(meta->verifiedAt * 1000.0)) : mtime.toMSecsSinceEpoch();
    // Compared this way round so a reference near the 64-bit limit cannot overflow.
    if (referenceMs <= m_clock().toMSecsSinceEpoch() - FreshMaxAgeSeconds * 1000)
        return std::nullopt;
    const BoundedFile::Result f = BoundedFile::read(m_freshPath, BoundedFile::Limit::priceTable);
    if (!f.ok()) {
        if (!f.missing())
            FileLog::error(logcat::kPricing, f.error);
        return std::nullopt;
    }
    auto models = claudeModelsFromJson(f.bytes);
    // Too few rows counts as no fresh copy, so loadOnceLocked falls back to the bundle.
    if (!models || models->size() < MinimumClaudeRows)
        return std::nullopt;
    return Loaded{std::move(*models), mtime, {}};
}

// The resource must be an object whose "models" is an object; "_meta" is optional, and a
// non-string, non-null source_commit rejects the table.
std::optional<PricingService::Loaded> PricingService::loadBundled() const
{
    QFile f(m_bundledResource);
    std::optional<PricingTable> models;
    // Stays "unknown" when source_commit is absent or null.
    QString commit = QStringLiteral("unknown");
    if (f.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        // A non-object document gives an empty object here; the check below rejects it through
        // doc.isObject().
        const QJsonObject envelope = doc.object();
        const QJsonValue meta = envelope.value(QStringLiteral("_meta"));
        const QJsonValue rows = envelope.value(QStringLiteral("models"));
        const bool metaOk = meta.isUndefined() || meta.isNull() || meta.isObject();
        if (error.error == QJsonParseError::NoError && doc.isObject() && metaOk && rows.isObject()) {
            const QJsonValue sourceCommit = meta.toObject().value(QStringLiteral("source_commit"));
            if (sourceCommit.isString())
                commit = sourceCommit.toString();
            if (sourceCommit.isUndefined() || sourceCommit.isNull() || sourceCommit.isString())
                models = pricingTableFromJson(rows.toObject(), false);
        }
    }
    if (!models) {
        FileLog::warn(logcat::kPricing, QStringLiteral("bundled pricing JSON not found or unparseable"));
        return std::nullopt;
    }
    return Loaded{std::move(*models), {}, commit};
}

// Caller holds m_mutex. The sorted keys serve the prefix fallback in lookup, and each swap bumps
// the generation reported by tableGeneration.
void PricingService::setTable(PricingTable table)
{
    m_pricing = std::move(table);
    m_sortedKeys = m_pricing.keys();
    m_sortedKeys.sort();
    ++m_generation;
}

quint64 PricingService::tableGeneration() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void PricingService::ensureLoaded()
{
    std::lock_guard lock(m_mutex);
    loadOnceLocked();
}

// Caller holds m_mutex. Fresh is tried before bundle; m_loadedFreshMtime is set only for a fresh
// load, so after a bundle load any fresh file that appears counts as changed.
void PricingService::loadOnceLocked()
{
    if (m_loaded)
        return;
    m_loaded = true; // a failed load is not retried
    if (auto fresh = loadFresh()) {
        setTable(std::move(fresh->models));
        m_source = PricingSource::fresh(fresh->fetchedAt);
        m_loadedFreshMtime = fresh->fetchedAt;
        FileLog::info(logcat::kPricing, QStringLiteral("loaded %1 models from fresh (%2)")
                                            .arg(m_pricing.size())
                                            .arg(logDate(fresh->fetchedAt)));
        return;
    }
    if (auto bundled = loadBundled()) {
        setTable(std::move(bundled->models));
        m_source = PricingSource::bundle(bundled->commit);
        FileLog::info(logcat::kPricing, QStringLiteral("loaded %1 models from bundle (commit %2)")
                                            .arg(m_pricing.size())
                                            .arg(bundled->commit));
        return;
    }
    FileLog::error(logcat::kPricing, QStringLiteral("no pricing source available — cost calc will return 0"));
}

void PricingService::reloadIfFreshChanged()
{
    std::lock_guard lock(m_mutex);
    if (!m_loaded) {
        loadOnceLocked();
        return;
    }
    const QFileInfo info(m_freshPath);
    const QDateTime mtime = info.exists() ? info.lastModified() : QDateTime();
    // An unchanged mtime skips the read and parse entirely.
    if (!mtime.isValid() || (m_loadedFreshMtime && *m_loadedFreshMtime == mtime))
        return;
    auto fresh = loadFresh(); // too old, too small or unreadable: tried again next time
    if (!fresh)
        return;
    setTable(std::move(fresh->models));
    m_source = PricingSource::fresh(fresh->fetchedAt);
    m_loadedFreshMtime = fresh->fetchedAt;
    FileLog::info(logcat::kPricing,
                  QStringLiteral("reloadIfFreshChanged: picked up newer fresh snapshot (%1), %2 models")
                      .arg(logDate(fresh->fetchedAt))
                      .arg(m_pricing.size()));
}

// Caller holds m_mutex. Tries the exact name, then with "anthropic/" and "anthropic." before it,
// then the longest key that is a prefix of the name or has the name as its prefix.
std::optional<LiteLLMModelPricing> PricingService::lookup(const QString& name) const
{
    if (m_pricing.isEmpty())
        return std::nullopt;
    for (const QString& key :
         {name, QStringLiteral("anthropic/") + name, QStringLiteral("anthropic.") + name}) {
        const auto it = m_pricing.constFind(key);
        if (it != m_pricing.constEnd())
            return *it;
    }
    const QString* best = nullptr;
    for (const QString& key : m_sortedKeys) {
        // Example: with keys "claude-3" and "claude-3-opus", the name "claude-3-opus-x" picks
        // "claude-3-opus"; between equally long keys the first in sorted order stays.
        if ((name.startsWith(key) || key.startsWith(name)) && (!best || key.size() > best->size()))
            best = &key;
    }
    if (!best)
        return std::nullopt;
    return m_pricing.value(*best);
}

std::optional<LiteLLMModelPricing> PricingService::pricing(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return lookup(name);
}

QHash<QString, std::optional<LiteLLMModelPricing>> PricingService::prices(const QStringList& names) const
{
    // One lock for all names, so every answer comes from the same table even if a reload is
    // waiting; duplicate names collapse into one entry.
    std::lock_guard lock(m_mutex);
    QHash<QString, std::optional<LiteLLMModelPricing>> result;
    for (const QString& name : names)
        result.insert(name, lookup(name));
    return result;
}

PricingSource PricingService::currentSource() const
{
    std::lock_guard lock(m_mutex);
    return m_source;
}

void PricingService::refreshInBackground()
{
    // Callable from any thread: the download needs this object's event loop.
    QMetaObject::invokeMethod(
        this, [this] { conditionalRefresh(); }, Qt::QueuedConnection);
}

QNetworkAccessManager& PricingService::network()
{
    // Created lazily on this object's thread with this as parent, which is where the destructor
    // looks for live replies.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

QCoro::Task<> PricingService::conditionalRefresh()
{
    {
        std::lock_guard lock(m_networkMutex);
        const QDateTime now = m_clock();
        // The time is stamped before the fetch, so a failed fetch also holds off retries for a
        // minute; e.g. last check 12:00:00, now 12:00:59 is 59000 ms and returns.
        if (m_lastNetworkCheck && m_lastNetworkCheck->msecsTo(now) < NetworkThrottleMs)
            co_return;
        m_lastNetworkCheck = now;
    }

    // The task is detached: it must survive this service going away while it waits. File
    // work goes to the pool; the request itself is asynchronous.
    const QPointer<PricingService> self(this);
    // Copied so the pool lambdas need nothing from this object.
    const QString freshPath = m_freshPath;
    const QString metaPath = m_metaPath;
    QFuture<std::optional<FreshMeta>> metaRead = QtConcurrent::run([metaPath] { return readMeta(metaPath); });
    const std::optional<FreshMeta> previousMeta = co_await metaRead;
    // The service went away while the meta file was being read.
    if (!self)
        co_return;

    QNetworkRequest request(m_liteLLMUrl);
    request.setTransferTimeout(60 * 1000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setPriority(QNetworkRequest::LowPriority);
    // An ETag goes out only when non-empty; without one the server answers with the full body.
    if (previousMeta && previousMeta->etag && !previousMeta->etag->isEmpty())
        request.setRawHeader("If-None-Match", previousMeta->etag->toUtf8());

    const QPointer<QNetworkReply> reply(network().get(request));
    // Deletes the reply on every exit of the task; the QPointer covers a reply already deleted
    // with its manager.
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    co_await reply.data();
    if (!self || m_closing || !reply)
        co_return;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A transfer cut off after the status line is a failed fetch, not a bad table. Error
    // codes below 200 are network and proxy failures; HTTP error statuses lie above.
    const QNetworkReply::NetworkError error = reply->error();
    // ContentAccessDenied is the first of the content errors, so HTTP failures such as 404 pass
    // this test and are logged below as an unexpected status.
    const bool transferFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (!status.isValid() || transferFailed) {
        FileLog::warn(logcat::kPricing,
                      QStringLiteral("conditionalRefresh: fetch failed — ") + reply->errorString());
        co_return;
    }
    // Taken when the answer arrives, in seconds with a fraction, as the meta file stores it.
    const double verifiedAt = double(m_clock().toMSecsSinceEpoch()) / 1000.0;
    const int code = status.toInt();
    if (code == 200) {
        // The body and headers are read on this thread before the work moves to the pool.
        const QByteArray body = reply->readAll();
        const QByteArray etagHeader = reply->rawHeader("ETag");
        const std::optional<QString> etag = reply->hasRawHeader("ETag")
                                                ? std::optional<QString>(QString::fromUtf8(etagHeader))
                                                : std::nullopt;
        // Captures only copies, never this, so it finishes even if the service is deleted
        // meanwhile; the live table is not swapped here, only the file, which reloadIfFreshChanged
        // picks up.
        QFuture<void> accept = QtConcurrent::run([=] {
            const auto models = claudeModelsFromJson(body);
            if (!models || models->size() < MinimumClaudeRows) {
                FileLog::warn(logcat::kPricing,
                              QStringLiteral("conditionalRefresh: 200 body not a usable pricing table "
                                             "(claude rows=%1), keeping previous cache")
                                  .arg(models ? models->size() : -1));
                return;
            }
            QString error;
            if (!writeAtomically(freshPath, body, &error)) {
                FileLog::warn(logcat::kPricing,
                              QStringLiteral("conditionalRefresh: fetch failed — ") + error);
                return;
            }
            // The meta is written only after the table; if it is lost, loadFresh falls back to the
            // table file's mtime.
            writeMeta(metaPath, FreshMeta{etag, verifiedAt});
            FileLog::info(logcat::kPricing,
                          QStringLiteral("conditionalRefresh: 200 updated, wrote %1 bytes, %2 claude "
                                         "rows, etag=%3")
                              .arg(body.size())
                              .arg(models->size())
                              .arg(etag.value_or(QStringLiteral("nil"))));
        });
        co_await accept;
    } else if (code == 304) {
        QFuture<void> restamp = QtConcurrent::run([metaPath, verifiedAt] {
            const auto current = readMeta(metaPath);
            // Keeps the stored ETag and moves only the time; if the meta file no longer reads, the
            // ETag is dropped and the next check downloads in full.
            writeMeta(metaPath, FreshMeta{current ? current->etag : std::nullopt, verifiedAt});
            FileLog::debug(logcat::kPricing,
                           QStringLiteral("conditionalRefresh: 304 not-modified, re-stamped verifiedAt"));
        });
        co_await restamp;
    } else {
        // Any other status leaves both files as they are.
        FileLog::warn(logcat::kPricing, QStringLiteral("conditionalRefresh: unexpected status %1").arg(code));
    }
}

} // namespace vondrel
