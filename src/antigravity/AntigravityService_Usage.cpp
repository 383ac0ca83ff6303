/*
 * Turns the output of `agy usage --json` into an AntigravityUsage or throws an
 * AntigravityServiceError. decodeEnvelope reads the JSON strictly through the optional-key
 * helpers, and any mistyped key or bad group makes parseUsage treat the bytes as plain text. With
 * status SUCCESS and groups present, mapGroups turns each bucket's remaining fraction into a used
 * percentage and an optional reset time. In every other case the first response line, the status,
 * or the last line of plain text becomes the error message.
 */
#include "antigravity/AntigravityService.h"

#include "base/TextLines.h"
#include "core/DateCoding.h"
#include "shared/WholePercent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace vondrel {

namespace {

// The decode-only shape of `agy usage --json`. A present key of another type, or a group
// without a name, makes the whole output plain text.
struct Bucket {
    std::optional<QString> id;
    std::optional<QString> window;
    std::optional<double> remainingFraction; // may be non-finite
    std::optional<QString> resetTime;
};

struct DecodedGroup {
    QString name;
    QList<Bucket> buckets;
};

struct Envelope {
    std::optional<QString> status;
    std::optional<QString> response;
    std::optional<QList<DecodedGroup>> groups;
};

// A key set to null is treated like a missing key.
bool absent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// Returns false only when the key is present with another type; when it is absent, out is left
// untouched and decoding goes on.
bool optionalText(const QJsonObject& o, const char* key, std::optional<QString>& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v))
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool optionalObject(const QJsonObject& o, const char* key, std::optional<QJsonObject>& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v))
        return true;
    if (!v.isObject())
        return false;
    out = v.toObject();
    return true;
}

bool optionalArray(const QJsonObject& o, const char* key, std::optional<QJsonArray>& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v))
        return true;
    if (!v.isArray())
        return false;
    out = v.toArray();
    return true;
}

// remaining_fraction may be any JSON number or absent; a string there rejects the bucket and with
// it the whole envelope.
std::optional<Bucket> decodeBucket(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Bucket b;
    if (!optionalText(o, "id", b.id) || !optionalText(o, "window", b.window) ||
        !optionalText(o, "reset_time", b.resetTime))
        return std::nullopt;
    const QJsonValue fraction = o.value(QStringLiteral("remaining_fraction"));
    if (!absent(fraction)) {
        if (!fraction.isDouble())
            return std::nullopt;
        b.remainingFraction = fraction.toDouble();
    }
    return b;
}

// The name must be a string, while missing buckets give an empty group; one undecodable bucket
// rejects the group.
std::optional<DecodedGroup> decodeGroup(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue name = o.value(QStringLiteral("name"));
    std::optional<QJsonArray> buckets;
    if (!name.isString() || !optionalArray(o, "buckets", buckets))
        return std::nullopt;
    DecodedGroup g{name.toString(), {}};
    for (const QJsonValue& item : buckets.value_or(QJsonArray())) {
        const auto b = decodeBucket(item);
        if (!b)
            return std::nullopt;
        g.buckets.append(*b);
    }
    return g;
}

// Groups are read only from command.data.groups, so when command or data is absent, groups stays
// empty and parseUsage reports an error instead of usage.
std::optional<Envelope> decodeEnvelope(const QByteArray& data)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Envelope e;
    std::optional<QJsonObject> command, payload;
    std::optional<QJsonArray> groups;
    if (!optionalText(o, "status", e.status) || !optionalText(o, "response", e.response) ||
        !optionalObject(o, "command", command))
        return std::nullopt;
    if (command && !optionalObject(*command, "data", payload))
        return std::nullopt;
    if (payload && !optionalArray(*payload, "groups", groups))
        return std::nullopt;
    if (groups) {
        QList<DecodedGroup> list;
        for (const QJsonValue& item : *groups) {
            const auto g = decodeGroup(item);
            if (!g)
                return std::nullopt;
            list.append(*g);
        }
        e.groups = list;
    }
    return e;
}

bool saysNotLoggedIn(const QString& text)
{
    return text.contains(QStringLiteral("not logged in"), Qt::CaseInsensitive);
}

// Buckets without a finite fraction are skipped, but their group is still kept, possibly with no
// windows.
AntigravityUsage mapGroups(const QList<DecodedGroup>& groups)
{
    // One day after the Unix epoch: anything earlier stands for "no reset time".
    const QDateTime floor = QDateTime::fromSecsSinceEpoch(86400, Qt::UTC);
    AntigravityUsage usage;
    for (const DecodedGroup& g : groups) {
        AntigravityUsage::Group out{g.name, {}};
        for (const Bucket& b : g.buckets) {
            if (!b.remainingFraction || !std::isfinite(*b.remainingFraction))
                continue;
            AntigravityUsage::Window w;
            // The id falls back to the window name, then to empty text.
            w.id = b.id.value_or(b.window.value_or(QString()));
            w.isWeekly = b.window == QStringLiteral("weekly") || w.id.endsWith(QStringLiteral("weekly"));
            // A remaining fraction of 0.25 gives (1 - 0.25) * 100 = 75 before settledPercent; a
            // fraction of 1.2 gives -20, and the clamp keeps whatever settledPercent returns
            // within 0 to 100.
            w.usedPercent = std::clamp(settledPercent((1.0 - *b.remainingFraction) * 100.0), 0.0, 100.0);
            if (b.resetTime) {
                const auto date = parseIso8601Strict(*b.resetTime);
                // Reset times that fail strict parsing, or fall at or before the floor, leave
                // resetsAt unset.
                if (date && *date > floor)
                    w.resetsAt = *date;
            }
            out.windows.append(w);
        }
        usage.groups.append(out);
    }
    return usage;
}

} // namespace

// The status argument is used only when the output holds no lines to report.
AntigravityUsage AntigravityService::parseUsage(const QByteArray& data, int status)
{
    if (const auto envelope = decodeEnvelope(data)) {
        // The status must be exactly SUCCESS; any other status or missing groups falls through to
        // the error paths.
        if (envelope->status == QStringLiteral("SUCCESS") && envelope->groups)
            return mapGroups(*envelope->groups);
        const QStringList lines = splitLines(envelope->response.value_or(QString()));
        if (!lines.isEmpty()) {
            // Only the first response line, cut to 200 characters, is checked for "not logged in"
            // and used as the message.
            const QString line = firstCharacters(lines.first(), 200);
            if (saysNotLoggedIn(line))
                throw AntigravityServiceError(AntigravityServiceError::Kind::notLoggedIn);
            throw AntigravityServiceError::usageFailed(line);
        }
        throw AntigravityServiceError::usageFailed(
            envelope->status.value_or(QStringLiteral("unexpected response")));
    }
    const QString text = QString::fromUtf8(data);
    // Plain text is searched whole for "not logged in", case-insensitively, before the last line
    // is taken as the message.
    if (saysNotLoggedIn(text))
        throw AntigravityServiceError(AntigravityServiceError::Kind::notLoggedIn);
    const QStringList lines = splitLines(text);
    if (!lines.isEmpty())
        throw AntigravityServiceError::usageFailed(firstCharacters(lines.last(), 200));
    throw AntigravityServiceError::usageFailed(QStringLiteral("agy exited with status %1").arg(status));
}

} // namespace vondrel
