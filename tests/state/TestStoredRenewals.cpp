#include "Await.h"
#include "ToolLogins.h"

#include "core/JsonCoding.h"
#include "platform/RenewalNotes.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>

namespace vondrel {

using namespace test;

namespace {

const QUuid kA = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
const QUuid kB = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"));

// One tool whose logins the app renews, driven the same way for each: its live login, its
// store of copies, and the renewal bookkeeping beside them. A login is named by its account's
// address and its refresh token.
class RenewingTool {
public:
    explicit RenewingTool(ServiceFixture& fixture) : f(fixture) {}
    virtual ~RenewingTool() = default;

    virtual bool store(const QUuid& id, const QString& email, const QString& refresh) = 0;
    // The copy of `id`, holding `spent`, replaced by its renewal holding `renewed`.
    virtual bool storeRenewal(const QUuid& id, const QString& email, const QString& spent,
                              const QString& renewed) = 0;
    virtual QStringList notes(const QUuid& id) = 0;
    virtual QString storedRefresh(const QUuid& id) = 0;
    // The tool's live login captured as the copy of `id`; false when refused.
    virtual bool captureLive(const QUuid& id, const QString& email) = 0;
    virtual void setLive(const QString& email, const QString& refresh) = 0;
    virtual QString liveRefresh() = 0;
    virtual QCoro::Task<void> putRenewalLive() = 0;

protected:
    ServiceFixture& f;
};

class RenewingClaude : public RenewingTool {
public:
    using RenewingTool::RenewingTool;

    static QString login(const QString& email, const QString& refresh)
    {
        return ServiceFixture::claudeCredentialText(QStringLiteral("at-") + email + refresh, refresh);
    }
    bool store(const QUuid& id, const QString& email, const QString& refresh) override
    {
        return f.keychainService.saveAccountBackup(
            login(email, refresh), ServiceFixture::claudeOAuthAccount(email), json::uuidText(id));
    }
    bool storeRenewal(const QUuid& id, const QString& email, const QString& spent,
                      const QString& renewed) override
    {
        return f.keychainService.saveRenewedBackup(login(email, renewed), login(email, spent),
                                                   ServiceFixture::claudeOAuthAccount(email),
                                                   json::uuidText(id));
    }
    QStringList notes(const QUuid& id) override
    {
        return f.keychainService.readBackupStore().superseded.value(json::uuidText(id));
    }
    QString storedRefresh(const QUuid& id) override
    {
        const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(id));
        return lookup.backup ? KeychainService::refreshTokenOf(lookup.backup->token) : QString();
    }
    bool captureLive(const QUuid& id, const QString& email) override
    {
        const std::optional<QString> live = f.keychainService.readClaudeToken();
        return live && f.keychainService.saveAccountBackup(*live, ServiceFixture::claudeOAuthAccount(email),
                                                           json::uuidText(id));
    }
    void setLive(const QString& email, const QString& refresh) override
    {
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"), login(email, refresh).toUtf8());
    }
    QString liveRefresh() override
    {
        return KeychainService::refreshTokenOf(
            QString::fromUtf8(f.home.readFile(QStringLiteral(".claude/.credentials.json"))));
    }
    QCoro::Task<void> putRenewalLive() override
    {
        auto put = f.claudeBackups.putRenewalLive();
        co_await put;
    }
};

class RenewingCodex : public RenewingTool {
public:
    using RenewingTool::RenewingTool;

    static QJsonObject login(const QString& email, const QString& refresh)
    {
        QJsonObject root = tools::codexLogin(email, QStringLiteral("at-") + email + refresh);
        QJsonObject tokens = root.value(QStringLiteral("tokens")).toObject();
        tokens.insert(QStringLiteral("refresh_token"), refresh);
        root.insert(QStringLiteral("tokens"), tokens);
        return root;
    }
    static QString text(const QString& email, const QString& refresh)
    {
        return QString::fromUtf8(QJsonDocument(login(email, refresh)).toJson(QJsonDocument::Compact));
    }
    bool store(const QUuid& id, const QString& email, const QString& refresh) override
    {
        return f.putCodexBackup(id, login(email, refresh));
    }
    bool storeRenewal(const QUuid& id, const QString& email, const QString& spent,
                      const QString& renewed) override
    {
        return f.codexStore.saveRenewal(text(email, renewed), json::uuidText(id),
                                        RenewalNotes::digest(spent));
    }
    QStringList notes(const QUuid& id) override
    {
        return f.codexStore.loadAll().superseded.value(json::uuidText(id));
    }
    QString storedRefresh(const QUuid& id) override
    {
        const auto lookup = f.codexStore.lookup(json::uuidText(id));
        return QJsonDocument::fromJson(lookup.text.toUtf8())
            .object()
            .value(QStringLiteral("tokens"))
            .toObject()
            .value(QStringLiteral("refresh_token"))
            .toString();
    }
    bool captureLive(const QUuid& id, const QString& email) override
    {
        const QString key = QStringLiteral("user-%1:acct-%1").arg(email);
        return !awaitTask(f.codexService->captureCurrentCredentials(id, key)).threw();
    }
    void setLive(const QString& email, const QString& refresh) override
    {
        f.setCodexLive(login(email, refresh));
    }
    QString liveRefresh() override
    {
        return QJsonDocument::fromJson(f.home.readFile(QStringLiteral(".codex/auth.json")))
            .object()
            .value(QStringLiteral("tokens"))
            .toObject()
            .value(QStringLiteral("refresh_token"))
            .toString();
    }
    QCoro::Task<void> putRenewalLive() override
    {
        auto put = f.codexService->putStoredRenewalLive();
        co_await put;
    }
};

std::unique_ptr<RenewingTool> renewing(const QString& tool, ServiceFixture& f)
{
    if (tool == QLatin1String("claude"))
        return std::make_unique<RenewingClaude>(f);
    return std::make_unique<RenewingCodex>(f);
}

QStringList digests(const QStringList& refreshTokens)
{
    QStringList out;
    for (const QString& token : refreshTokens)
        out.append(RenewalNotes::digest(token));
    return out;
}

const QString kEmailA = QStringLiteral("a@example.com");
const QString kEmailB = QStringLiteral("b@example.com");

// A's copy renewed from refresh token rt-1 to rt-2 while the tool kept the login holding rt-1.
bool renewedWhileTheToolKeptTheSpentLogin(RenewingTool& t)
{
    if (!t.store(kA, kEmailA, QStringLiteral("rt-1")) ||
        !t.storeRenewal(kA, kEmailA, QStringLiteral("rt-1"), QStringLiteral("rt-2")))
        return false;
    t.setLive(kEmailA, QStringLiteral("rt-1"));
    return true;
}

} // namespace

// What the stores keep of a renewal and the rules read from it, run for each tool whose logins
// the app renews.
class TestStoredRenewals : public QObject {
    Q_OBJECT

private slots:
    void spentTokensAreNotedNewestFirstOnceEach_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("claude") << QStringLiteral("claude");
        QTest::newRow("codex") << QStringLiteral("codex");
    }
    // A refresh token the copy spends again (the vendor handed an old one back) takes one
    // place, so the places kept hold the most spent tokens; the oldest beyond them go.
    void spentTokensAreNotedNewestFirstOnceEach()
    {
        QFETCH(QString, tool);
        ServiceFixture f;
        const auto t = renewing(tool, f);
        QStringList chain;
        for (int i = 0; i <= 9; ++i)
            chain.append(QStringLiteral("rt-%1").arg(i));
        chain << QStringLiteral("rt-8") << QStringLiteral("rt-10");
        QVERIFY(t->store(kA, kEmailA, chain.first()));
        for (qsizetype i = 1; i < chain.size(); ++i)
            QVERIFY(t->storeRenewal(kA, kEmailA, chain.at(i - 1), chain.at(i)));

        QCOMPARE(t->storedRefresh(kA), QStringLiteral("rt-10"));
        QCOMPARE(t->notes(kA), digests({"rt-8", "rt-9", "rt-7", "rt-6", "rt-5", "rt-4", "rt-3", "rt-2"}));
        const QByteArray item = f.keychain.secret(
            tool == QLatin1String("claude")
                ? KeychainService::backupItem()
                : KeychainItem{CodexCredentialStore::CodexService, CodexCredentialStore::DefaultAccount});
        // Noted as digests: no spent token is kept.
        for (int i = 2; i <= 9; ++i)
            QVERIFY(!item.contains("rt-" + QByteArray::number(i)));
    }

    void aSpentLoginIsNeverStoredOverItsRenewal_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("ownAccount");
        for (const char* tool : {"claude", "codex"}) {
            QTest::addRow("%s, its own account", tool) << QString::fromLatin1(tool) << true;
            QTest::addRow("%s, another account", tool) << QString::fromLatin1(tool) << false;
        }
    }
    // The tool still holds the login whose refresh token A's renewal spent. Captured for A, the
    // renewal is kept; for another account, refused. The renewal itself is A's own login.
    void aSpentLoginIsNeverStoredOverItsRenewal()
    {
        QFETCH(QString, tool);
        QFETCH(bool, ownAccount);
        ServiceFixture f;
        const auto t = renewing(tool, f);
        QVERIFY(renewedWhileTheToolKeptTheSpentLogin(*t));

        QCOMPARE(t->captureLive(ownAccount ? kA : kB, kEmailA), ownAccount);
        QCOMPARE(t->storedRefresh(kA), QStringLiteral("rt-2"));
        QCOMPARE(t->storedRefresh(kB), QString());
        QCOMPARE(t->notes(kA), digests({"rt-1"}));

        // The login the copy holds now is its own, renewed or not.
        t->setLive(kEmailA, QStringLiteral("rt-2"));
        QVERIFY(t->captureLive(kA, kEmailA));
        QCOMPARE(t->storedRefresh(kA), QStringLiteral("rt-2"));
    }

    void renewalGoesLiveOnlyOverTheSpentLogin_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("signInBetween");
        for (const char* tool : {"claude", "codex"}) {
            QTest::addRow("%s, the spent login live", tool) << QString::fromLatin1(tool) << false;
            QTest::addRow("%s, a sign-in in the tool meanwhile", tool) << QString::fromLatin1(tool) << true;
        }
    }
    // The tool holds the login whose refresh token A's stored renewal spent: the renewal goes
    // live. Should the user sign in to the tool as B after that login was read and before the
    // renewal is written (held here at the read of the store that comes between), B's login
    // stays live.
    void renewalGoesLiveOnlyOverTheSpentLogin()
    {
        QFETCH(QString, tool);
        QFETCH(bool, signInBetween);
        ServiceFixture f;
        const auto t = renewing(tool, f);
        QVERIFY(renewedWhileTheToolKeptTheSpentLogin(*t));

        f.keychain.holdReads();
        QCoro::Task<void> putting = t->putRenewalLive();
        f.keychain.waitForHeldRead();
        if (signInBetween)
            t->setLive(kEmailB, QStringLiteral("rt-b"));
        f.keychain.releaseReads();
        QVERIFY(!awaitTask(std::move(putting)).threw());

        QCOMPARE(t->liveRefresh(), signInBetween ? QStringLiteral("rt-b") : QStringLiteral("rt-2"));
        QCOMPARE(t->storedRefresh(kA), QStringLiteral("rt-2"));
        QCOMPARE(f.home.logText().contains("changed meanwhile"), signInBetween);
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestStoredRenewals)
#include "TestStoredRenewals.moc"
