// The usage request.

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexService.h"
#include "core/DecimalText.h"
#include "core/JsonCoding.h"

#include <QUrl>
#include <cmath>

#include <limits>

namespace vondrel {

namespace {

// Lengths that decodeUsage matches exactly against limit_window_seconds to tell the windows apart:
// 18000 is 5 × 3600 and 604800 is 7 × 86400.
constexpr qint64 kFiveHourSeconds = 18000;
constexpr qint64 kWeekSeconds = 604800;

// One rate-limit window as the wire carries it, before toWindow turns seconds into minutes and the
// reset moment into a date.
struct WireWindow {
    double usedPercent = 0;
    std::optional<qint64> limitWindowSeconds;
    std::optional<qint64> resetAt;
};

// Absent or null is fine; any other kind than an object fails the answer.
std::optional<std::optional<QJsonObject>> optionalObject(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<QJsonObject>();
    if (!v.isObject())
        return std::nullopt;
    return std::optional<QJsonObject>(v.toObject());
}

// Uses the same three-way result as optionalObject. used_percent must be a number, while
// limit_window_seconds and reset_at may be missing but must be integers if present.
std::optional<std::optional<WireWindow>> decodeWindow(const QJsonObject& rateLimit, const QString& key)
{
    const auto object = optionalObject(rateLimit, key);
    if (!object)
        return std::nullopt;
    if (!*object)
        return std::optional<WireWindow>();
    const auto used = json::requiredNumber(**object, QStringLiteral("used_percent"));
    const auto seconds = json::optionalInteger(**object, QStringLiteral("limit_window_seconds"));
    const auto reset = json::optionalInteger(**object, QStringLiteral("reset_at"));
    // A single malformed field rejects the whole answer instead of yielding a partial window.
    if (!used || !seconds.ok || !reset.ok)
        return std::nullopt;
    return std::optional<WireWindow>(WireWindow{*used, seconds.value, reset.value});
}

// Fields that cannot be represented are left empty rather than failing the conversion.
CodexUsage::Window toWindow(const WireWindow& w)
{
    CodexUsage::Window out;
    out.usedPercent = w.usedPercent;
    // A length or moment past what minutes or a millisecond count hold is no value, never a
    // wrapped one.
    if (w.limitWindowSeconds && *w.limitWindowSeconds <= std::numeric_limits<qint64>::max() - 59) {
        // Rounds up to whole minutes: 18000 s gives 300, and 90 s gives (90 + 59) / 60 = 2. The
        // guard above keeps the +59 from overflowing.
        const qint64 minutes = (*w.limitWindowSeconds + 59) / 60;
        if (minutes >= std::numeric_limits<int>::min() && minutes <= std::numeric_limits<int>::max())
            out.windowMinutes = int(minutes);
    }
    // This is the largest second count whose millisecond form still fits a qint64.
    constexpr qint64 maxSeconds = std::numeric_limits<qint64>::max() / 1000;
    if (w.resetAt && *w.resetAt >= -maxSeconds && *w.resetAt <= maxSeconds)
        out.resetsAt = QDateTime::fromSecsSinceEpoch(*w.resetAt, Qt::UTC);
    return out;
}

// The balance is accepted as decimal text through plainDecimal or as a finite JSON number.
// Anything else, NaN and infinity included, counts as not reported instead of failing the answer.
std::optional<double> lenientBalance(const QJsonValue& v)
{
    if (v.isString())
        return plainDecimal(v.toString());
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

// A value that is not a boolean counts as not reported.
std::optional<bool> lenientBool(const QJsonValue& v)
{
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// The answer as the limit bars need it; the windows are placed by their lengths.
std::optional<CodexUsage> decodeUsage(const QByteArray& body)
{
    const auto root = json::parseObject(body);
    if (!root)
        return std::nullopt;
    // plan_type, rate_limit and credits may each be missing; only a value of the wrong kind fails
    // the answer.
    const auto plan = json::optionalString(*root, QStringLiteral("plan_type"));
    const auto rateLimit = optionalObject(*root, QStringLiteral("rate_limit"));
    const auto credits = optionalObject(*root, QStringLiteral("credits"));
    if (!plan.ok || !rateLimit || !credits)
        return std::nullopt;

    std::optional<WireWindow> primary, secondary;
    // Without a rate_limit object, both windows stay empty.
    if (*rateLimit) {
        const auto p = decodeWindow(**rateLimit, QStringLiteral("primary_window"));
        const auto s = decodeWindow(**rateLimit, QStringLiteral("secondary_window"));
        if (!p || !s)
            return std::nullopt;
        primary = *p;
        secondary = *s;
    }
    // This is true only for a present window with exactly this length, so an unreported length
    // never matches.
    const auto lengthIs = [](const std::optional<WireWindow>& w, qint64 seconds) {
        return w && w->limitWindowSeconds == seconds;
    };
    // Puts the five-hour window first and the weekly one second. A lone five-hour secondary moves
    // up, a lone weekly primary moves down, and a weekly-then-five-hour pair is swapped. Windows
    // of any other length stay where the server put them.
    if (!primary && lengthIs(secondary, kFiveHourSeconds))
        std::swap(primary, secondary);
    else if (!secondary && lengthIs(primary, kWeekSeconds))
        std::swap(primary, secondary);
    else if (lengthIs(primary, kWeekSeconds) && lengthIs(secondary, kFiveHourSeconds))
        std::swap(primary, secondary);

    CodexUsage usage;
    usage.planType = plan.value;
    if (primary)
        usage.primary = toWindow(*primary);
    if (secondary)
        usage.secondary = toWindow(*secondary);
    // Credit fields are read leniently: a value of the wrong kind becomes an absent field, whereas
    // a bad rate-limit field fails the answer.
    if (*credits) {
        usage.hasCredits = lenientBool((*credits)->value(QStringLiteral("has_credits")));
        usage.unlimitedCredits = lenientBool((*credits)->value(QStringLiteral("unlimited")));
        usage.creditsBalance = lenientBalance((*credits)->value(QStringLiteral("balance")));
    }
    return usage;
}

// Only a non-negative plain decimal count of seconds becomes a hint. Any other form of the header,
// or a negative value, gives none.
std::optional<double> retryAfterSeconds(const QByteArray& header)
{
    const auto seconds = plainDecimal(QString::fromLatin1(header));
    if (!seconds || *seconds < 0)
        return std::nullopt;
    return seconds;
}

QString webOrigin(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

} // namespace

// Reads the login on the service thread, then asks for usage. A stored account's tokens are
// refreshed first when needsRefresh says so, and refreshed once more after a 401.
QCoro::Task<CodexUsage> CodexService::fetchUsage(QUuid accountId, bool isLive)
{
    QJsonObject root;
    // The lambda fills root by reference; root lives in this coroutine frame, so it outlives the
    // co_await below.
    const auto readLogin = [this, accountId, isLive, &root] {
        if (!isLive) {
            root = loadBackupRoot(accountId);
            return;
        }
        const LiveLogin live = readLiveLogin();
        if (live.state == LiveLogin::State::Absent)
            throw CodexServiceError::notLoggedIn();
        if (live.state == LiveLogin::State::Unusable)
            throw CodexServiceError::invalidAuthFile(live.problem);
        root = live.root;
    };
    co_await onService(readLogin);

    // An API-key login has no tokens for this request, so the answer carries only the plan type
    // "api_key" and no windows.
    std::optional<Tokens> current = tokens(root);
    if (!current) {
        const auto id = identity(root);
        if (id && id->isApiKey) {
            CodexUsage usage;
            usage.planType = QStringLiteral("api_key");
            co_return usage;
        }
        throw isLive ? CodexServiceError::notLoggedIn() : CodexServiceError::noStoredCredentials();
    }

    // The live login is never refreshed here; only stored accounts are.
    if (!isLive && needsRefresh(*current, m_clock->now())) {
        root = co_await refresh(root, accountId);
        // If the refreshed root yields no tokens, the previous ones are still tried.
        if (const auto renewed = tokens(root))
            current = renewed;
    }

    try {
        co_return co_await requestUsage(*current);
    } catch (const CodexServiceError& e) {
        // Live accounts, and any error other than unauthorized, propagate unchanged. Only a stored
        // account's 401 falls through to the retry below.
        if (e.kind() != CodexServiceError::Kind::unauthorized || isLive)
            throw;
    }
    // A stored account's token was turned down: one refresh, one more try.
    FileLog::info(logcat::kCodexService, QStringLiteral("[usage] 401 for ") + json::uuidText(accountId) +
                                             QStringLiteral("; refreshing once"));
    // A failure of this retry goes straight to the caller; there is no second refresh.
    root = co_await refresh(root, accountId);
    const auto renewed = tokens(root);
    if (!renewed)
        throw CodexServiceError::unauthorized();
    co_return co_await requestUsage(*renewed);
}

// Sends one request with no body and maps the answer: a 2xx is decoded, 429 becomes rateLimited
// with the Retry-After hint, 401 becomes unauthorized, and any other status becomes an http error
// with a snippet of the body.
QCoro::Task<CodexUsage> CodexService::requestUsage(Tokens tokens)
{
    QNetworkRequest request(
        endpointUrl(m_endpoints.chatgptBackend, QStringLiteral("/backend-api/wham/usage")));
    request.setTransferTimeout(int(m_usageTimeout.count()));
    const QByteArray origin = webOrigin(m_endpoints.chatgptWebOrigin).toUtf8();
    request.setRawHeader("User-Agent",
                         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/136.0.0.0 Safari/537.36");
    request.setRawHeader("Authorization", "Bearer " + tokens.accessToken.toUtf8());
    request.setRawHeader("Accept", "application/json, text/plain, */*");
    request.setRawHeader("Accept-Language", "en-US,en;q=0.9");
    request.setRawHeader("Origin", origin);
    request.setRawHeader("Referer", origin);
    request.setRawHeader("sec-fetch-dest", "empty");
    request.setRawHeader("sec-fetch-mode", "cors");
    request.setRawHeader("sec-fetch-site", "same-origin");
    // The account id header is sent only when the tokens carry one.
    if (tokens.accountId)
        request.setRawHeader("chatgpt-account-id", tokens.accountId->toUtf8());

    const QByteArray noBody;
    const HttpAnswer answer = co_await send(request, noBody, false);
    if (answer.status >= 200 && answer.status <= 299) {
        const auto usage = decodeUsage(answer.body);
        // A 2xx whose body does not decode is reported as an http error that keeps the status.
        if (!usage)
            throw CodexServiceError::http(answer.status, QStringLiteral("undecodable usage response"));
        co_return *usage;
    }
    if (answer.status == 429)
        throw CodexServiceError::rateLimited(retryAfterSeconds(answer.retryAfter));
    if (answer.status == 401)
        throw CodexServiceError::unauthorized();
    throw CodexServiceError::http(answer.status, snippet(answer.body));
}

} // namespace vondrel
