/*
 * Tests how AntigravityService::identity turns a raw keychain value into an identity. The value
 * can be plain JSON, a go-keyring-base64: prefix with base64, or a go-keyring-encoded: prefix with
 * hex in either letter case. The identity holds the email, an optional auth method and a SHA-256
 * fingerprint of the refresh token. Values that cannot be decoded or parsed give no identity. The
 * tests also check which fields identity equality depends on, and how strict hexData is.
 */
#include "antigravity/AntigravityService.h"

#include <QCryptographicHash>
#include <QTest>

using namespace vondrel;

namespace {
// The email is mixed case and the refresh token holds a multi-byte character, so the checks show
// that case is kept and that the fingerprint is taken over the token's bytes.
const QByteArray kJson =
    R"({"id_token_email":"Ann@Example.com","auth_method":"oauth","token":{"refresh_token":"1//rt-ä","access_token":"x"}})";

// Lowercase hex of the SHA-256 digest, the form refreshTokenFingerprint is compared against.
QString sha(const QByteArray& s)
{
    return QString::fromLatin1(QCryptographicHash::hash(s, QCryptographicHash::Sha256).toHex());
}
} // namespace

class TestAntigravityIdentity : public QObject {
    Q_OBJECT

private slots:
    void threeValueForms_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("plain json") << QString::fromUtf8(kJson);
        QTest::newRow("base64") << "go-keyring-base64:" + QString::fromLatin1(kJson.toBase64());
        QTest::newRow("hex lower") << "go-keyring-encoded:" + QString::fromLatin1(kJson.toHex());
        // Upper-case hex digits must decode the same as lower-case ones.
        QTest::newRow("hex upper") << "go-keyring-encoded:" + QString::fromLatin1(kJson.toHex().toUpper());
    }

    void threeValueForms()
    {
        QFETCH(QString, raw);
        const auto id = AntigravityService::identity(raw);
        QVERIFY(id);
        QCOMPARE(id->email, QString("Ann@Example.com"));
        QCOMPARE(id->authMethod, std::optional<QString>("oauth"));
        QCOMPARE(id->refreshTokenFingerprint, std::optional<QString>(sha("1//rt-ä")));
    }

    void unreadableValues_data()
    {
        QTest::addColumn<QString>("raw");
        const QString b64 = QString::fromLatin1(kJson.toBase64());
        // A line break inside otherwise valid base64 makes the value unreadable, so base64
        // decoding here is strict.
        QTest::newRow("base64 with a line break") << "go-keyring-base64:" + b64.left(10) + "\n" + b64.mid(10);
        // A short object whose base64 ends in two padding characters, which the QVERIFY below
        // guarantees, so chopping one or two of them yields badly padded input.
        const QString padded = QString::fromLatin1(QByteArray(R"({"id_token_email":"ab@c"})").toBase64());
        QVERIFY(padded.endsWith("=="));
        QTest::newRow("base64 missing padding") << "go-keyring-base64:" + padded.chopped(1);
        QTest::newRow("base64 without any padding") << "go-keyring-base64:" + padded.chopped(2);
        // Swaps the character at index 8 for one outside the base64 alphabet.
        QTest::newRow("base64 non-alphabet") << "go-keyring-base64:" + b64.left(8) + "é" + b64.mid(9);
        // Dropping one hex digit leaves an odd count, which cannot form whole bytes.
        QTest::newRow("hex odd") << "go-keyring-encoded:" + QString::fromLatin1(kJson.toHex()).chopped(1);
        QTest::newRow("hex non-digit") << "go-keyring-encoded:7g";
        QTest::newRow("hex empty") << QString("go-keyring-encoded:");
        QTest::newRow("not json") << QString("hello");
        // A top-level array is refused even though it contains an email.
        QTest::newRow("array") << QString(R"([{"id_token_email":"a@b"}])");
        QTest::newRow("no email") << QString(R"({"auth_method":"oauth","token":{"refresh_token":"r"}})");
        // The email must be a non-empty string; empty or numeric values fail the whole identity.
        QTest::newRow("empty email") << QString(R"({"id_token_email":""})");
        QTest::newRow("numeric email") << QString(R"({"id_token_email":5})");
    }

    void unreadableValues()
    {
        QFETCH(QString, raw);
        QVERIFY(!AntigravityService::identity(raw));
    }

    // A token given as a string instead of an object yields no fingerprint, and a numeric
    // auth_method yields no auth method, yet the identity itself still succeeds.
    void optionalParts()
    {
        const auto textToken =
            AntigravityService::identity(R"({"id_token_email":"a@b","token":"rt","auth_method":3})");
        QVERIFY(textToken);
        QVERIFY(!textToken->refreshTokenFingerprint);
        QVERIFY(!textToken->authMethod);
    }

    // a and b differ only in an unrelated key and compare equal; c differs only in its refresh
    // token and compares unequal.
    void identityEquality()
    {
        const auto a =
            AntigravityService::identity(R"({"id_token_email":"a@b","token":{"refresh_token":"one"},"x":1})");
        const auto b =
            AntigravityService::identity(R"({"id_token_email":"a@b","token":{"refresh_token":"one"},"y":2})");
        const auto c =
            AntigravityService::identity(R"({"id_token_email":"a@b","token":{"refresh_token":"two"}})");
        QVERIFY(a && b && c);
        QCOMPARE(*a, *b);
        QVERIFY(!(*a == *c));
    }

    // Mixed-case digits decode to raw bytes, including a zero byte; a non-digit such as the x in
    // 0x, or a leading space, gives no result.
    void hexData()
    {
        QCOMPARE(AntigravityService::hexData("00fFa1"),
                 std::optional<QByteArray>(QByteArray("\x00\xff\xa1", 3)));
        QVERIFY(!AntigravityService::hexData("0x"));
        QVERIFY(!AntigravityService::hexData(" 00"));
    }
};

QTEST_GUILESS_MAIN(TestAntigravityIdentity)
#include "TestAntigravityIdentity.moc"
