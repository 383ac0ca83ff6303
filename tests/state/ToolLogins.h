#pragma once

#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "core/Preferences.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <memory>
#include <stdexcept>

// Live logins, stored copies and usage answers of the Codex and Antigravity tools, for the
// state tests that run those tools' flows over the fixture's fakes.
namespace vondrel::test::tools {

// ---- Codex --------------------------------------------------------------------------------------

inline QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The tool's auth.json of a ChatGPT login whose key is what AppStateFixture::codexAccount(email)
// stores ("user-<email>:acct-<email>"). `email` none: an id token without an address.
inline QJsonObject codexLogin(const QString& keyEmail, const QString& accessToken,
                              const std::optional<QString>& email)
{
    QJsonObject claims{{"https://api.openai.com/auth", QJsonObject{{"chatgpt_plan_type", "plus"},
                                                                   {"chatgpt_account_id", "acct-" + keyEmail},
                                                                   {"chatgpt_user_id", "user-" + keyEmail}}}};
    if (email)
        claims.insert("email", *email);
    const QString idToken = base64Url(R"({"alg":"none","typ":"JWT"})") + '.' +
                            base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + ".c2ln";
    return QJsonObject{{"auth_mode", "chatgpt"},
                       {"OPENAI_API_KEY", QJsonValue::Null},
                       {"tokens", QJsonObject{{"id_token", idToken},
                                              {"access_token", accessToken},
                                              {"refresh_token", "refresh-" + keyEmail},
                                              {"account_id", "acct-" + keyEmail}}}};
}
inline QJsonObject codexLogin(const QString& email, const QString& accessToken)
{
    return codexLogin(email, accessToken, email);
}
inline QJsonObject codexApiKeyLogin()
{
    return QJsonObject{{"OPENAI_API_KEY", "sk-test-123"}, {"tokens", QJsonValue::Null}};
}

inline QString codexAuthPath(const AppStateFixture& f)
{
    return f.home.filePath(".codex/auth.json");
}
inline void setCodexLive(AppStateFixture& f, const QJsonObject& login)
{
    f.home.writeFile(".codex/auth.json", QJsonDocument(login).toJson());
}
// The live login's access token; none without a live login.
inline std::optional<QString> codexLiveToken(const AppStateFixture& f)
{
    QFile file(codexAuthPath(f));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value("tokens")
        .toObject()
        .value("access_token")
        .toString();
}
inline bool storeCodex(AppStateFixture& f, const Account& account, const QJsonObject& login)
{
    return f.codexStore.save(QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact)),
                             json::uuidText(account.id));
}
// The stored copy's access token; none without a copy.
inline std::optional<QString> storedCodexToken(AppStateFixture& f, const QUuid& id)
{
    const auto lookup = f.codexStore.lookup(json::uuidText(id));
    if (!lookup.found())
        return std::nullopt;
    return QJsonDocument::fromJson(lookup.text.toUtf8())
        .object()
        .value("tokens")
        .toObject()
        .value("access_token")
        .toString();
}

inline HttpResponse codexUsage(double primary, double secondary)
{
    const QJsonObject body{
        {"plan_type", "plus"},
        {"rate_limit", QJsonObject{{"primary_window",
                                    QJsonObject{{"used_percent", primary}, {"limit_window_seconds", 18000}}},
                                   {"secondary_window", QJsonObject{{"used_percent", secondary},
                                                                    {"limit_window_seconds", 604800}}}}}};
    return HttpResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The Codex usage endpoint's answers by access token (404 for others); every other request
// gets 404 too, so Claude usage is not under test where this is installed.
struct CodexUsageServer {
    std::shared_ptr<QHash<QString, HttpResponse>> answers = std::make_shared<QHash<QString, HttpResponse>>();

    void install(AppStateFixture& f)
    {
        f.server.setHandler([answers = answers](const HttpRequest& request) {
            if (!request.target.contains("/backend-api/wham/usage"))
                return HttpResponse::json(R"({"error":"not here"})", 404);
            const QString token = QString::fromUtf8(request.header("Authorization").mid(7));
            return answers->value(token, HttpResponse::json(R"({"error":"unknown token"})", 404));
        });
    }
    void set(const QString& token, const HttpResponse& response) { answers->insert(token, response); }
    static QStringList tokens(const AppStateFixture& f)
    {
        QStringList list;
        for (const HttpRequest& request : f.server.requests()) {
            if (request.target.contains("/backend-api/wham/usage"))
                list.append(QString::fromUtf8(request.header("Authorization").mid(7)));
        }
        return list;
    }
};

// The token endpoint's renewal of the login of `keyEmail`: new access and refresh tokens, and
// an id token of the same account that the fixture's clock finds good for an hour.
inline HttpResponse codexRenewal(const AppStateFixture& f, const QString& keyEmail,
                                 const QString& accessToken, const QString& refreshToken)
{
    QJsonObject tokens = codexLogin(keyEmail, accessToken).value("tokens").toObject();
    QStringList idToken = tokens.value("id_token").toString().split('.');
    QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(idToken[1].toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    claims.insert("exp", f.clock.now().toSecsSinceEpoch() + 3600);
    idToken[1] = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    tokens.insert("id_token", idToken.join('.'));
    tokens.insert("refresh_token", refreshToken);
    tokens.remove("account_id");
    return HttpResponse::json(QJsonDocument(tokens).toJson(QJsonDocument::Compact));
}

// The vendor as it treats one stored login's refresh token: the first grant gets `renewal`,
// every later one is refused, as a spent refresh token is. Usage answers by access token.
struct CodexVendorRenewingOnce {
    CodexUsageServer usage;
    std::shared_ptr<std::atomic<int>> grants = std::make_shared<std::atomic<int>>(0);

    void install(AppStateFixture& f, const HttpResponse& renewal)
    {
        f.server.setHandler([answers = usage.answers, grants = grants, renewal](const HttpRequest& request) {
            if (request.target.contains("/oauth/token"))
                return grants->fetch_add(1) == 0 ? renewal
                                                 : HttpResponse::json(R"({"error":"invalid_grant"})", 400);
            const QString token = QString::fromUtf8(request.header("Authorization").mid(7));
            return answers->value(token, HttpResponse::json("{}", 404));
        });
    }
};

// A Codex desktop app whose process listing fails while `throws` is set, as a service that
// throws where a flow does not catch.
class ThrowingCodexDesktop : public CodexDesktopControlling {
public:
    bool throws = true;
    QCoro::Task<QList<CodexDesktopApp>> runningApps() override
    {
        if (throws)
            throw std::runtime_error("process listing failed");
        co_return QList<CodexDesktopApp>{};
    }
    QCoro::Task<void> quit(QList<CodexDesktopApp>) override { co_return; }
    QCoro::Task<bool> embeddedServerRunning() override { co_return false; }
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp) override { co_return std::nullopt; }
};

// Runs the flow to its end, true when it ended by throwing `std::runtime_error` (waitFor
// alone would never return from a flow that throws).
template <typename T> bool endsByThrowing(AppStateFixture& f, QCoro::Task<T> flow)
{
    bool thrown = false;
    f.run([](QCoro::Task<T> task, bool& out) -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (const std::runtime_error&) {
            out = true;
        }
    }(std::move(flow), thrown));
    return thrown;
}

// The fixture's Codex service over `desktop`, and the app-server left alone by a switch.
inline void useCodexDesktop(AppStateFixture& f, CodexDesktopControlling& desktop)
{
    CodexToolLocations tools;
    tools.loginShell = f.shell.path();
    f.codexService = std::make_unique<CodexService>(f.codexStore, f.endpoints, desktop, f.codexApps,
                                                    f.codex.path(), tools, &f.clock);
    f.defaults->setValue(pref::codexRestartAppServer.key, false);
}

// The pair most Codex switch tests start from: `a` stored and live with the login "tok-a",
// `b` stored with "tok-b". Seed before the state is made.
struct CodexPair {
    const Account a = AppStateFixture::codexAccount("a@example.com", true);
    const Account b = AppStateFixture::codexAccount("b@example.com");

    // False when a stored copy could not be written.
    bool seed(AppStateFixture& f) const
    {
        f.seedAccounts({a, b});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        return storeCodex(f, a, codexLogin(a.email, "tok-a")) &&
               storeCodex(f, b, codexLogin(b.email, "tok-b"));
    }
};

// ---- Antigravity --------------------------------------------------------------------------------

inline const KeychainItem agyLiveItem = ServiceFixture::antigravityLiveItem();

// Without a refresh token, one of the account's own ("r1-<email>"), as no two accounts share one.
inline QString agyLogin(const QString& email, QString refreshToken = {})
{
    if (refreshToken.isEmpty())
        refreshToken = "r1-" + email;
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"id_token_email", email},
                                  {"auth_method", "oauth"},
                                  {"token", QJsonObject{{"refresh_token", refreshToken},
                                                        {"access_token", "ya29.access"}}}})
            .toJson(QJsonDocument::Compact));
}
inline void setAgyLive(AppStateFixture& f, const QString& value)
{
    f.setAntigravityLive(value);
}
inline QString agyLive(AppStateFixture& f)
{
    return QString::fromUtf8(f.liveKeychain.secret(agyLiveItem));
}
inline bool storeAgy(AppStateFixture& f, const Account& account, const QString& value)
{
    CodexCredentialStore backups(f.keychain, AntigravityService::BackupService,
                                 AntigravityService::BackupAccount);
    backups.setCopyOwner(f.copyOwnerMark);
    return backups.save(value, json::uuidText(account.id));
}
inline std::optional<QString> storedAgy(AppStateFixture& f, const QUuid& id)
{
    CodexCredentialStore backups(f.keychain, AntigravityService::BackupService,
                                 AntigravityService::BackupAccount);
    const auto lookup = backups.lookup(json::uuidText(id));
    return lookup.found() ? std::optional(lookup.text) : std::nullopt;
}
// Whether the account's tool store holds a captured login for it.
inline bool holdsStoredLogin(AppStateFixture& f, const Account& account)
{
    switch (account.provider) {
    case AIProviderType::claudeCode:
        return f.keychainService.lookupAccountBackup(json::uuidText(account.id)).backup.has_value();
    case AIProviderType::codex:
        return storedCodexToken(f, account.id).has_value();
    case AIProviderType::antigravity:
        return storedAgy(f, account.id).has_value();
    }
    return false;
}
// Two Antigravity accounts: `ann` stored and live, `bob` stored. Seed before the state is made.
struct AgyPair {
    const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
    const Account bob = AppStateFixture::antigravityAccount("bob@example.com");

    // False when a stored copy could not be written.
    bool seed(AppStateFixture& f) const
    {
        f.seedAccounts({ann, bob});
        setAgyLive(f, agyLogin(ann.email));
        return storeAgy(f, ann, agyLogin(ann.email)) && storeAgy(f, bob, agyLogin(bob.email));
    }
};
// `agy usage --json` answering with one group of a session and a weekly bucket (fractions remaining).
inline QByteArray agyUsageOutput(std::optional<double> sessionRemaining, double weeklyRemaining)
{
    QJsonArray buckets;
    if (sessionRemaining)
        buckets.append(QJsonObject{{"id", "pro-session"}, {"remaining_fraction", *sessionRemaining}});
    buckets.append(QJsonObject{{"id", "pro-weekly"}, {"remaining_fraction", weeklyRemaining}});
    const QJsonObject doc{
        {"status", "SUCCESS"},
        {"command",
         QJsonObject{{"data", QJsonObject{{"groups", QJsonArray{QJsonObject{{"name", "Gemini"},
                                                                            {"buckets", buckets}}}}}}}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// ---- Reading the state back --------------------------------------------------------------------

inline std::optional<Account> accountById(const AppState& state, const QUuid& id)
{
    for (const Account& account : state.accounts()) {
        if (account.id == id)
            return account;
    }
    return std::nullopt;
}

// The accounts of `provider` the state marks as the live login.
inline QList<QUuid> liveIds(const AppState& state, AIProviderType provider)
{
    QList<QUuid> ids;
    for (const Account& account : state.accounts(provider)) {
        if (account.isActive)
            ids.append(account.id);
    }
    return ids;
}

} // namespace vondrel::test::tools
