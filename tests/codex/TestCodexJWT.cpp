/*
 * Tests CodexJWT's decoding of a token's middle piece. claims() picks the top-level email and
 * fields under AuthClaimKey; payload() rejects malformed tokens; expiry() reads a numeric exp.
 * Tokens come from the jwt fixture, which emits no Base64 padding, so decoding must restore it for
 * every length remainder.
 */
#include "codex/CodexJWT.h"

#include "CodexFixtures.h"

#include <QJsonDocument>
#include <QTest>

using namespace vondrel;
using vondrel::test::jwt;

namespace {

// Wraps a payload piece in a fixed header and signature so only the middle differs between rows.
QString withMiddle(const QString& middle)
{
    return QStringLiteral("eyJhbGciOiJub25lIn0.") + middle + QStringLiteral(".sig");
}

// Places claims under AuthClaimKey with no e-mail at the top level.
QJsonObject auth(const QJsonObject& claims)
{
    return {{CodexJWT::AuthClaimKey, claims}};
}

} // namespace

class TestCodexJWT : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void claims_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<CodexJWT::Claims>("expected");
        const QString e = QStringLiteral("a@example.com");
        // Claims fields are, in order, e-mail, plan, account id and user id; chatgpt_user_id wins
        // over user_id when both are text.
        QTest::newRow("all claims")
            << QJsonObject{{QStringLiteral("email"), e},
                           {CodexJWT::AuthClaimKey,
                            QJsonObject{{QStringLiteral("chatgpt_plan_type"), QStringLiteral("pro")},
                                        {QStringLiteral("chatgpt_account_id"), QStringLiteral("acc")},
                                        {QStringLiteral("chatgpt_user_id"), QStringLiteral("u1")},
                                        {QStringLiteral("user_id"), QStringLiteral("u2")}}}}
            << CodexJWT::Claims{e, QStringLiteral("pro"), QStringLiteral("acc"), QStringLiteral("u1")};
        QTest::newRow("user_id stands in")
            << auth({{QStringLiteral("user_id"), QStringLiteral("u2")}})
            << CodexJWT::Claims{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("u2")};
        // A numeric chatgpt_user_id is skipped rather than failing, and user_id fills in.
        QTest::newRow("non-text chatgpt_user_id falls back")
            << auth({{QStringLiteral("chatgpt_user_id"), 7},
                     {QStringLiteral("user_id"), QStringLiteral("u2")}})
            << CodexJWT::Claims{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("u2")};
        QTest::newRow("no auth claim") << QJsonObject{{QStringLiteral("email"), e}}
                                       << CodexJWT::Claims{e, std::nullopt, std::nullopt, std::nullopt};
        QTest::newRow("auth claim not an object")
            << QJsonObject{{QStringLiteral("email"), e}, {CodexJWT::AuthClaimKey, QStringLiteral("x")}}
            << CodexJWT::Claims{e, std::nullopt, std::nullopt, std::nullopt};
        // Values of the wrong type leave every field empty, as if absent.
        QTest::newRow("non-text values")
            << QJsonObject{{QStringLiteral("email"), 1},
                           {CodexJWT::AuthClaimKey,
                            QJsonObject{{QStringLiteral("chatgpt_account_id"), true}}}}
            << CodexJWT::Claims{};
    }
    void claims()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(CodexJWT::Claims, expected);
        QCOMPARE(CodexJWT::claims(jwt(payload)), expected);
    }

    // Each e-mail length gives another remainder of the Base64 length.
    void paddingRestored_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("a") << "a";
        QTest::newRow("ab") << "ab";
        QTest::newRow("abc") << "abc";
    }
    void paddingRestored()
    {
        QFETCH(QString, email);
        // The field x lengthens the encoded text; the next check confirms the fixture stripped any
        // padding.
        const QString token =
            jwt({{QStringLiteral("email"), email}, {QStringLiteral("x"), QStringLiteral("?>~")}});
        QVERIFY(!token.contains(QLatin1Char('=')));
        QCOMPARE(CodexJWT::claims(token).email, std::optional<QString>(email));
    }

    // Every row must give no payload, empty claims and no expiry: wrong piece counts, empty text,
    // a character outside Base64 or a blank, and a middle decoding to an array or to non-JSON.
    void noPayload_data()
    {
        QTest::addColumn<QString>("token");
        // The middle piece of a valid token, so each row damages exactly one thing.
        const QString middle =
            jwt({{QStringLiteral("email"), QStringLiteral("a@b.c")}}).section(QLatin1Char('.'), 1, 1);
        QTest::newRow("two pieces") << QStringLiteral("head.") + middle;
        QTest::newRow("four pieces") << withMiddle(middle) + QStringLiteral(".more");
        QTest::newRow("empty") << QString();
        QTest::newRow("character outside Base64")
            << withMiddle(middle.left(4) + QLatin1Char('*') + middle.mid(4));
        QTest::newRow("blank inside") << withMiddle(middle.left(4) + QLatin1Char(' ') + middle.mid(4));
        QTest::newRow("JSON array") << withMiddle(
            QString::fromLatin1(QByteArray("[1,2]").toBase64(QByteArray::Base64UrlEncoding)));
        QTest::newRow("not JSON") << withMiddle(
            QString::fromLatin1(QByteArray("hello").toBase64(QByteArray::Base64UrlEncoding)));
    }
    void noPayload()
    {
        QFETCH(QString, token);
        QVERIFY(!CodexJWT::payload(token));
        QCOMPARE(CodexJWT::claims(token), CodexJWT::Claims{});
        QVERIFY(!CodexJWT::expiry(token));
    }

    void expiry()
    {
        // A fractional exp keeps milliseconds: 1700000000.25 seconds becomes 1700000000250 ms in
        // UTC; an exp given as a string, or none, gives no expiry.
        QCOMPARE(CodexJWT::expiry(jwt({{QStringLiteral("exp"), 1700000000.25}})),
                 std::optional(QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC)));
        QVERIFY(!CodexJWT::expiry(jwt({{QStringLiteral("exp"), QStringLiteral("1700000000")}})));
        QVERIFY(!CodexJWT::expiry(jwt({{QStringLiteral("email"), QStringLiteral("a@b.c")}})));
    }
};

QTEST_GUILESS_MAIN(TestCodexJWT)
#include "TestCodexJWT.moc"
