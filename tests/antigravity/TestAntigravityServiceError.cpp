/*
 * Checks the user-facing text of AntigravityServiceError. It checks the English description of
 * each case and that what() gives the same text. It checks that every kind gets a translated
 * description in four languages while what() stays English. It checks that the unmanaged-login
 * banner text is the error's own description in each language. It also checks that equality
 * considers the stored address even though the description ignores it.
 */
#include "TempHome.h"
#include "antigravity/AntigravityErrorText.h"
#include "antigravity/AntigravityServiceError.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"

#include <QTest>

using namespace vondrel;
using vondrel::test::TempHome;
using Kind = AntigravityServiceError::Kind;

class TestAntigravityServiceError : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an error, built by a named factory or by the plain kind constructor, with the
    // exact English text expected from both errorDescription() and what().
    void englishTexts_data()
    {
        QTest::addColumn<AntigravityServiceError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("usage") << AntigravityServiceError::usageFailed("agy timed out")
                               << "Could not read Antigravity usage: agy timed out";
        QTest::newRow("invalid") << AntigravityServiceError::invalidCredentials("why")
                                 << "Unreadable Antigravity login: why";
        QTest::newRow("login") << AntigravityServiceError::loginFailed("A login is already in progress.")
                               << "Antigravity login failed: A login is already in progress.";
        // The detail contains "%1". The expected text keeps it literally, so the detail must not
        // go through a second argument substitution.
        QTest::newRow("detail with a placeholder")
            << AntigravityServiceError::loginFailed("50%1 done") << "Antigravity login failed: 50%1 done";
        // The address passed here does not appear in the expected text; the unmanaged description
        // is the same with or without one.
        QTest::newRow("unmanaged") << AntigravityServiceError::unmanagedLogin(QString("a@b.c"))
                                   << "Antigravity is logged in with an account Vondrel does not manage. "
                                      "Import it first (Settings → "
                                      "Antigravity) so switching does not discard it.";
        QTest::newRow("not installed")
            << AntigravityServiceError(Kind::notInstalled) << "The Antigravity CLI (agy) was not found.";
        // Said the same in all three tools.
        QTest::newRow("store") << AntigravityServiceError(Kind::storeUnavailable)
                               << "Credential storage is temporarily unavailable. Try again shortly.";
        QTest::newRow("still running") << AntigravityServiceError(Kind::appStillRunning)
                                       << "Quit Antigravity to switch the Antigravity account — it would "
                                          "otherwise write the previous account back.";
    }

    void englishTexts()
    {
        QFETCH(AntigravityServiceError, error);
        QFETCH(QString, text);
        // No L10n defaults are installed in this slot, and the other slots reset them to nullptr.
        // The description is therefore expected in English, and equal to what().
        TempHome home;
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }

    void everyCaseHasATranslation()
    {
        TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        L10n::setDefaults(&defaults);
        // For each language, every kind in the integer range from invalidCredentials to
        // appStillRunning is built bare. A description equal to the English what() means that kind
        // has no translation. Kinds declared outside that range are not visited.
        for (const char* lang : {"de", "fr", "ja", "zh-Hans"}) {
            defaults.setValue(pref::appLanguage.key, QString::fromLatin1(lang));
            for (int k = int(Kind::invalidCredentials); k <= int(Kind::appStillRunning); ++k) {
                const AntigravityServiceError e{Kind(k)};
                QVERIFY2(e.errorDescription() != QString::fromUtf8(e.what()),
                         qPrintable(QString("%1: %2").arg(lang, e.what())));
            }
        }
        // German is set explicitly after the loop, whatever language the loop ended on. The
        // caller's detail "agy timed out" is still expected untranslated inside the German
        // sentence.
        defaults.setValue(pref::appLanguage.key, QString("de"));
        QCOMPARE(AntigravityServiceError::usageFailed("agy timed out").errorDescription(),
                 QString("Antigravity-Nutzung konnte nicht gelesen werden: agy timed out"));
        // what() stays English whatever the language.
        QCOMPARE(QString::fromUtf8(AntigravityServiceError(Kind::notLoggedIn).what()),
                 QString("Antigravity is not logged in."));
        // L10n keeps a pointer to the local defaults, which are destroyed at the end of this
        // scope, so the pointer is cleared before returning.
        L10n::setDefaults(nullptr);
    }

    // Views match the banner against the plain text, so it must be the error's own in every language.
    void unmanagedTextIsTheErrorsText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
        QTest::newRow("Japanese") << "ja";
    }
    void unmanagedTextIsTheErrorsText()
    {
        QFETCH(QString, language);
        TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        L10n::setDefaults(&defaults);
        defaults.setValue(pref::appLanguage.key, language);
        QCOMPARE(antigravityUnmanagedLoginText(),
                 AntigravityServiceError::unmanagedLogin(std::nullopt).errorDescription());
        QCOMPARE(antigravityUnmanagedLoginText(),
                 AntigravityServiceError::unmanagedLogin(QString("a@b.c")).errorDescription());
        // The compile-time English constant matches the runtime text only for "en". For the other
        // rows this proves the banner really is translated, not just equal to itself.
        QCOMPARE(antigravityUnmanagedLoginText() == QString::fromUtf8(kAntigravityUnmanagedLoginText),
                 language == "en");
        L10n::setDefaults(nullptr);
    }

    // Equality compares kind, detail and optional address. Two unmanaged errors with and without
    // an address describe themselves identically yet are unequal. Equal details under different
    // kinds are unequal too.
    void equality()
    {
        const auto withAddress = AntigravityServiceError::unmanagedLogin(QString("A@b.c"));
        const auto without = AntigravityServiceError::unmanagedLogin(std::nullopt);
        QCOMPARE(withAddress.errorDescription(), without.errorDescription());
        QVERIFY(!(withAddress == without));
        QVERIFY(withAddress == AntigravityServiceError::unmanagedLogin(QString("A@b.c")));
        QVERIFY(!(AntigravityServiceError::loginFailed("x") == AntigravityServiceError::usageFailed("x")));
        QVERIFY(!(AntigravityServiceError::loginFailed("x") == AntigravityServiceError::loginFailed("y")));
        QVERIFY(AntigravityServiceError(Kind::loginCancelled) ==
                AntigravityServiceError(Kind::loginCancelled));
    }
};

QTEST_GUILESS_MAIN(TestAntigravityServiceError)
#include "TestAntigravityServiceError.moc"
