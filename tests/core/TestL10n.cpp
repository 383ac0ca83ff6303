/*
 * Tests text lookup in L10n: text looks an English key up in the tables of the chosen language and
 * falls back to the key itself, and locale gives the QLocale that goes with the choice. A fresh
 * LanguageHome is made before each test and dropped after it, and choose changes the language
 * through it. One test reruns itself in a child process to see a German system language.
 */
#include "core/L10n.h"

#include "LanguageHome.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace vondrel;
using vondrel::test::LanguageHome;

class TestL10n : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

    void choose(const QString& code) { m_language->choose(code); }

private Q_SLOTS:
    // Recreating the home per test is what lets localeFollowsChoice expect "auto" at its start,
    // whatever earlier tests chose.
    void init() { m_language = std::make_unique<LanguageHome>(); }
    void cleanup() { m_language.reset(); }

    void keyLookedUpInChosenLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("de") << "de" << QStringLiteral("Codex ist nicht angemeldet.");
        QTest::newRow("fr") << "fr" << QStringLiteral("Codex n’est pas connecté.");
        QTest::newRow("ja") << "ja" << QStringLiteral("Codex にログインしていません。");
        QTest::newRow("zh-Hans") << "zh-Hans" << QStringLiteral("Codex 未登录。");
        QTest::newRow("en") << "en" << QStringLiteral("Codex is not logged in.");
    }
    void keyLookedUpInChosenLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        choose(code);
        QCOMPARE(L10n::text("Codex is not logged in."), expected);
    }

    void missingKeyIsItsOwnText()
    {
        choose(QStringLiteral("de"));
        // A key with no entry comes back unchanged, placeholder included.
        QCOMPARE(L10n::text("No such text in any table %1"), QStringLiteral("No such text in any table %1"));
    }

    void placeholderFilledInTranslation()
    {
        choose(QStringLiteral("de"));
        // The translations keep the %1 placeholder, so arg fills it after the lookup.
        QCOMPARE(L10n::text("Codex usage request failed (HTTP %1).").arg(503),
                 QStringLiteral("Codex-Nutzungsabfrage fehlgeschlagen (HTTP 503)."));
        choose(QStringLiteral("ja"));
        QCOMPARE(L10n::text("Codex login failed: %1").arg(QStringLiteral("boom")),
                 QStringLiteral("Codex のログインに失敗しました: boom"));
    }

    void codeWithoutTranslations_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QLocale::Language>("language");
        // A language with no tables shows the same texts as "auto", yet the locale still follows
        // the chosen code.
        QTest::newRow("language without tables") << "es" << QLocale::Spanish;
        // Only a whole code matches a table: the script part alone is no language here.
        QTest::newRow("script alone") << "Hans" << QLocale::C;
    }
    void codeWithoutTranslations()
    {
        QFETCH(QString, code);
        QFETCH(QLocale::Language, language);
        // The reference text is whatever the system language gives, so the comparison holds on any
        // machine.
        choose(QStringLiteral("auto"));
        const QString systemText = L10n::text("Codex is not logged in.");
        choose(code);
        QCOMPARE(L10n::text("Codex is not logged in."), systemText);
        QCOMPARE(L10n::locale().language(), language);
    }

    // Runs again in a child whose system language is German: the system language is read once
    // per process.
    void codeWithoutTablesFollowsSystemLanguage()
    {
        if (qEnvironmentVariableIsSet("VONDREL_L10N_CHILD")) {
            const QString german = QStringLiteral("Codex ist nicht angemeldet.");
            choose(QStringLiteral("auto"));
            QCOMPARE(L10n::text("Codex is not logged in."), german);
            choose(QStringLiteral("es"));
            QCOMPARE(L10n::text("Codex is not logged in."), german);
            // The text falls back to German, the system language, while the locale still follows
            // Spanish.
            QCOMPARE(L10n::locale().language(), QLocale::Spanish);
            choose(QStringLiteral("en"));
            QCOMPARE(L10n::text("Codex is not logged in."), QStringLiteral("Codex is not logged in."));
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VONDREL_L10N_CHILD"), QStringLiteral("1"));
        // All the locale variables and LANGUAGE point at German, so none of them can leave the
        // child with another system language.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"})
            env.insert(QString::fromLatin1(name), QStringLiteral("de_DE.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child is this same test binary, asked to run only this slot; the marker variable
        // sends it into the branch above.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("codeWithoutTablesFollowsSystemLanguage")});
        QVERIFY(child.waitForFinished(60000));
        // Output and errors are merged, so the child's log becomes the failure message.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
    }

    void localeFollowsChoice()
    {
        QCOMPARE(L10n::languageChoice(), QStringLiteral("auto"));
        QCOMPARE(L10n::locale(), QLocale::system());
        choose(QStringLiteral("auto"));
        QCOMPARE(L10n::locale(), QLocale::system());
        choose(QStringLiteral("de"));
        QCOMPARE(L10n::locale().language(), QLocale::German);
        choose(QStringLiteral("zh-Hans"));
        QCOMPARE(L10n::locale().script(), QLocale::SimplifiedChineseScript);
    }

    void changeAppliesToNextLookup()
    {
        choose(QStringLiteral("fr"));
        const QString before = L10n::text("Codex login was cancelled.");
        choose(QStringLiteral("de"));
        // A text fetched earlier keeps its French; only lookups after the switch read German.
        QCOMPARE(before, QStringLiteral("La connexion à Codex a été annulée."));
        QCOMPARE(L10n::text("Codex login was cancelled."),
                 QStringLiteral("Die Codex-Anmeldung wurde abgebrochen."));
    }
};

QTEST_GUILESS_MAIN(TestL10n)
#include "TestL10n.moc"
