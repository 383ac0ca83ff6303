// Token refresh of a stored account's login.

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexJWT.h"
#include "codex/CodexService.h"
#include "core/DateCoding.h"
#include "core/FileWriteError.h"
#include "core/GrantTicket.h"
#include "core/JsonCoding.h"

#include <QFuture>
#include <QPromise>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace vondrel {

namespace {

// A token expiring within this margin is treated as expired already.
constexpr qint64 kExpiryMarginSeconds = 60;

// Dereferences `expiry`, so every caller must check it first. For example, expiry 12:00:30 and now
// 11:59:45 give a limit of 12:00:45, so the result is true.
bool expiresBy(const std::optional<QDateTime>& expiry, const QDateTime& now)
{
    return *expiry <= now.addSecs(kExpiryMarginSeconds);
}

struct RefreshResponse {
    std::optional<QString> idToken;
    QString accessToken;
    std::optional<QString> refreshToken;
};

// access_token is required. A present id_token or refresh_token that fails optionalString's check
// rejects the whole answer.
std::optional<RefreshResponse> decodeRefreshResponse(const QByteArray& body)
{
    const auto root = json::parseObject(body);
    if (!root)
        return std::nullopt;
    const auto access = json::requiredString(*root, QStringLiteral("access_token"));
    const auto id = json::optionalString(*root, QStringLiteral("id_token"));
    const auto refresh = json::optionalString(*root, QStringLiteral("refresh_token"));
    if (!access || !id.ok || !refresh.ok)
        return std::nullopt;
    return RefreshResponse{id.value, *access, refresh.value};
}

} // namespace

// Shared by all callers refreshing one account at the same time. The promise marks the end, and
// the result or error is read by each waiter.
struct CodexService::RefreshFlight {
    QPromise<void> promise;
    QJsonObject result;
    std::exception_ptr error;
};

// An access token with no readable expiry is never refreshed.
bool CodexService::needsRefresh(const Tokens& tokens, const QDateTime& now)
{
    const auto expiry = CodexJWT::expiry(tokens.accessToken);
    return expiry && expiresBy(expiry, now);
}

// Unlike the access token, an id token with no readable expiry counts as needing a refresh.
bool CodexService::idTokenNeedsRefresh(const QString& idToken, const QDateTime& now)
{
    const auto expiry = CodexJWT::expiry(idToken);
    return !expiry || expiresBy(expiry, now);
}

QCoro::Task<QJsonObject> CodexService::refresh(QJsonObject root, QUuid accountId)
{
    // A second call for the same account does not spend the refresh token again: it waits for the
    // running flight and shares its outcome or its exception.
    if (const auto running = m_refreshes.value(accountId)) {
        QFuture<void> done = running->promise.future();
        co_await done;
        if (running->error)
            std::rethrow_exception(running->error);
        // A copy (README, "Writing coroutines").
        const QJsonObject shared = running->result;
        co_return shared;
    }
    const auto flight = std::make_shared<RefreshFlight>();
    flight->promise.start();
    // Registered before the first suspension, so any concurrent call finds it.
    m_refreshes.insert(accountId, flight);
    try {
        flight->result = co_await refreshNow(std::move(root), accountId);
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Removed before waiters are woken, so a call that comes later starts a fresh flight.
    m_refreshes.remove(accountId);
    flight->promise.finish();
    if (flight->error)
        std::rethrow_exception(flight->error);
    const QJsonObject renewed = flight->result;
    co_return renewed;
}

QCoro::Task<QJsonObject> CodexService::refreshNow(QJsonObject root, QUuid accountId)
{
    const QString id = json::uuidText(accountId);
    const auto old = tokens(root);
    // Without a refresh token nothing is sent, and the account reads as unauthorized.
    if (!old || old->refreshToken.isEmpty())
        throw CodexServiceError::unauthorized();

    // A refresh token is spent once. When the stored login already holds another one, an
    // earlier refresh renewed it since `root` was read: use that instead of spending this.
    std::optional<QJsonObject> newer;
    // Sets `newer` only when the stored login parses and holds a refresh token that differs from
    // the one in `root`.
    const auto checkStore = [this, &accountId, &old, &newer] {
        const auto stored = storedLogin(accountId);
        if (!stored.found())
            return;
        const auto storedRoot = json::parseObject(stored.text.toUtf8());
        const auto storedTokens = storedRoot ? tokens(*storedRoot) : std::nullopt;
        if (storedTokens && storedTokens->refreshToken != old->refreshToken)
            newer = storedRoot;
    };
    co_await onService(checkStore);
    if (newer)
        co_return *newer;

    const GrantTicket grantOut = takeGrantTicket(m_quitWaits, QStringLiteral("Codex"), id,
                                                 logcat::kCodexService, QStringLiteral("[refresh]"));
    // A held grant and a refused grant fail differently: heldBack, or a cancellation while the app
    // quits.
    if (grantOut.held)
        throw CodexServiceError::heldBack();
    if (grantOut.refused)
        throw CodexServiceError::network(QNetworkReply::OperationCanceledError,
                                         QStringLiteral("the app is quitting"));

    QNetworkRequest request(endpointUrl(m_endpoints.openaiAuth, QStringLiteral("/oauth/token")));
    request.setTransferTimeout(int(m_tokenTimeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formBody({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), old->refreshToken},
                                      {QStringLiteral("client_id"), m_endpoints.codexClientId}});
    const HttpAnswer answer = co_await send(request, body, true);

    if (answer.status < 200 || answer.status > 299) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[refresh] ") + id + QStringLiteral(" failed: HTTP ") +
                           QString::number(answer.status) + QStringLiteral(" error=") +
                           oauthErrorCode(answer.body).value_or(QStringLiteral("unknown")));
        // 400 and 401 read as a refused token, unless the store gained a different login
        // meanwhile, which is then returned instead.
        if (answer.status == 400 || answer.status == 401) {
            // A login stored while the grant was out (a new sign-in of the account) is not the
            // one refused: it stands, and the account is not expired.
            newer.reset();
            co_await onService(checkStore);
            if (newer)
                co_return *newer;
            throw CodexServiceError::unauthorized();
        }
        // Any other non-2xx status carries the first 200 characters of the body.
        throw CodexServiceError::http(answer.status, snippet(answer.body));
    }
    const auto response = decodeRefreshResponse(answer.body);
    if (!response)
        throw CodexServiceError::http(answer.status, QStringLiteral("undecodable refresh response"));

    const QDateTime now = m_clock->now();
    // A new id token that expires within the margin is not taken. For example, one expiring in 30
    // seconds leaves the old id token in place.
    const bool newIdTokenUsable = response->idToken && !idTokenNeedsRefresh(*response->idToken, now);
    const QString idToken = newIdTokenUsable ? *response->idToken : old->idToken;
    // Judged on the id token actually kept. A stale one is still persisted below, but the call
    // then ends with unauthorized.
    const bool stillStale = idTokenNeedsRefresh(idToken, now);
    // Without a new refresh token in the answer, the old one is kept.
    const QString refreshToken = response->refreshToken.value_or(old->refreshToken);
    const std::optional<QString> accountIdClaim = CodexJWT::claims(idToken).accountId;

    QJsonObject tokensObject = root.value(QStringLiteral("tokens")).toObject();
    tokensObject.insert(QStringLiteral("id_token"), idToken);
    tokensObject.insert(QStringLiteral("access_token"), response->accessToken);
    tokensObject.insert(QStringLiteral("refresh_token"), refreshToken);
    // The claim in the kept id token wins over the old account id. When neither exists, the stored
    // field is left as it was.
    if (const auto chatgptAccount = accountIdClaim ? accountIdClaim : old->accountId)
        tokensObject.insert(QStringLiteral("account_id"), *chatgptAccount);
    root.insert(QStringLiteral("tokens"), tokensObject);
    root.insert(QStringLiteral("last_refresh"), formatIso8601Millis(now));
    const QString text = canonicalText(root);

    // The store first, then the live file, in one job so a switch cannot come between.
    const QString spent = old->refreshToken;
    // Both the store and the live file are written inside one service job, so no switch can run
    // between the two writes.
    const auto persist = [this, &text, &accountId, &id, &spent, &refreshToken, &checkStore, &newer] {
        // Only over the login whose refresh token this spent: one stored while the grant was
        // out (a new sign-in of the account) is newer than this renewal.
        newer.reset();
        checkStore();
        if (newer) {
            FileLog::info(logcat::kCodexService,
                          QStringLiteral("[refresh] ") + id +
                              QStringLiteral(" was signed in again meanwhile; its renewed old login is "
                                             "not kept"));
            return;
        }
        try {
            // The spent token goes along, so the store knows which login this renewal replaces.
            saveBackup(text, accountId, spent);
            FileLog::info(logcat::kCodexService,
                          QStringLiteral("[refresh] ") + id + QStringLiteral(" refreshed and persisted"));
        } catch (const CodexServiceError& e) {
            // Only an unavailable store is absorbed. The renewal is then held in memory, since the
            // stored copy's token is spent now.
            if (e.kind() != CodexServiceError::Kind::storeUnavailable)
                throw;
            // The stored copy's refresh token is spent now: dropping the renewed login would
            // leave the account with no usable login at all.
            m_unsavedLogins.insert(accountId,
                                   {text, RenewalNotes::spends(spent, refreshToken) ? spent : QString()});
            FileLog::warn(logcat::kCodexService,
                          QStringLiteral("[refresh] ") + id +
                              QStringLiteral(" refreshed, but the store refused it; kept until it "
                                             "can be saved"));
        }
        // The tool may hold the spent login: the account became live while the grant was out.
        const auto liveBytes = readAuthFileData();
        // The live file is rewritten only when it still holds the token this refresh spent.
        if (liveBytes && refreshTokenOf(*liveBytes) == spent &&
            writeOverSpentLogin(*liveBytes, {accountId, text}, RenewalNotes::spends(spent, refreshToken)) ==
                RenewalLive::written)
            FileLog::info(logcat::kCodexService,
                          QStringLiteral("[refresh] account became live mid-refresh; updated auth.json"));
    };
    co_await onService(persist);
    // A newer stored login found inside persist is returned in place of this renewal.
    if (newer)
        co_return *newer;

    if (stillStale)
        throw CodexServiceError::unauthorized();
    co_return root;
}

} // namespace vondrel
