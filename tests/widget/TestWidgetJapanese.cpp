#include "widget/KestrovaneEntry.h"

#include "TempHome.h"
#include "WidgetFixtures.h"

#include <QApplication>
#include <QSet>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

// The widgets as a Japanese desktop shows them: their own texts in Japanese, drawn with a
// CJK font, in every size and with many accounts on the large one.
class TestWidgetJapanese : public QObject {
    Q_OBJECT

private slots:
    // The gallery lists four widgets: no two may share a name or a description.
    void galleryNamesAreDistinct()
    {
        const GalleryTexts texts = galleryTexts(QStringLiteral("widget-gallery-ja"));
        QCOMPARE(texts.names.size(), 4);
        QCOMPARE(texts.descriptions.size(), 4);
        QCOMPARE(QSet<QString>(texts.names.begin(), texts.names.end()).size(), 4);
        QCOMPARE(QSet<QString>(texts.descriptions.begin(), texts.descriptions.end()).size(), 4);
        QCOMPARE(texts.names.first(), QString::fromUtf8("Vondrel（小）"));
    }

    void japaneseTextsInEverySize()
    {
        TempHome home;
        QCOMPARE(QLocale::system().language(), QLocale::Japanese);
        const WidgetData sample = KestrovaneEntry::sampleData(kWidgetNow.addSecs(-2 * 3600 - 5 * 60));
        const RenderedWidget medium =
            renderWidget(QStringLiteral("medium"), sample, QStringLiteral("japanese"));
        for (const char* text : {"セッション", "週間", "コスト"})
            QVERIFY2(medium.text(QString::fromUtf8(text)), text);
        renderWidget(QStringLiteral("small"), sample, QStringLiteral("japanese"));
        renderWidget(QStringLiteral("ring"), sample, QStringLiteral("japanese"));

        QList<WidgetAccountData> accounts;
        for (int i = 1; i <= 8; ++i)
            accounts << widgetAccount(QStringLiteral("Account %1").arg(i), i == 8, 11.0 * i);
        accounts[2].hasError = true;
        accounts[2].errorMessage = QString::fromUtf8("セッション期限切れ — 再ログインしてください");
        WidgetData many = widgetData(accounts);
        many.modelUsage = sample.modelUsage;
        const RenderedWidget large =
            renderWidget(QStringLiteral("large"), many, QStringLiteral("japanese-eight"));
        for (int i = 1; i <= 8; ++i)
            QVERIFY(large.text(QStringLiteral("Account %1").arg(i)));
        QVERIFY(large.text(QString::fromUtf8("コスト")));
        QVERIFY(large.text(QString::fromUtf8("セッション期限切れ — 再ログインしてください")));
    }
};

int main(int argc, char** argv)
{
    // The system locale is read once, so it is set before anything asks for it.
    qputenv("LC_ALL", "ja_JP.UTF-8");
    qputenv("LANG", "ja_JP.UTF-8");
    qputenv("LANGUAGE", "ja");
    QApplication app(argc, argv);
    TestWidgetJapanese test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestWidgetJapanese.moc"
