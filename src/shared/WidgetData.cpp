/*
 * Converts the widget snapshot to and from JSON and writes it out for the widget host. toJson and
 * encode refuse a snapshot that holds a non-finite number or an invalid date, rather than distort
 * it. fromJson and decode reject the whole document when any field has the wrong type, so a reader
 * gets every value or none. The take overloads check the JSON type of one value. requiredField and
 * optionalField apply them to keys, and optionalField lets a missing or null key mean an empty
 * optional. save resolves the channel's path, encodes the snapshot, makes the private folder, then
 * writes the bytes atomically.
 */
#include "shared/WidgetData.h"

#include "platform/BuildInfo.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace vondrel {

namespace {

// The widget host links nothing of the app's core, so the snapshot keeps its own coding.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Each take overload stores the converted value even when the type does not match, and only the
// returned flag says whether it is usable; callers drop `out` when it is false.
bool take(const QJsonValue& v, QString& out)
{
    out = v.toString();
    return v.isString();
}

bool take(const QJsonValue& v, bool& out)
{
    out = v.toBool();
    return v.isBool();
}

bool take(const QJsonValue& v, double& out)
{
    out = v.toDouble();
    // A double must be both a JSON number and finite to count.
    return v.isDouble() && std::isfinite(out);
}

bool take(const QJsonValue& v, qint64& out)
{
    // toInteger() falls back to its argument for fractions and out-of-range values.
    out = v.toInteger(0);
    // The two calls differ only when toInteger fell back to its argument. An exact integer such as
    // 0 or 42 converts the same both times, while 2.5 yields 0 and then 1 and is refused.
    return v.isDouble() && out == v.toInteger(1);
}

template <typename T> bool requiredField(const QJsonObject& o, const char* key, T& out)
{
    return take(o.value(QLatin1String(key)), out);
}

template <typename T> bool optionalField(const QJsonObject& o, const char* key, std::optional<T>& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // `out` is cleared first, so a missing or null key leaves it empty instead of keeping an
    // earlier value. A present value of the wrong type fails the whole object.
    out.reset();
    if (v.isUndefined() || v.isNull())
        return true;
    T value;
    if (!take(v, value))
        return false;
    out = value;
    return true;
}

template <typename T> void put(QJsonObject& o, const char* key, const std::optional<T>& value)
{
    // An empty optional leaves its key out rather than writing null; fromJson reads the missing
    // key back as empty, so a round trip keeps it.
    if (value)
        o.insert(QLatin1String(key), *value);
}

bool finite(const std::optional<double>& value)
{
    // An absent number counts as finite, since nothing is written for it.
    return !value || std::isfinite(*value);
}

} // namespace

std::optional<QJsonObject> WidgetAccountData::toJson() const
{
    if (!finite(sessionUtilization) || !finite(weeklyUtilization))
        return std::nullopt;
    // The four required fields are always written; put adds each optional only when it is set.
    QJsonObject o{{QStringLiteral("email"), email},
                  {QStringLiteral("displayName"), displayName},
                  {QStringLiteral("isActive"), isActive},
                  {QStringLiteral("hasError"), hasError}};
    put(o, "subscriptionType", subscriptionType);
    put(o, "sessionUtilization", sessionUtilization);
    put(o, "sessionResetTime", sessionResetTime);
    put(o, "weeklyUtilization", weeklyUtilization);
    put(o, "weeklyResetTime", weeklyResetTime);
    put(o, "extraUsageEnabled", extraUsageEnabled);
    put(o, "errorMessage", errorMessage);
    return o;
}

std::optional<WidgetAccountData> WidgetAccountData::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    WidgetAccountData a;
    // The && chain stops at the first field that fails, and any failure discards the partly filled
    // account.
    const bool ok = requiredField(o, "email", a.email) && requiredField(o, "displayName", a.displayName) &&
                    optionalField(o, "subscriptionType", a.subscriptionType) &&
                    requiredField(o, "isActive", a.isActive) &&
                    optionalField(o, "sessionUtilization", a.sessionUtilization) &&
                    optionalField(o, "sessionResetTime", a.sessionResetTime) &&
                    optionalField(o, "weeklyUtilization", a.weeklyUtilization) &&
                    optionalField(o, "weeklyResetTime", a.weeklyResetTime) &&
                    optionalField(o, "extraUsageEnabled", a.extraUsageEnabled) &&
                    requiredField(o, "hasError", a.hasError) &&
                    optionalField(o, "errorMessage", a.errorMessage);
    if (!ok)
        return std::nullopt;
    return a;
}

WidgetChannel WidgetChannel::standard()
{
    return {QString::fromUtf8(BuildInfo::appGroupId), Paths::appGroupDir()};
}

QString WidgetChannel::filePath() const
{
    // Either part empty turns the channel off, and save then takes the empty path as done.
    if (appGroupId.isEmpty() || containerDir.isEmpty())
        return {};
    return containerDir + QStringLiteral("/widget-data.json");
}

std::optional<QJsonObject> WidgetData::toJson() const
{
    // Qt would write a non-finite number as null and so destroy a good snapshot.
    if (!std::isfinite(todayCost) || !lastUpdated.isValid())
        return std::nullopt;
    QJsonArray list;
    for (const WidgetAccountData& account : accounts) {
        const auto json = account.toJson();
        if (!json)
            return std::nullopt;
        list.append(*json);
    }
    QJsonObject models;
    for (auto it = modelUsage.cbegin(); it != modelUsage.cend(); ++it)
        models.insert(it.key(), it.value());
    // QDateTime counts from 1970 while the file counts from 2001. An instant 978307200 s after
    // 1970 is written as 0.0, one a second earlier as -1.0, and milliseconds survive as the
    // fraction.
    const double updated = double(lastUpdated.toMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001;
    QJsonObject o{{QStringLiteral("accounts"), list},
                  {QStringLiteral("todayCost"), todayCost},
                  {QStringLiteral("conversationTurns"), conversationTurns},
                  {QStringLiteral("activeCodingTime"), activeCodingTime},
                  {QStringLiteral("linesWritten"), linesWritten},
                  {QStringLiteral("modelUsage"), models},
                  {QStringLiteral("lastUpdated"), updated}};
    if (!language.isEmpty())
        o.insert(QStringLiteral("language"), language);
    return o;
}

std::optional<WidgetData> WidgetData::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    WidgetData d;
    double updated = 0;
    if (!requiredField(o, "todayCost", d.todayCost) ||
        !requiredField(o, "conversationTurns", d.conversationTurns) ||
        !requiredField(o, "activeCodingTime", d.activeCodingTime) ||
        !requiredField(o, "linesWritten", d.linesWritten) || !requiredField(o, "lastUpdated", updated))
        return std::nullopt;
    // Beyond what a millisecond count holds (2^63 is exact as a double) is no date.
    const double ms = std::round((updated + kSecondsFrom1970To2001) * 1000.0);
    // Adding the offset back and rounding to whole milliseconds absorbs the fractions that the
    // division on writing can leave. A count that is not finite or falls outside qint64 is refused
    // before the cast.
    if (!std::isfinite(ms) || ms >= 9223372036854775808.0 || ms < -9223372036854775808.0)
        return std::nullopt;
    // The stored number carries no zone, so the time always comes back in UTC.
    d.lastUpdated = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);

    const QJsonValue list = o.value(QStringLiteral("accounts"));
    // accounts and modelUsage are required: a missing key reads as undefined and fails the type
    // check, while an empty array or object is accepted.
    if (!list.isArray())
        return std::nullopt;
    for (const QJsonValue& element : list.toArray()) {
        auto account = WidgetAccountData::fromJson(element);
        if (!account)
            return std::nullopt;
        d.accounts.append(*account);
    }

    const QJsonValue models = o.value(QStringLiteral("modelUsage"));
    if (!models.isObject())
        return std::nullopt;
    const QJsonObject m = models.toObject();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        qint64 count = 0;
        // Each usage count must be an exact integer, and one bad entry rejects the whole snapshot.
        if (!take(it.value(), count))
            return std::nullopt;
        d.modelUsage.insert(it.key(), count);
    }
    std::optional<QString> language;
    if (!optionalField(o, "language", language))
        return std::nullopt;
    // A missing or null language becomes the empty string, which stands for the system's language.
    d.language = language.value_or(QString());
    return d;
}

std::optional<QByteArray> WidgetData::encode() const
{
    const auto json = toJson();
    if (!json)
        return std::nullopt;
    return QJsonDocument(*json).toJson(QJsonDocument::Compact);
}

std::optional<WidgetData> WidgetData::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // A parse error and a top-level array both give nothing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

bool WidgetData::save(QString* error) const
{
    return save(WidgetChannel::standard(), error);
}

bool WidgetData::save(const WidgetChannel& channel, QString* error) const
{
    // failed fills `error` only when the caller passed one, and always returns false, so each
    // failing step can return through it.
    const auto failed = [error](QString why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    const QString path = channel.filePath();
    // An off channel writes nothing and still reports success.
    if (path.isEmpty())
        return true;
    const auto bytes = encode();
    if (!bytes)
        return failed(QStringLiteral("the snapshot holds a value JSON cannot carry"));
    // Encoding comes before this step, so a snapshot that cannot be encoded never creates the
    // folder.
    if (!Paths::ensurePrivateDir(channel.containerDir))
        return failed(QStringLiteral("cannot create the folder ") + channel.containerDir);
    // Atomic for the widgets reading it; not flushed to disk: every cycle writes it anew, and
    // one lost to a crash only leaves the widgets without data until the next.
    PrivateFile::WriteError why;
    if (!PrivateFile::writeAtomically(path, *bytes, &why, {.durable = false, .throughSymlink = true}))
        return failed(path + QStringLiteral(" cannot be written: ") + why.text());
    return true;
}

} // namespace vondrel
