// The take-over and the removal of stored copies no account holds are one body over the map
// store both terminal tools keep their logins in: run here over each tool's item.

#include "core/LoginHolders.h"

#include "MemoryKeychain.h"
#include "TempHome.h"
#include "platform/CodexCredentialStore.h"

#include <QTest>

using namespace vondrel;
using vondrel::test::TempHome;

namespace {
// Stands in for the state's rule: a copy under an id not in `held` goes while `whole` and when
// `owner` stored it. The stores only ask, with the owner each copy carries.
LoginHolders holdersFor(const QSet<QString>& held, const bool& whole, const QString& owner)
{
    LoginHolders holders{held, {}};
    holders.whyKept = [&whole, owner](const QString&, const QString& mark) {
        if (!whole)
            return QStringLiteral("the list is not whole");
        return CopyOwner::owns(owner, mark) ? QString() : QStringLiteral("these settings did not store it");
    };
    return holders;
}
} // namespace

class TestLoginHolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Removed: only a copy these settings stored, under an id no account holds, while the list
    // is whole. Kept: held copies, another settings' copies, copies stored before copies were
    // marked, and everything while the list is not whole. A copy that cannot be removed yet
    // stays for the next start, said so.
    void onlyOwnCopiesNobodyHoldsGo_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("codex") << CodexCredentialStore::CodexService;
        QTest::newRow("antigravity") << CodexCredentialStore::AntigravityService;
    }
    void onlyOwnCopiesNobodyHoldsGo()
    {
        QFETCH(QString, service);
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, service);
        CodexCredentialStore other(keychain, service);
        const QString held = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
        const QString own = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
        const QString others = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
        const QString older = QStringLiteral("DDDDDDDD-0000-0000-0000-000000000004");
        QVERIFY(store.save(QStringLiteral("login-older"), older));
        store.setCopyOwner(QStringLiteral("settings-1"));
        other.setCopyOwner(QStringLiteral("settings-2"));
        QVERIFY(store.save(QStringLiteral("login-held"), held));
        QVERIFY(store.save(QStringLiteral("login-own"), own));
        QVERIFY(other.save(QStringLiteral("login-others"), others));
        bool whole = false;
        const LoginHoldersSource source = [&whole, &held] {
            return holdersFor({held}, whole, QStringLiteral("settings-1"));
        };

        removeCopiesNobodyHolds(store, source, QStringLiteral("Test"));
        QCOMPARE(store.loadAll().map.size(), 4);

        whole = true;
        keychain.setWritesFail(true);
        removeCopiesNobodyHolds(store, source, QStringLiteral("Test"));
        QCOMPARE(store.loadAll().map.size(), 4);
        QVERIFY(home.logText().contains("[ERROR] [Test] could not remove the stored login of " +
                                        own.toUtf8() +
                                        ", which no account holds; trying again at the next start"));

        keychain.setWritesFail(false);
        removeCopiesNobodyHolds(store, source, QStringLiteral("Test"));
        QCOMPARE(store.loadAll().map.keys(), (QStringList{held, others, older}));
        const QByteArray log = home.logText();
        QCOMPARE(log.count("removed the stored login of " + own.toUtf8() + ", which no account holds"), 1);
        for (const QString& kept : {others, older})
            QVERIFY(log.contains("[INFO] [Test] kept the stored login of " + kept.toUtf8() +
                                 ", which no account holds: these settings did not store it"));
        QVERIFY(!log.contains(held.toUtf8() + ", which no account holds"));

        // The other settings' own run removes its copy, and nothing of the first's.
        const LoginHoldersSource otherSource = [&whole, &held] {
            return holdersFor({held}, whole, QStringLiteral("settings-2"));
        };
        removeCopiesNobodyHolds(other, otherSource, QStringLiteral("Test"));
        QCOMPARE(store.loadAll().map.keys(), (QStringList{held, older}));
    }

    // After a store, a copy of the same login under an id nobody holds is taken over only when
    // the rule lets it go (unasked, never); otherwise it stays beside.
    void onlyOwnCopiesAreTakenOver_data() { onlyOwnCopiesNobodyHoldsGo_data(); }
    void onlyOwnCopiesAreTakenOver()
    {
        QFETCH(QString, service);
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, service);
        CodexCredentialStore other(keychain, service);
        const QString own = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
        const QString others = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
        store.setCopyOwner(QStringLiteral("settings-1"));
        other.setCopyOwner(QStringLiteral("settings-2"));
        QVERIFY(store.save(QStringLiteral("login"), own));
        QVERIFY(other.save(QStringLiteral("login"), others));

        bool whole = false;
        const QString owner = QStringLiteral("settings-1");
        takeOverCopiesNobodyHolds({own, others}, std::nullopt, store, QStringLiteral("Test"));
        takeOverCopiesNobodyHolds({own, others}, holdersFor({}, whole, owner), store, QStringLiteral("Test"));
        QCOMPARE(store.loadAll().map.keys(), (QStringList{own, others}));
        whole = true;
        takeOverCopiesNobodyHolds({own, others}, holdersFor({}, whole, owner), store, QStringLiteral("Test"));
        QCOMPARE(store.loadAll().map.keys(), QStringList{others});
        const QByteArray log = home.logText();
        QCOMPARE(log.count("[Test] took a login over from " + own.toUtf8() + ", which no account holds"), 1);
        QCOMPARE(log.count("[Test] a login is also stored for " + others.toUtf8() +
                           ", which no account in the list holds"),
                 3);
    }
};

QTEST_GUILESS_MAIN(TestLoginHolders)
#include "TestLoginHolders.moc"
