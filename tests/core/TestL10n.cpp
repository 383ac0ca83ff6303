#include "core/L10n.h"

#include "TempHome.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QTest>
#include <memory>

using namespace vondrel;
using vondrel::test::TempHome;

class TestL10n : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<UserDefaults> m_defaults;

    void choose(const QString& code) { m_defaults->setValue(QStringLiteral("appLanguage"), code); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_defaults = std::make_unique<UserDefaults>(Paths::defaultsFile());
        L10n::setDefaults(m_defaults.get());
    }
    void cleanup()
    {
        L10n::setDefaults(nullptr);
        m_defaults.reset();
        m_home.reset();
    }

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
        QCOMPARE(L10n::text("No such text in any table %1"), QStringLiteral("No such text in any table %1"));
    }

    void placeholderFilledInTranslation()
    {
        choose(QStringLiteral("de"));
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
        QTest::newRow("language without tables") << "es" << QLocale::Spanish;
        // Only a whole code matches a table: the script part alone is no language here.
        QTest::newRow("script alone") << "Hans" << QLocale::C;
    }
    void codeWithoutTranslations()
    {
        QFETCH(QString, code);
        QFETCH(QLocale::Language, language);
        choose(code);
        QCOMPARE(L10n::text("Codex is not logged in."), QStringLiteral("Codex is not logged in."));
        QCOMPARE(L10n::locale().language(), language);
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
        QCOMPARE(before, QStringLiteral("La connexion à Codex a été annulée."));
        QCOMPARE(L10n::text("Codex login was cancelled."),
                 QStringLiteral("Die Codex-Anmeldung wurde abgebrochen."));
    }
};

QTEST_GUILESS_MAIN(TestL10n)
#include "TestL10n.moc"
