/*
 * Decodes a usage response body into UsageAPIResponse and encodes it back. A Reader reads optional
 * members of one object and, for nested objects, makes a child Reader that shares the error
 * pointer and extends the key path; the first member of the wrong kind stops the whole decode with
 * a message. The limits list is the exception: it is read element by element and a bad element is
 * dropped. toJson writes only the fields that are set, and the reset-time helpers turn a resets_at
 * text into countdown strings.
 */
#include "core/UsageAPIResponse.h"

#include "core/Countdown.h"
#include "core/DateCoding.h"
#include "core/DecimalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace vondrel {

namespace {

// Reads optional members of one object; the first wrong kind stops the decode with a
// description naming the key path.
class Reader {
public:
    Reader(const QJsonObject& object, QString path, QString* error)
        : m_object(object), m_path(std::move(path)), m_error(error)
    {
    }

    // A missing or null member counts as success and leaves out as it was; any JSON number passes
    // isDouble, integers included.
    bool number(const char* key, std::optional<double>& out)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (absent(v))
            return true;
        if (!v.isDouble())
            return fail(key, "a number");
        out = v.toDouble();
        return true;
    }

    bool text(const char* key, std::optional<QString>& out)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (absent(v))
            return true;
        if (!v.isString())
            return fail(key, "a string");
        out = v.toString();
        return true;
    }

    bool boolean(const char* key, std::optional<bool>& out)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (absent(v))
            return true;
        if (!v.isBool())
            return fail(key, "a boolean");
        out = v.toBool();
        return true;
    }

    // Calls decode(reader) for a present object member.
    template <typename T, typename F> bool object(const char* key, std::optional<T>& out, F decode)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (absent(v))
            return true;
        if (!v.isObject())
            return fail(key, "an object");
        // The child shares the error pointer and extends the path, so a bad utilization inside
        // five_hour is reported at "five_hour.utilization".
        Reader inner(v.toObject(), childPath(key), m_error);
        // The result is built in a local and moved into out only after decode succeeds, so a
        // failing nested object leaves out unset.
        T value;
        if (!decode(inner, value))
            return false;
        out = std::move(value);
        return true;
    }

    // No kind check here; the caller decides what a non-array value means.
    QJsonValue raw(const char* key) const { return m_object.value(QLatin1String(key)); }

private:
    static bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

    QString childPath(const char* key) const
    {
        return m_path.isEmpty() ? QString::fromLatin1(key) : m_path + u'.' + QLatin1String(key);
    }

    bool fail(const char* key, const char* expected)
    {
        // For a string where a number belongs under five_hour this gives: Expected a number at
        // "five_hour.utilization". A null pointer only skips the message.
        if (m_error)
            *m_error = QStringLiteral("Expected %1 at \"%2\"").arg(QLatin1String(expected), childPath(key));
        return false;
    }

    QJsonObject m_object;
    QString m_path;
    QString* m_error;
};

bool decodeWindow(Reader& r, UsageWindow& w)
{
    // The && chain stops at the first failure, so later fields stay unset and the message names
    // the first bad key.
    return r.number("utilization", w.utilization) && r.text("resets_at", w.resetsAt);
}

bool decodeExtra(Reader& r, ExtraUsage& e)
{
    return r.boolean("is_enabled", e.isEnabled) && r.number("monthly_limit", e.monthlyLimit) &&
           r.number("used_credits", e.usedCredits) && r.number("utilization", e.utilization);
}

bool decodeModel(Reader& r, UsageLimit::Model& m)
{
    return r.text("display_name", m.displayName);
}

bool decodeScope(Reader& r, UsageLimit::Scope& s)
{
    return r.object("model", s.model, decodeModel);
}

bool decodeLimit(Reader& r, UsageLimit& l)
{
    return r.text("kind", l.kind) && r.number("percent", l.percent) && r.text("resets_at", l.resetsAt) &&
           r.object("scope", l.scope, decodeScope);
}

// One list element on its own: any failure drops just that element.
std::optional<UsageLimit> decodeLossyLimit(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    // A null error pointer keeps a bad element from writing any message.
    Reader r(element.toObject(), QString(), nullptr);
    UsageLimit limit;
    if (!decodeLimit(r, limit))
        return std::nullopt;
    return limit;
}

UsageLimitList decodeLimitList(const QJsonValue& value)
{
    UsageLimitList list;
    // A non-array value yields an empty list rather than a failure; for example
    // [{"kind":"weekly"}, 5, {"percent":"x"}] yields one item, since 5 is not an object and "x" is
    // not a number.
    if (!value.isArray())
        return list;
    for (const QJsonValue& element : value.toArray()) {
        if (auto limit = decodeLossyLimit(element))
            list.items.append(*limit);
    }
    return list;
}

// Unset values are left out instead of being written as null, mirroring the readers, which treat
// null and absent alike.
void put(QJsonObject& o, const char* key, const std::optional<double>& v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}
void put(QJsonObject& o, const char* key, const std::optional<QString>& v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}
void put(QJsonObject& o, const char* key, const std::optional<bool>& v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}
template <typename T> void putObject(QJsonObject& o, const char* key, const std::optional<T>& v)
{
    if (v)
        o.insert(QLatin1String(key), v->toJson());
}

struct TimeLeft {
    QDateTime reset;
    double seconds; // negative once past
};

// Nothing when the text is absent or not strict ISO 8601 with a zone.
std::optional<TimeLeft> timeLeft(const std::optional<QString>& resetsAt, const QDateTime& now)
{
    if (!resetsAt)
        return std::nullopt;
    const std::optional<QDateTime> reset = parseIso8601Strict(*resetsAt);
    if (!reset)
        return std::nullopt;
    // msecsTo gives milliseconds, so a reset 90 seconds after now yields 90.0, and a reset already
    // past a negative value.
    return TimeLeft{*reset, double(now.msecsTo(*reset)) / 1000.0};
}

} // namespace

std::optional<QString> UsageWindow::resetTimeString() const
{
    return resetTimeString(QDateTime::currentDateTimeUtc());
}

std::optional<QString> UsageWindow::compactResetString() const
{
    return compactResetString(QDateTime::currentDateTimeUtc());
}

std::optional<QString> UsageWindow::resetTimeString(const QDateTime& now) const
{
    const std::optional<TimeLeft> left = timeLeft(resetsAt, now);
    if (!left)
        return std::nullopt;
    // Both forms return nothing when resets_at is absent or does not parse; only the full form is
    // given the system time zone.
    return Countdown::full(left->reset, now, QTimeZone::systemTimeZone());
}

std::optional<QString> UsageWindow::compactResetString(const QDateTime& now) const
{
    const std::optional<TimeLeft> left = timeLeft(resetsAt, now);
    if (!left)
        return std::nullopt;
    return Countdown::compact(left->reset, now);
}

QJsonObject UsageWindow::toJson() const
{
    QJsonObject o;
    put(o, "utilization", utilization);
    put(o, "resets_at", resetsAt);
    return o;
}

QJsonObject ExtraUsage::toJson() const
{
    QJsonObject o;
    put(o, "is_enabled", isEnabled);
    put(o, "monthly_limit", monthlyLimit);
    put(o, "used_credits", usedCredits);
    put(o, "utilization", utilization);
    return o;
}

QJsonObject UsageLimit::toJson() const
{
    QJsonObject o;
    put(o, "kind", kind);
    put(o, "percent", percent);
    put(o, "resets_at", resetsAt);
    // A scope without a model is still written as an empty object, which decodes back to a scope
    // with no model.
    if (scope) {
        QJsonObject s;
        if (scope->model) {
            QJsonObject m;
            put(m, "display_name", scope->model->displayName);
            s.insert(QLatin1String("model"), m);
        }
        o.insert(QLatin1String("scope"), s);
    }
    return o;
}

QList<ModelScopedLimit> UsageAPIResponse::modelWeeklyLimits() const
{
    QList<ModelScopedLimit> result;
    if (!limits)
        return result;
    for (const UsageLimit& limit : limits->items) {
        // Only weekly_scoped entries whose scope names a model with a non-empty display name are
        // kept; the percent becomes the window's utilization and resets_at carries over.
        if (limit.kind != QStringLiteral("weekly_scoped") || !limit.scope || !limit.scope->model)
            continue;
        const std::optional<QString>& name = limit.scope->model->displayName;
        if (!name || name->isEmpty())
            continue;
        result.append(ModelScopedLimit{*name, UsageWindow{limit.percent, limit.resetsAt}});
    }
    return result;
}

std::optional<UsageAPIResponse> UsageAPIResponse::decode(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // A parse failure reports Qt's error text and byte offset; error may be null, and then only
    // the empty result tells of the failure.
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("The data is not valid JSON: %1 at offset %2")
                         .arg(parseError.errorString())
                         .arg(parseError.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("Expected a JSON object at the top level");
        return std::nullopt;
    }
    Reader r(doc.object(), QString(), error);
    UsageAPIResponse u;
    // The keys are read in this order and the first bad one stops the chain, leaving the rest
    // unset and the whole response rejected.
    const bool ok = r.object("five_hour", u.fiveHour, decodeWindow) &&
                    r.object("seven_day", u.sevenDay, decodeWindow) &&
                    r.object("seven_day_oauth_apps", u.sevenDayOauthApps, decodeWindow) &&
                    r.object("seven_day_opus", u.sevenDayOpus, decodeWindow) &&
                    r.object("seven_day_sonnet", u.sevenDaySonnet, decodeWindow) &&
                    r.object("seven_day_cowork", u.sevenDayCowork, decodeWindow) &&
                    r.object("iguana_necktie", u.iguanaNecktie, decodeWindow) &&
                    r.object("extra_usage", u.extraUsage, decodeExtra);
    if (!ok)
        return std::nullopt;
    const QJsonValue limits = r.raw("limits");
    // Limits are looked at only once every object above decoded; a present value that is not an
    // array still sets limits, to an empty list.
    if (!limits.isUndefined() && !limits.isNull())
        u.limits = decodeLimitList(limits);
    return u;
}

QJsonObject UsageAPIResponse::toJson() const
{
    QJsonObject o;
    putObject(o, "five_hour", fiveHour);
    putObject(o, "seven_day", sevenDay);
    putObject(o, "seven_day_oauth_apps", sevenDayOauthApps);
    putObject(o, "seven_day_opus", sevenDayOpus);
    putObject(o, "seven_day_sonnet", sevenDaySonnet);
    putObject(o, "seven_day_cowork", sevenDayCowork);
    putObject(o, "iguana_necktie", iguanaNecktie);
    putObject(o, "extra_usage", extraUsage);
    // A set but empty list is written as an empty array, so it decodes back as a set, empty list.
    if (limits) {
        QJsonArray items;
        for (const UsageLimit& limit : limits->items)
            items.append(limit.toJson());
        o.insert(QLatin1String("limits"), items);
    }
    return o;
}

QString utilizationText(const std::optional<UsageWindow>& window)
{
    // A missing window or a window without utilization passes -1.0 in place of a value.
    return decimalText(window && window->utilization ? *window->utilization : -1.0);
}

} // namespace vondrel
