/*
 * Checks the widget's host texts with a German system locale, which main sets in the environment
 * before QApplication exists. A snapshot without a language of its own gets German labels, while
 * values the app wrote into the snapshot stay as written. A snapshot that names a language
 * switches the host's texts to it. The tests also check the gallery's German names and the mapping
 * from locales to language codes.
 */
#include "widget/KestrovaneEntry.h"
#include "widget/WidgetRules.h"
#include "widget/WidgetText.h"

#include "TempHome.h"
#include "WidgetFixtures.h"

#include <QApplication>
#include <QSet>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

// The host speaks the system's language until a snapshot names the app's; then it speaks that.
class TestWidgetGerman : public QObject {
    Q_OBJECT

private slots:
    void germanTextsFromTheSystemLocale()
    {
        // TempHome isolates the files read below, so the defaults file written next belongs to
        // this test alone.
        TempHome home;
        // The app's defaults name French, yet German is expected below, so this file does not
        // choose the host's language.
        home.writeFile(QStringLiteral(".config/Kestrovane/defaults.json"),
                       QByteArray(R"({"appLanguage":"fr"})"));
        // Guards the premise: if main's environment failed to take effect, every German assertion
        // after this would test nothing.
        QCOMPARE(QLocale::system().language(), QLocale::German);

        // The date is 2 h 5 min before kWidgetNow, which is why the German duration "2 Std. 5
        // Min." is expected among the texts.
        const WidgetData data = KestrovaneEntry::sampleData(kWidgetNow.addSecs(-2 * 3600 - 5 * 60));
        const RenderedWidget medium = renderWidget(QStringLiteral("medium"), data, QStringLiteral("german"));
        for (const char* text :
             {"Sitzung", "Woche", "Kosten", "Zeilen", "Zusatznutzung", "An", "2 Std. 5 Min."})
            QVERIFY2(medium.text(QString::fromUtf8(text)), text);
        // Values from the snapshot and the cost are shown as they are; percentages as the
        // popover writes them.
        QVERIFY(medium.text(QStringLiteral("$3.45")));
        QVERIFY(medium.text(QStringLiteral("2 hr 15 min")));
        QVERIFY(medium.text(QStringLiteral("42%")));
        // The German number style, with a space before the percent sign, must not appear.
        QVERIFY(!medium.text(QStringLiteral("42 %")));

        // With no snapshot at all, the small widget shows only the two-line prompt to open the
        // app.
        const RenderedWidget empty =
            renderWidget(QStringLiteral("small"), std::nullopt, QStringLiteral("german-empty"));
        QCOMPARE(empty.texts(), (QStringList{"Vondrel öffnen", "um Daten zu laden"}));
        // A snapshot with an empty account list gives a different empty state from having no
        // snapshot at all.
        QCOMPARE(renderWidget(QStringLiteral("ring"), widgetData({})).texts(),
                 (QStringList{"Vondrel", "Keine Konten"}));

        // The large widget with many accounts: every card, German labels.
        QList<WidgetAccountData> accounts;
        // The account for i = 3 gets 33.0 as its third argument; only the eighth gets true.
        for (int i = 1; i <= 8; ++i)
            accounts << widgetAccount(QStringLiteral("Konto %1").arg(i), i == 8, 11.0 * i);
        // Index 2 is "Konto 3": one card in the middle carries an error, whose message must still
        // be drawn.
        accounts[2].hasError = true;
        accounts[2].errorMessage = QString::fromUtf8("Sitzung abgelaufen — neu anmelden");
        WidgetData many = widgetData(accounts);
        // Borrowing the sample's model usage makes the large layout draw that section next to the
        // eight cards.
        many.modelUsage = data.modelUsage;
        const RenderedWidget large =
            renderWidget(QStringLiteral("large"), many, QStringLiteral("german-eight"));
        for (int i = 1; i <= 8; ++i)
            QVERIFY(large.text(QStringLiteral("Konto %1").arg(i)));
        QVERIFY(large.text(QStringLiteral("Kosten")));
        QVERIFY(large.text(QString::fromUtf8("Sitzung abgelaufen — neu anmelden")));
    }

    // The app chose another language than the system's: the snapshot says so, and the host's
    // own texts follow it, next to the reset texts the app wrote in it.
    void snapshotLanguageWins_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reset");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Japanese") << "ja" << QString::fromUtf8("4時間7分")
                                  << QStringList{QString::fromUtf8("セッション"), QString::fromUtf8("コスト")};
        QTest::newRow("English") << "en"
                                 << "4 hr 7 min" << QStringList{"Session", "Cost"};
        QTest::newRow("German") << "de"
                                << "4 Std. 7 Min." << QStringList{"Sitzung", "Kosten"};
    }
    void snapshotLanguageWins()
    {
        QFETCH(QString, language);
        QFETCH(QString, reset);
        QFETCH(QStringList, texts);
        TempHome home;
        WidgetData data = KestrovaneEntry::sampleData(kWidgetNow.addSecs(-5 * 60));
        data.language = language;
        // The reset text is written in the snapshot's language, as the app would, and must appear
        // unchanged.
        data.accounts[0].sessionResetTime = reset;
        const RenderedWidget medium =
            renderWidget(QStringLiteral("medium"), data, QStringLiteral("snapshot-language-") + language);
        for (const QString& text : texts)
            QVERIFY2(medium.text(text), qPrintable(text));
        QVERIFY(medium.text(reset));
        QVERIFY(medium.text(QStringLiteral("42%")));
        // The language is process-wide, so it is cleared to keep later tests on the system locale.
        WidgetText::setLanguage(QString());
    }

    // The gallery lists four widgets: no two may share a name or a description.
    void galleryNamesAreDistinct()
    {
        const GalleryTexts texts = galleryTexts(QStringLiteral("widget-gallery-de"));
        QCOMPARE(texts.names.size(), 4);
        QCOMPARE(texts.descriptions.size(), 4);
        // A set of the four names still having four members proves that no two are equal.
        QCOMPARE(QSet<QString>(texts.names.begin(), texts.names.end()).size(), 4);
        QCOMPARE(QSet<QString>(texts.descriptions.begin(), texts.descriptions.end()).size(), 4);
        QCOMPARE(texts.names, (QStringList{"Vondrel (klein)", "Vondrel (mittel)", "Vondrel (groß)", "Vondrel-Ringe"}));
    }

    void languageOfLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("de_AT") << "de_AT"
                               << "de";
        QTest::newRow("fr_CA") << "fr_CA"
                               << "fr";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "ja";
        // Simplified Chinese maps to "zh_Hans"; zh_TW, en_US and es_ES map to an empty string,
        // while the other rows just drop the country.
        QTest::newRow("zh_CN") << "zh_CN"
                               << "zh_Hans";
        QTest::newRow("zh_TW") << "zh_TW"
                               << "";
        QTest::newRow("en_US") << "en_US"
                               << "";
        QTest::newRow("es_ES") << "es_ES"
                               << "";
    }
    void languageOfLocales()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QCOMPARE(WidgetText::languageFor(QLocale(locale)), language);
    }
};

int main(int argc, char** argv)
{
    // The system locale is read once, so it is set before anything asks for it.
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("LANGUAGE", "de");
    QApplication app(argc, argv);
    TestWidgetGerman test;
    // Passing argc and argv lets the command line select test functions.
    return QTest::qExec(&test, argc, argv);
}

#include "TestWidgetGerman.moc"
