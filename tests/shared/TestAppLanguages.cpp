/*
 * Checks which translation code AppLanguages::codeFor returns for a locale. German, French and
 * Japanese give the bare language code whatever the country. Simplified Chinese gives a
 * script-qualified code. Traditional Chinese, English and Italian give an empty code.
 */
#include "shared/AppLanguages.h"

#include <QtTest>

using namespace vondrel;

class TestAppLanguages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void codeOfLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        // A country other than the language's main one still gives the bare language code.
        QTest::newRow("German, any country") << "de_CH"
                                             << "de";
        QTest::newRow("French") << "fr_FR"
                                << "fr";
        QTest::newRow("Japanese") << "ja_JP"
                                  << "ja";
        QTest::newRow("simplified Chinese") << "zh_Hans_SG"
                                            << "zh-Hans";
        // The Hant script does not fall back to the simplified Chinese code.
        QTest::newRow("traditional Chinese") << "zh_Hant_HK"
                                             << "";
        QTest::newRow("English") << "en_GB"
                                 << "";
        QTest::newRow("no texts") << "it_IT"
                                  << "";
    }

    void codeOfLocales()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        // The locale is built from its underscore form, so the script part, as in zh_Hans_SG,
        // reaches codeFor.
        QCOMPARE(AppLanguages::codeFor(QLocale(locale)), code);
    }
};

QTEST_GUILESS_MAIN(TestAppLanguages)
#include "TestAppLanguages.moc"
