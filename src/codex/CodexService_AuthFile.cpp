// The live login file, its tokens and identity, and the account copies in the store.

#include "codex/CodexJWT.h"
#include "codex/CodexService.h"
#include "core/FileLog.h"
#include "core/JsonCoding.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QJsonDocument>

namespace vondrel {

namespace {

const QString kCategory = QStringLiteral("CodexService");

QString authFilePath()
{
    return CodexService::codexHome() + QStringLiteral("/auth.json");
}

} // namespace

std::optional<QByteArray> CodexService::readAuthFileData(QString* refused)
{
    BoundedFile::Result read = BoundedFile::read(authFilePath(), BoundedFile::Limit::login);
    if (read.ok())
        return std::move(read.bytes);
    if (!read.missing()) {
        FileLog::error(kCategory, QStringLiteral("[readAuthFile] ") + read.error);
        if (refused)
            *refused = read.error;
    }
    return std::nullopt;
}

void CodexService::writeAuthFile(const QByteArray& bytes)
{
    const QString home = codexHome();
    QString failure;
    PrivateFile::WriteError error;
    if (!Paths::ensurePrivateDir(home))
        failure = QStringLiteral("could not create ") + home;
    else if (!PrivateFile::writeAtomically(authFilePath(), bytes, &error))
        failure = error.reason;
    if (failure.isEmpty())
        return;
    FileLog::error(kCategory, QStringLiteral("[writeAuthFile] failed: ") + failure);
    throw CodexServiceError::invalidAuthFile(QStringLiteral("could not write auth.json: ") + failure);
}

CodexService::LiveLogin CodexService::readLiveLogin()
{
    LiveLogin live;
    QString refused;
    const auto bytes = readAuthFileData(&refused);
    if (!bytes) {
        if (!refused.isEmpty()) {
            live.state = LiveLogin::State::Unusable;
            live.problem = refused;
        }
        return live;
    }
    const auto root = json::parseObject(*bytes);
    live.state = root ? LiveLogin::State::Object : LiveLogin::State::Unusable;
    if (root)
        live.root = *root;
    return live;
}

std::optional<CodexService::Tokens> CodexService::tokens(const QJsonObject& root)
{
    const QJsonValue t = root.value(QStringLiteral("tokens"));
    if (!t.isObject())
        return std::nullopt;
    const QJsonObject o = t.toObject();
    const QJsonValue id = o.value(QStringLiteral("id_token"));
    const QJsonValue access = o.value(QStringLiteral("access_token"));
    const QJsonValue refresh = o.value(QStringLiteral("refresh_token"));
    if (!id.isString() || !access.isString() || !refresh.isString())
        return std::nullopt;
    const QJsonValue account = o.value(QStringLiteral("account_id"));
    return Tokens{id.toString(), access.toString(), refresh.toString(),
                  account.isString() ? std::optional<QString>(account.toString()) : std::nullopt};
}

std::optional<CodexIdentity> CodexService::identity(const QJsonObject& root)
{
    if (const auto t = tokens(root)) {
        const CodexJWT::Claims c = CodexJWT::claims(t->idToken);
        return CodexIdentity{c.email, c.planType, c.accountId ? c.accountId : t->accountId, false, c.userId};
    }
    const QJsonValue apiKey = root.value(QStringLiteral("OPENAI_API_KEY"));
    if (apiKey.isString() && !apiKey.toString().isEmpty())
        return CodexIdentity{std::nullopt, QStringLiteral("api_key"), std::nullopt, true, std::nullopt};
    return std::nullopt;
}

std::optional<QString> CodexService::accountKey(const std::optional<CodexIdentity>& identity)
{
    return identity ? codexAccountKey(*identity) : std::nullopt;
}

std::optional<QString> CodexService::accountKeyOfText(const QString& loginText)
{
    const auto root = json::parseObject(loginText.toUtf8());
    if (!root)
        return std::nullopt;
    return accountKey(identity(*root));
}

QString CodexService::canonicalText(const QJsonObject& root)
{
    // The JSON writer sorts keys and leaves "/" unescaped.
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

void CodexService::saveBackup(const QString& raw, const QUuid& accountId)
{
    const QString id = json::uuidText(accountId);
    if (m_removedAccountIds.contains(accountId)) {
        FileLog::warn(kCategory, QStringLiteral("refusing to save a backup for removed account ") + id);
        throw CodexServiceError::noStoredCredentials();
    }
    if (!m_store.save(raw, id))
        throw CodexServiceError::storeUnavailable();
    // What was just saved is the newest login of the account.
    m_unsavedLogins.remove(accountId);
    saveUnsavedLogins();
}

void CodexService::saveUnsavedLogins()
{
    for (auto it = m_unsavedLogins.begin(); it != m_unsavedLogins.end();) {
        const QString id = json::uuidText(it.key());
        if (m_removedAccountIds.contains(it.key())) {
            it = m_unsavedLogins.erase(it);
        } else if (m_store.save(it.value(), id)) {
            FileLog::info(kCategory, QStringLiteral("[refresh] ") + id +
                                         QStringLiteral(" renewed login saved after an earlier refusal"));
            it = m_unsavedLogins.erase(it);
        } else {
            ++it;
        }
    }
}

CodexCredentialStore::Lookup CodexService::storedLogin(const QUuid& accountId)
{
    saveUnsavedLogins();
    if (const auto it = m_unsavedLogins.constFind(accountId); it != m_unsavedLogins.constEnd())
        return {LookupStatus::found, *it};
    return m_store.lookup(json::uuidText(accountId));
}

QJsonObject CodexService::loadBackupRoot(const QUuid& accountId)
{
    const auto lookup = storedLogin(accountId);
    if (lookup.notFound())
        throw CodexServiceError::noStoredCredentials();
    if (lookup.unavailable())
        throw CodexServiceError::storeUnavailable();
    const auto root = json::parseObject(lookup.text.toUtf8());
    if (!root)
        throw CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object"));
    return *root;
}

QCoro::Task<bool> CodexService::removeStoredCredentials(QUuid accountId)
{
    bool gone = false;
    const auto job = [this, accountId, &gone] {
        // Noted first: an unreadable store keeps the entry, but nothing is saved under it again.
        m_removedAccountIds.insert(accountId);
        m_unsavedLogins.remove(accountId);
        gone = m_store.remove(json::uuidText(accountId));
    };
    co_await onService(job);
    co_return gone;
}

QCoro::Task<bool> CodexService::hasStoredCredentials(QUuid accountId)
{
    bool found = false;
    const auto job = [this, accountId, &found] {
        found = storedLogin(accountId).found();
    };
    co_await onService(job);
    co_return found;
}

} // namespace vondrel
