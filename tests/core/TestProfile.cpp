/*
 * Tests Profile: how activationTarget picks the account to activate for one tool from a live
 * account, the profile's per-tool last-active entry and its member order; the shape of its JSON
 * and the round trip through encodeProfiles and decodeProfiles; which malformed elements make
 * decoding fail; and equality across fields. Fixture accounts are named, and idOf turns each name
 * into a fixed uuid, so rows can refer to accounts by name.
 */
#include "core/Profile.h"

#include <QJsonDocument>
#include <QTest>

using namespace vondrel;

namespace {

// Readable names for the fixture's account ids.
QUuid idOf(const QString& name)
{
    // Empty names map to the null uuid; any other name gets a version-5 uuid under the null
    // namespace, so the same name always yields the same id.
    if (name.isEmpty())
        return {};
    return QUuid::createUuidV5(QUuid(), name);
}

Account account(const QString& name, AIProviderType provider)
{
    Account a;
    a.id = idOf(name);
    a.email = name + QStringLiteral("@example.com");
    a.displayName = a.email;
    a.provider = provider;
    return a;
}

// Three Claude Code accounts and one Codex account; "gone" has no stored account, and c3 is stored
// but outside the member list used below.
QList<Account> storedAccounts()
{
    return {account("c1", AIProviderType::claudeCode), account("c2", AIProviderType::claudeCode),
            account("c3", AIProviderType::claudeCode), account("x1", AIProviderType::codex)};
}

// Empty means none, as the live, last-active and expected columns use it.
std::optional<QUuid> optionalId(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    return idOf(name);
}

} // namespace

class TestProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Members run c2, x1, c1, gone. The rows trace the choice: a live account that is a member of
    // the tool wins; otherwise the last-active entry if it is still a stored member; otherwise the
    // first member of that tool by profile order, c2, though c1 comes first in the stored list. In
    // the Codex row, c1 is a member but of another tool, so x1 is chosen.
    void activationTarget_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("live");       // empty: no live account
        QTest::addColumn<QString>("lastActive"); // empty: no entry for the tool
        QTest::addColumn<QString>("expected");   // empty: no target
        const QStringList members{"c2", "x1", "c1", "gone"};
        QTest::newRow("live member wins over last active") << members << "Claude Code"
                                                           << "c1"
                                                           << "c2"
                                                           << "c1";
        QTest::newRow("live outside profile, last active") << members << "Claude Code"
                                                           << "c3"
                                                           << "c1"
                                                           << "c1";
        QTest::newRow("last active no longer a member") << members << "Claude Code"
                                                        << ""
                                                        << "c3"
                                                        << "c2";
        QTest::newRow("last active deleted") << members << "Claude Code"
                                             << ""
                                             << "gone"
                                             << "c2";
        QTest::newRow("first by profile order, not list order") << members << "Claude Code"
                                                                << ""
                                                                << ""
                                                                << "c2";
        QTest::newRow("id of another tool is no member") << members << "Codex"
                                                         << "c1"
                                                         << "c1"
                                                         << "x1";
        QTest::newRow("no member of the tool") << members << "Antigravity"
                                               << "x1"
                                               << "x1"
                                               << "";
        QTest::newRow("empty profile") << QStringList{} << "Claude Code"
                                       << "c1"
                                       << "c1"
                                       << "";
        QTest::newRow("only stale ids") << QStringList{"gone", "x1"} << "Claude Code"
                                        << ""
                                        << ""
                                        << "";
    }
    void activationTarget()
    {
        QFETCH(QStringList, members);
        QFETCH(QString, provider);
        QFETCH(QString, live);
        QFETCH(QString, lastActive);
        QFETCH(QString, expected);
        // The provider column holds raw names such as "Claude Code" and is dereferenced unchecked,
        // so every row must name a known tool.
        const AIProviderType tool = *providerFromRawValue(provider);
        Profile p;
        p.id = QUuid::createUuid();
        for (const QString& m : members)
            p.accountIds.append(idOf(m));
        // Last-active entries are keyed by the raw provider name; an empty column leaves the tool
        // with no entry.
        if (!lastActive.isEmpty())
            p.lastActiveAccountIds.insert(provider, idOf(lastActive));
        // The getter must report an absent entry as an empty optional, matching optionalId("").
        QCOMPARE(p.lastActiveAccountId(tool), optionalId(lastActive));
        const auto target = p.activationTarget(tool, storedAccounts(), optionalId(live));
        QCOMPARE(target.has_value(), !expected.isEmpty());
        if (target)
            QCOMPARE(target->id, idOf(expected));
    }

    // QJsonObject returns keys sorted, and colorHex is still unset here, so its key must be
    // absent. Ids are written upper-case without braces.
    void encodesStoredForm()
    {
        Profile p;
        p.id = QUuid(QStringLiteral("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}"));
        p.name = QStringLiteral("Work");
        p.symbol = QStringLiteral("briefcase");
        p.accountIds = {idOf("c2"), idOf("x1")};
        p.lastActiveAccountIds = {{QStringLiteral("Codex"), idOf("x1")}};
        const QJsonObject o = p.toJson();
        QCOMPARE(o.keys(), (QStringList{"accountIds", "id", "lastActiveAccountIds", "name", "symbol"}));
        QCOMPARE(o.value("id").toString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
        QCOMPARE(o.value("accountIds").toArray().at(1).toString(),
                 idOf("x1").toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(o.value("lastActiveAccountIds").toObject().value("Codex").toString(),
                 idOf("x1").toString(QUuid::WithoutBraces).toUpper());

        // The colour is set only after the key check, so the round trip also covers a present
        // colour; equal profiles must also hash equal.
        p.colorHex = QStringLiteral("#E86D45");
        const auto back = decodeProfiles(encodeProfiles({p}));
        QVERIFY(back);
        QCOMPARE(*back, QList<Profile>{p});
        QCOMPARE(qHash(back->first()), qHash(p));
    }

    // accountIds and lastActiveAccountIds are both required, even when empty; colorHex may be
    // absent or null, and an extra key is ignored. Any id that is not a uuid, or a colour that is
    // not text, fails the element.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("decodes");
        const QByteArray id =
            R"("id": "6F9619FF-8B86-D011-B42D-00CF4FC964FF", "name": "Home", "symbol": "house")";
        QTest::newRow("empty lists, no colour")
            << QByteArray("{" + id + R"(, "accountIds": [], "lastActiveAccountIds": {}})") << true;
        QTest::newRow("null colour") << QByteArray("{" + id +
                                                   R"(, "colorHex": null, "accountIds": [],
                                                   "lastActiveAccountIds": {}, "extra": 1})")
                                     << true;
        QTest::newRow("no lastActiveAccountIds") << QByteArray("{" + id + R"(, "accountIds": []})") << false;
        QTest::newRow("no accountIds") << QByteArray("{" + id + R"(, "lastActiveAccountIds": {}})") << false;
        QTest::newRow("member not a uuid")
            << QByteArray("{" + id + R"(, "accountIds": ["c2"], "lastActiveAccountIds": {}})") << false;
        QTest::newRow("last active not a uuid")
            << QByteArray("{" + id + R"(, "accountIds": [], "lastActiveAccountIds": {"Codex": 3}})") << false;
        QTest::newRow("colour not a text")
            << QByteArray("{" + id + R"(, "colorHex": 1, "accountIds": [], "lastActiveAccountIds": {}})")
            << false;
        QTest::newRow("id not a uuid")
            << QByteArray(
                   R"({"id": "x", "name": "a", "symbol": "b", "accountIds": [], "lastActiveAccountIds": {}})")
            << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, decodes);
        const QJsonObject one = QJsonDocument::fromJson(element).object();
        QVERIFY(!one.isEmpty());
        const auto single = Profile::fromJson(one);
        QCOMPARE(single.has_value(), decodes);
        // Both decodable rows carry no usable colour, so the optional must stay empty.
        if (single)
            QVERIFY(!single->colorHex);

        // One failing element fails the whole stored array.
        Profile good;
        good.id = QUuid::createUuid();
        QJsonArray array = encodeProfiles({good});
        array.append(one);
        const auto all = decodeProfiles(array);
        QCOMPARE(all.has_value(), decodes);
        if (all)
            QCOMPARE(all->size(), 2);
    }

    // Changing only the last-active map, or setting colorHex to an empty text, must each make the
    // profiles unequal; an empty but present colour differs from no colour.
    void equalityCoversEveryField()
    {
        Profile a;
        a.id = QUuid::createUuid();
        Profile b = a;
        QCOMPARE(a, b);
        b.lastActiveAccountIds.insert(QStringLiteral("Codex"), idOf("x1"));
        QVERIFY(a != b);
        b = a;
        b.colorHex = QString();
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "TestProfile.moc"
