/*
 * Checks Account's JSON coding, its display helpers and the AuthStatus decoder. Accounts go
 * through toJson and fromJson, and encodeAccounts and decodeAccounts do the same for the stored
 * array, where one bad element rejects the whole array. Decoding is strict about value types and
 * the required keys found in minimal(). Unknown keys are ignored, and unset optional fields are
 * left out when encoding.
 */
#include "core/Account.h"
#include "core/DateCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vondrel;

namespace {

// Smallest accepted account: id, email, displayName, provider and isActive; decodingIsStrict
// removes or replaces one key of it at a time.
QJsonObject minimal()
{
    return QJsonDocument::fromJson(R"({"id":"6F1C2E0A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","email":"a@x.com",
        "displayName":"a@x.com","provider":"Codex","isActive":true})")
        .object();
}

// Gives each account a new random id; fields not passed in keep their defaults.
Account account(const QString& email, const QString& displayName, std::optional<QString> label = std::nullopt)
{
    Account a;
    a.id = QUuid::createUuid();
    a.email = email;
    a.displayName = displayName;
    a.customLabel = std::move(label);
    return a;
}

} // namespace

class TestAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Raw provider names match only in their exact spelling and case, so lower case or missing
    // spaces yield no provider.
    void providerRawValues()
    {
        QCOMPARE(rawValue(AIProviderType::claudeCode), QStringLiteral("Claude Code"));
        QCOMPARE(providerFromRawValue(QStringLiteral("Antigravity")), AIProviderType::antigravity);
        QVERIFY(!providerFromRawValue(QStringLiteral("claude code")));
        QVERIFY(!providerFromRawValue(QStringLiteral("ClaudeCode")));
    }

    // Only the five keys of minimal() come back, and the id keeps its upper-case form.
    void encodesOnlyPresentFields()
    {
        Account a = *Account::fromJson(minimal());
        const QJsonObject o = a.toJson();
        QStringList keys = o.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"displayName", "email", "id", "isActive", "provider"}));
        QCOMPARE(o.value("id").toString(), QStringLiteral("6F1C2E0A-3B4D-4E5F-8A9B-0C1D2E3F4A5B"));
    }

    void roundTripWithEveryField()
    {
        Account a = account(QStringLiteral("b@y.org"), QStringLiteral("Bob"), QStringLiteral("Work"));
        a.provider = AIProviderType::antigravity;
        a.orgName = QStringLiteral("Org");
        a.subscriptionType = QStringLiteral("max");
        a.isActive = true;
        a.lastUsed = QDateTime::fromMSecsSinceEpoch(1765000000123, Qt::UTC);
        a.excludedFromAutoSwitch = false;
        a.providerAccountId = QStringLiteral("user:acct");
        a.claudeDesktopDataDir = QStringLiteral("Claude-Work");
        const QJsonObject o = a.toJson();
        // The id is written upper case and without braces.
        QCOMPARE(o.value("id").toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
        // Dates are seconds since 2001-01-01 UTC.
        QCOMPARE(o.value("lastUsed").toDouble(), 1765000000.123 - 978307200.0);
        // 1765000000.123 - 978307200 = 786692800.123 seconds, and decoding gives back the same
        // millisecond, so the whole account compares equal.
        QCOMPARE(Account::fromJson(o), std::optional<Account>(a));
        // Goes through JSON text and back, so the encoded numbers and strings must survive
        // serialization and not only the in-memory objects.
        const auto decoded =
            decodeAccounts(QJsonDocument::fromJson(QJsonDocument(encodeAccounts({a, a})).toJson()).array());
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 2);
        QCOMPARE(decoded->first(), a);
    }

    // Wrong types and missing required keys fail decoding. A null customLabel counts as absent,
    // and a lastUsed of ±1e300 fails because it cannot become a millisecond count.
    void decodingIsStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined removes the key
        QTest::addColumn<bool>("ok");
        QTest::newRow("no provider") << "provider" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("provider lower case") << "provider" << QJsonValue("codex") << false;
        QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("id not a uuid") << "id" << QJsonValue("nope") << false;
        QTest::newRow("isActive as text") << "isActive" << QJsonValue("true") << false;
        QTest::newRow("email as number") << "email" << QJsonValue(3) << false;
        QTest::newRow("customLabel null") << "customLabel" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("customLabel number") << "customLabel" << QJsonValue(1) << false;
        QTest::newRow("lastUsed text") << "lastUsed" << QJsonValue("yesterday") << false;
        QTest::newRow("lastUsed past any millisecond count") << "lastUsed" << QJsonValue(1e300) << false;
        QTest::newRow("lastUsed before any millisecond count") << "lastUsed" << QJsonValue(-1e300) << false;
        QTest::newRow("unknown key ignored") << "somethingElse" << QJsonValue(1) << true;
    }
    void decodingIsStrict()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, ok);
        QJsonObject bad = minimal();
        if (value.isUndefined())
            bad.remove(key);
        else
            bad.insert(key, value);
        QCOMPARE(Account::fromJson(bad).has_value(), ok);
        // One bad element fails the whole stored array.
        QCOMPARE(decodeAccounts(QJsonArray{minimal(), bad}).has_value(), ok);
        // A null label must decode to no label, not to an empty one.
        if (ok && key == QStringLiteral("customLabel"))
            QVERIFY(!Account::fromJson(bad)->customLabel);
    }

    // Anything but an array fails; an empty array decodes to zero accounts.
    void notAnArray()
    {
        QVERIFY(!decodeAccounts(QJsonValue(QJsonObject())));
        QCOMPARE(decodeAccounts(QJsonArray())->size(), 0);
    }

    void effectiveDisplayName_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QVariant>("label");
        QTest::addColumn<bool>("obfuscated");
        QTest::addColumn<QString>("expected");
        QTest::newRow("label wins, never masked")
            << "alice@x.com"
            << "alice@x.com" << QVariant("me@x.com") << true << "me@x.com";
        QTest::newRow("empty label ignored") << "alice@x.com"
                                             << "Alice" << QVariant("") << false << "Alice";
        QTest::newRow("blank label shown") << "alice@x.com"
                                           << "Alice" << QVariant(" ") << true << " ";
        QTest::newRow("plain") << "alice@x.com"
                               << "alice@x.com" << QVariant() << false << "alice@x.com";
        QTest::newRow("name equals email") << "alice@x.com"
                                           << "alice@x.com" << QVariant() << true << "ali*@*.com";
        QTest::newRow("address inside name")
            << "alice@x.com"
            << "Alice (alice@x.com)" << QVariant() << true << "Alice (ali*@*.com)";
        QTest::newRow("name without address") << "alice@x.com"
                                              << "Alice" << QVariant() << true << "Alice";
    }
    void effectiveDisplayName()
    {
        QFETCH(QString, email);
        QFETCH(QString, displayName);
        QFETCH(QVariant, label);
        QFETCH(bool, obfuscated);
        QFETCH(QString, expected);
        // An invalid QVariant in a row means no label at all, as opposed to an empty one.
        const Account a = account(email, displayName,
                                  label.isValid() ? std::optional<QString>(label.toString()) : std::nullopt);
        QCOMPARE(a.effectiveDisplayName(obfuscated), expected);
    }

    // The plan name gets an upper-case first letter, so pro becomes Pro; an empty string stays
    // present but empty, while no subscription gives no value.
    void displaySubscriptionType()
    {
        Account a;
        QVERIFY(!a.displaySubscriptionType());
        a.subscriptionType = QStringLiteral("pro");
        QCOMPARE(*a.displaySubscriptionType(), QStringLiteral("Pro"));
        a.subscriptionType = QString();
        QCOMPARE(*a.displaySubscriptionType(), QString());
    }

    // loggedIn is required and must be a JSON bool; a null orgId decodes as absent.
    void authStatus()
    {
        const auto s = AuthStatus::fromJson(
            QJsonDocument::fromJson(
                R"({"loggedIn": true, "authMethod": "claude.ai", "email": "a@x.com", "orgId": null, "planTier": "max"})")
                .object());
        QVERIFY(s);
        QVERIFY(s->loggedIn);
        QCOMPARE(s->email, std::optional<QString>(QStringLiteral("a@x.com")));
        QVERIFY(!s->orgId);
        QVERIFY(!AuthStatus::fromJson(QJsonDocument::fromJson(R"({"email": "a@x.com"})").object()));
        QVERIFY(!AuthStatus::fromJson(QJsonDocument::fromJson(R"({"loggedIn": "yes"})").object()));
    }

    // Equal copies must hash equal, and changing one field such as isActive breaks equality.
    void hashFollowsEquality()
    {
        Account a = account(QStringLiteral("a@x.com"), QStringLiteral("A"));
        Account b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.isActive = true;
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(TestAccount)
#include "TestAccount.moc"
