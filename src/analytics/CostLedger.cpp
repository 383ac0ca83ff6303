#include "analytics/CostLedger.h"

#include "analytics/PricingService.h"
#include "analytics/SessionLogParser.h"
#include "analytics/SessionParseCacheV2.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vondrel {

namespace {

constexpr double PicodollarsPerDollar = 1e12;

QString sessionKey(const QString& path, const CachedFileV2& file)
{
    return file.sessionId.value_or(path);
}

bool earlierFile(const CachedFileV2& a, const QString& aPath, const CachedFileV2& b, const QString& bPath)
{
    if (a.earliestTimestampUnix != b.earliestTimestampUnix)
        return a.earliestTimestampUnix < b.earliestTimestampUnix;
    return aPath < bPath;
}

// The stored record itself: QHash's const operator[] would hand out a copy.
const CachedFileV2& fileAt(const CostLedger::Files& files, const QString& path)
{
    return *files.constFind(path);
}

} // namespace

qint64 CostLedger::picodollars(const CachedEntryV2& entry)
{
    auto price = m_prices.constFind(entry.model);
    if (price == m_prices.constEnd()) {
        const auto looked = m_pricing.prices({entry.model});
        price = m_prices.insert(entry.model, looked.value(entry.model));
    }
    return std::llround(entryCost(entry, *price) * PicodollarsPerDollar);
}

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
    qint64& sessions = day.sessions[key];
    sessions += sign;
    if (sessions == 0)
        day.sessions.remove(key);
    if (m.entries == 0)
        day.models.remove(e.model);
    if (day.models.isEmpty())
        m_days.remove(e.date);
}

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
    std::vector<const QString*> order;
    order.reserve(size_t(files.size()));
    QStringList models;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        order.push_back(&it.key());
        for (const CachedEntryV2& e : it->entries)
            models.append(e.model);
    }
    models.removeDuplicates();
    m_prices = m_pricing.prices(models);
    std::sort(order.begin(), order.end(), [&](const QString* a, const QString* b) {
        return earlierFile(fileAt(files, *a), *a, fileAt(files, *b), *b);
    });
    for (const QString* path : order) {
        const CachedFileV2& file = fileAt(files, *path);
        const QString key = sessionKey(*path, file);
        for (qsizetype i = 0; i < file.entries.size(); ++i) {
            const CachedEntryV2& e = file.entries[i];
            if (!e.hash) {
                count(e, key, 1);
                continue;
            }
            auto w = m_winners.find(*e.hash);
            if (w == m_winners.end()) {
                m_winners.insert(*e.hash, {*path, i});
                count(e, key, 1);
            } else if (fileAt(files, w->path).entries[w->index].output < e.output) {
                const CachedFileV2& was = fileAt(files, w->path);
                count(was.entries[w->index], sessionKey(w->path, was), -1);
                *w = {*path, i};
                count(e, key, 1);
            }
        }
    }
}

bool CostLedger::replace(const QString& path, const CachedFileV2* before, const CachedFileV2* after,
                         const Files& files)
{
    // Where `after` holds each hash: a copy it counted must still be there, at least as large,
    // with the file's place in the tie order unchanged, or the next best copy is unknown here.
    QHash<QStringView, qsizetype> afterIndex;
    if (after) {
        afterIndex.reserve(after->entries.size());
        for (qsizetype i = 0; i < after->entries.size(); ++i) {
            if (after->entries[i].hash)
                afterIndex.insert(*after->entries[i].hash, i);
        }
    }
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
            const auto now = afterIndex.constFind(QStringView(*e.hash));
            if (now == afterIndex.constEnd() || after->entries[*now].output < e.output)
                return false;
        }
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
    if (!after)
        return true;
    const QString key = sessionKey(path, *after);
    for (qsizetype i = 0; i < after->entries.size(); ++i) {
        const CachedEntryV2& e = after->entries[i];
        if (!e.hash) {
            count(e, key, 1);
            continue;
        }
        auto w = m_winners.find(*e.hash);
        if (w == m_winners.end()) {
            m_winners.insert(*e.hash, {path, i});
            count(e, key, 1);
        } else if (w->path != path && beats(e, path, *after, *w, files)) {
            const CachedFileV2& was = fileAt(files, w->path);
            count(was.entries[w->index], sessionKey(w->path, was), -1);
            *w = {path, i};
            count(e, key, 1);
        }
    }
    return true;
}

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
        d.sessionCount = it->sessions.size();
        if (d.date == today)
            summary.todayCost = d.totalCost;
        summary.dailyCosts.append(std::move(d));
    }
    return summary;
}

} // namespace vondrel
