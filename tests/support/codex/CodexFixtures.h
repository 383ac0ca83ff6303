#pragma once

#include "Await.h"
#include "FileMode.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "codex/CodexService.h"
#include "platform/CodexCredentialStore.h"

#include <QJsonObject>
#include <QUuid>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel::test {

// An unsigned three-part token around `payload`.
QString jwt(const QJsonObject& payload);
QString idToken(const std::optional<QString>& email, const std::optional<QString>& accountId,
                const std::optional<QString>& userId, std::optional<qint64> exp = {});
// A ChatGPT login as the tool writes it. Without a refresh token, one of the account's own
// ("refresh-1-<email>"), as no two accounts share one.
QJsonObject chatgptLogin(const QString& email, const QString& accountId, const QString& userId,
                         const QString& accessToken = QStringLiteral("access-1"),
                         const QString& refreshToken = {});
// A token whose "exp" lies `secondsFromNow` ahead (negative: already expired).
QString expiringToken(qint64 secondsFromNow, const QString& tag = QStringLiteral("access"));
QString expiringIdToken(qint64 secondsFromNow, const QString& email, const QString& accountId);
QJsonObject apiKeyLogin(const QString& key = QStringLiteral("sk-test-123"));
QByteArray pretty(const QJsonObject& o); // the tool's own layout
QString canonical(const QJsonObject& o); // how the store keeps it

// A temp home, an in-memory keychain, the Codex store and a service that finds no tool.
struct CodexEnv {
    TempHome home;
    MemoryKeychain keychain;
    CodexCredentialStore store{keychain, CodexCredentialStore::CodexService};
    CodexService service;

    explicit CodexEnv(const Endpoints& endpoints = Endpoints::defaults());

    QString authPath() const;
    void writeLive(const QByteArray& bytes);
    std::optional<QByteArray> live() const;
    void putStored(const QUuid& id, const QString& text); // bypasses the store's checks
    std::optional<QString> stored(const QUuid& id) const;
    QStringList codexHomeEntries() const;
};

// Waits for the task; the CodexServiceError it ended with, or nothing when it succeeded.
template <typename T> std::optional<CodexServiceError> errorOf(QCoro::Task<T>&& task)
{
    const auto end = awaitTask(std::move(task));
    auto error = end.template errorAs<CodexServiceError>();
    if (end.threw() && !error)
        qFatal("unexpected exception type");
    return error;
}

} // namespace vondrel::test
