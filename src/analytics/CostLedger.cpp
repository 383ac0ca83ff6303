/*
 * Keeps the cost summary's per-day, per-model sums over the cached session files, counting each
 * hashed message once. rebuild recomputes everything from the whole file table, and replace
 * applies a change to one file incrementally. When replace returns false, the caller must call
 * rebuild. m_winners records which (path, index) copy of each hash is counted, and m_days holds
 * the sums that summary reads. m_prices caches price lookups per model: rebuild fills it in bulk
 * and picodollars fills it lazily. Unhashed entries are always counted, and entries whose model is
 * "<synthetic>" never are.
 */
#include "analytics/CostLedger.h"

#include "analytics/PricingService.h"
#include "analytics/SessionLogParser.h"
#include "analytics/SessionParseCacheV2.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vondrel {

namespace {

// Sums are kept as whole picodollars; for example, $0.0000015 is stored as 1500000.
constexpr double PicodollarsPerDollar = 1e12;

// A file without a sessionId counts as a session of its own, keyed by its path.
QString sessionKey(const QString& path, const CachedFileV2& file)
{
    return file.sessionId.value_or(path);
}

// A strict order: the earlier earliest timestamp comes first, and on equal timestamps the smaller
// path does, so "a.jsonl" precedes "b.jsonl".
bool earlierFile(const CachedFileV2& a, const QString& aPath, const CachedFileV2& b, const QString& bPath)
{
    if (a.earliestTimestampUnix != b.earliestTimestampUnix)
        return a.earliestTimestampUnix < b.earliestTimestampUnix;
    return aPath < bPath;
}

// The stored record itself: QHash's const operator[] would hand out a copy.
const CachedFileV2& fileAt(const CostLedger::Files& files, const QString& path)
{
    // Precondition: path is a key of files.
    return *files.constFind(path);
}

// The one rounding of an entry's cost: the incremental update and the rebuild must agree.
qint64 entryPicodollars(const CachedEntryV2& entry, const std::optional<LiteLLMModelPricing>& price)
{
    // llround goes to the nearest whole picodollar with halves away from zero, so 2.5e-12 dollars
    // becomes 3.
    return std::llround(entryCost(entry, price) * PicodollarsPerDollar);
}

} // namespace

// On a cache miss, asks the pricing service for this model alone and stores whatever the answer
// holds for it, so a model is asked for at most once until rebuild clears the cache.
qint64 CostLedger::picodollars(const CachedEntryV2& entry)
{
    auto price = m_prices.constFind(entry.model);
    if (price == m_prices.constEnd()) {
        const auto looked = m_pricing.prices({entry.model});
        price = m_prices.insert(entry.model, looked.value(entry.model));
    }
    return entryPicodollars(entry, *price);
}

// Adds (sign 1) or removes (sign -1) one entry's tokens, cost and session tally. Rows that fall to
// zero are removed, so an undo leaves no empty session, model or day behind for summary to count
// or list.
void CostLedger::count(const CachedEntryV2& e, const QString& key, int sign)
{
    if (e.model == QLatin1String("<synthetic>"))
        return;
    Day& day = m_days[e.date];
    ModelSums& m = day.models[e.model];
    m.input += sign * e.input;
    m.output += sign * e.output;
    m.cw += sign * e.cw;
    m.cr += sign * e.cr;
    m.picodollars += sign * picodollars(e);
    m.entries += sign;
    // operator[] creates the session at zero the first time this key appears on the day.
    qint64& sessions = day.sessions[key];
    sessions += sign;
    if (sessions == 0)
        day.sessions.remove(key);
    if (m.entries == 0)
        day.models.remove(e.model);
    if (day.models.isEmpty())
        m_days.remove(e.date);
}

// Tells whether `e` should displace the current winner: more output wins, and on equal output the
// file earlier in the tie order wins. The winner's path must still be in files.
bool CostLedger::beats(const CachedEntryV2& e, const QString& path, const CachedFileV2& file,
                       const Winner& winner, const Files& files)
{
    const CachedFileV2& other = fileAt(files, winner.path);
    const CachedEntryV2& counted = other.entries[winner.index];
    if (e.output != counted.output)
        return e.output > counted.output;
    return earlierFile(file, path, other, winner.path);
}

void CostLedger::rebuild(const Files& files)
{
    m_winners.clear();
    m_days.clear();
    m_prices.clear();
    // Pointers into `files`, valid only while `files` is not modified during the rebuild.
    struct Source {
        const QString* path;
        const CachedFileV2* file;
        QString key;
    };
    std::vector<Source> order;
    order.reserve(size_t(files.size()));
    QSet<QString> models;
    qsizetype entryCount = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        order.push_back({&it.key(), &it.value(), sessionKey(it.key(), it.value())});
        // Consecutive entries usually share a model, so the set is only touched when the model
        // differs from the previous entry's.
        const QString* last = nullptr;
        for (const CachedEntryV2& e : it->entries) {
            if (!last || e.model != *last)
                models.insert(e.model);
            last = &e.model;
        }
        entryCount += it->entries.size();
    }
    // One bulk price request covers every model seen in any file.
    m_prices = m_pricing.prices(models.values());
    std::sort(order.begin(), order.end(), [](const Source& a, const Source& b) {
        return earlierFile(*a.file, *a.path, *b.file, *b.path);
    });

    // The counted copy of each message: files in tie order, so on equal output the first
    // seen stays. Kept in the winners table itself, which stays anyway: a table of places
    // and a list of the counted entries beside it were the summary's peak on a restart,
    // whose records leave no freed memory to reuse.
    m_winners.reserve(entryCount);
    for (const Source& s : order) {
        for (qsizetype i = 0; i < s.file->entries.size(); ++i) {
            const CachedEntryV2& e = s.file->entries[i];
            if (!e.hash)
                continue;
            Winner& w = m_winners[*e.hash]; // a new one has no path yet
            // Only a strictly larger output replaces the winner. Because files are visited in tie
            // order, on equal output the first file seen keeps the message, which matches what
            // beats decides.
            if (w.path.isNull() || fileAt(files, w.path).entries[w.index].output < e.output)
                w = {*s.path, i};
        }
    }

    // The sums are whole picodollars, so any order gives the same totals. Entries come in
    // runs of one day, model and session: look the tables up only when one changes.
    const QString* date = nullptr;
    Day* day = nullptr;
    const QString* model = nullptr;
    ModelSums* sums = nullptr;
    const std::optional<LiteLLMModelPricing>* price = nullptr;
    const Source* session = nullptr;
    qint64* sessionEntries = nullptr;
    for (const Source& s : order) {
        for (qsizetype i = 0; i < s.file->entries.size(); ++i) {
            const CachedEntryV2& e = s.file->entries[i];
            if (e.model == QLatin1String("<synthetic>"))
                continue;
            if (e.hash) {
                const auto w = m_winners.constFind(*e.hash);
                // Every hashed entry got a winner in the pass above, so the lookup always finds
                // one. isSharedWith is a quick test for the winner's path having been copied from
                // this same key, and == covers the other cases.
                if (w->index != i || !(w->path.isSharedWith(*s.path) || w->path == *s.path))
                    continue;
            }
            // The model and session caches point into the previous day's tables, so a new date
            // resets them.
            if (!date || *date != e.date) {
                date = &e.date;
                day = &m_days[e.date];
                model = nullptr;
                session = nullptr;
            }
            if (!model || *model != e.model) {
                model = &e.model;
                sums = &day->models[e.model];
                // A model missing from the bulk answer is stored as nullopt, so `price` can always
                // point at a stored value.
                auto found = m_prices.constFind(e.model);
                if (found == m_prices.constEnd())
                    found = m_prices.insert(e.model, std::nullopt);
                price = &*found;
            }
            // Runs are tracked per file: two files with the same sessionId still add to one
            // session key.
            if (session != &s) {
                session = &s;
                sessionEntries = &day->sessions[s.key];
            }
            sums->input += e.input;
            sums->output += e.output;
            sums->cw += e.cw;
            sums->cr += e.cr;
            // Uses the same rounding as count, so incremental updates and rebuilt sums agree to
            // the picodollar.
            sums->picodollars += entryPicodollars(e, *price);
            sums->entries += 1;
            *sessionEntries += 1;
        }
    }
}

bool CostLedger::replace(const QString& path, const CachedFileV2* before, const CachedFileV2* after,
                         const Files& files)
{
    // Where `after` holds each hash: a copy it counted must still be there, at least as large,
    // with the file's place in the tie order unchanged, or the next best copy is unknown here.
    QHash<QByteArrayView, qsizetype> afterIndex;
    // Keys are views into the hashes held by `after`; for a hash that repeats, the last index is
    // kept.
    if (after) {
        afterIndex.reserve(after->entries.size());
        for (qsizetype i = 0; i < after->entries.size(); ++i) {
            if (after->entries[i].hash)
                afterIndex.insert(*after->entries[i].hash, i);
        }
    }
    // This pass only reads, so a false return leaves the ledger untouched. A copy counted from
    // this file may stay only if `after` exists, keeps the same earliest timestamp, and still
    // holds the hash with at least the same output. For example, output 10 becoming 12 passes,
    // while 10 becoming 8 fails.
    if (before) {
        for (qsizetype i = 0; i < before->entries.size(); ++i) {
            const CachedEntryV2& e = before->entries[i];
            if (!e.hash)
                continue;
            const auto w = m_winners.constFind(*e.hash);
            if (w == m_winners.constEnd() || w->path != path || w->index != i)
                continue;
            if (!after || after->earliestTimestampUnix != before->earliestTimestampUnix)
                return false;
            const auto now = afterIndex.constFind(QByteArrayView(*e.hash));
            if (now == afterIndex.constEnd() || after->entries[*now].output < e.output)
                return false;
        }
        // Unhashed entries were always counted, so all of them are removed; a hashed entry is
        // removed only where this file held its winner.
        const QString key = sessionKey(path, *before);
        for (qsizetype i = 0; i < before->entries.size(); ++i) {
            const CachedEntryV2& e = before->entries[i];
            if (!e.hash) {
                count(e, key, -1);
                continue;
            }
            const auto w = m_winners.find(*e.hash);
            if (w != m_winners.end() && w->path == path && w->index == i) {
                count(e, key, -1);
                m_winners.erase(w); // won back below: its copy in `after` is at least as large
            }
        }
    }
    // The file was evicted: its contribution is already gone.
    if (!after)
        return true;
    const QString key = sessionKey(path, *after);
    for (qsizetype i = 0; i < after->entries.size(); ++i) {
        const CachedEntryV2& e = after->entries[i];
        if (!e.hash) {
            count(e, key, 1);
            continue;
        }
        // A new hash is claimed outright. A winner in another file is displaced only if beats says
        // so, and a winner already in this file is kept.
        auto w = m_winners.find(*e.hash);
        if (w == m_winners.end()) {
            m_winners.insert(*e.hash, {path, i});
            count(e, key, 1);
        } else if (w->path != path && beats(e, path, *after, *w, files)) {
            const CachedFileV2& was = fileAt(files, w->path);
            // The displaced copy is removed under its own file's session key, not under this
            // file's key.
            count(was.entries[w->index], sessionKey(w->path, was), -1);
            *w = {path, i};
            count(e, key, 1);
        }
    }
    return true;
}

// Walks m_days from its last key to its first, so dailyCosts come out in descending date-key
// order. Model costs are grouped by shortModelName and summed in picodollars before a single
// conversion to dollars.
CostSummary CostLedger::summary(const QString& today) const
{
    CostSummary summary;
    for (auto it = m_days.cend(); it != m_days.cbegin();) {
        --it;
        DailyCost d;
        d.date = it.key();
        qint64 total = 0;
        QMap<QString, qint64> families;
        for (auto m = it->models.cbegin(); m != it->models.cend(); ++m) {
            total += m->picodollars;
            families[CostParser::shortModelName(m.key())] += m->picodollars;
            d.inputTokens += m->input;
            d.outputTokens += m->output;
            d.cacheWriteTokens += m->cw;
            d.cacheReadTokens += m->cr;
        }
        d.totalCost = double(total) / PicodollarsPerDollar;
        for (auto f = families.cbegin(); f != families.cend(); ++f)
            d.modelBreakdown.insert(f.key(), double(*f) / PicodollarsPerDollar);
        // The number of distinct session keys with at least one counted entry on that day.
        d.sessionCount = it->sessions.size();
        // todayCost is set only when a day matching `today` has sums; otherwise it keeps
        // CostSummary's default.
        if (d.date == today)
            summary.todayCost = d.totalCost;
        summary.dailyCosts.append(std::move(d));
    }
    return summary;
}

} // namespace vondrel
