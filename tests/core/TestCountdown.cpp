#include "core/Countdown.h"

#include "LanguageHome.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace vondrel;
using vondrel::test::LanguageHome;

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
constexpr char kChildVariable[] = "VONDREL_COUNTDOWN_CHILD";

} // namespace

// Countdown digits are plain decimal digits whatever the system locale; only the long form's
// unit texts follow the chosen language, the short form reads the same in every language.
class TestCountdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void digitsArePlainInEverySystemLocale_data()
    {
        QTest::addColumn<QString>("systemLocale");
        QTest::addColumn<QString>("language");
        // 4 h 7 min, then 30 s ahead, in the long and in the short form; 2 days 3 h short.
        QTest::addColumn<QStringList>("expected");
        const QStringList english{"4 hr 7 min", "0 min", "4h 7m", "1m", "2d 3h"};
        QTest::newRow("en_US, system language") << "en_US"
                                                << "auto" << english;
        QTest::newRow("ar_EG, system language") << "ar_EG"
                                                << "auto" << english;
        QTest::newRow("ar_EG, English") << "ar_EG"
                                        << "en" << english;
        QTest::newRow("ar_EG, German")
            << "ar_EG"
            << "de" << QStringList{"4 Std. 7 Min.", "0 Min.", "4h 7m", "1m", "2d 3h"};
        QTest::newRow("fa_IR, Japanese")
            << "fa_IR"
            << "ja"
            << QStringList{QString::fromUtf8("4時間7分"), QString::fromUtf8("0分"), "4h 7m", "1m", "2d 3h"};
    }
    // The system locale is read once per process: each row runs again in a child of its own.
    void digitsArePlainInEverySystemLocale()
    {
        QFETCH(QString, systemLocale);
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        if (qEnvironmentVariableIsSet(kChildVariable)) {
            QCOMPARE(QLocale::system().name(), systemLocale);
            if (systemLocale != QLatin1String("en_US")) // its own digits, or the row shows nothing
                QVERIFY(QLocale::system().toString(4) != QLatin1String("4"));
            LanguageHome home(language);
            const QDateTime fourHours = kNow.addSecs(4 * 3600 + 7 * 60 + 30);
            const QDateTime halfMinute = kNow.addSecs(30);
            QCOMPARE((QStringList{Countdown::full(fourHours, kNow, QTimeZone::utc()),
                                  Countdown::full(halfMinute, kNow, QTimeZone::utc()),
                                  Countdown::compact(fourHours, kNow), Countdown::compact(halfMinute, kNow),
                                  Countdown::compact(kNow.addSecs(2 * 86400 + 3 * 3600 + 59), kNow)}),
                     expected);
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LANG"})
            env.insert(QString::fromLatin1(name), systemLocale + QStringLiteral(".UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), systemLocale.left(2));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("digitsArePlainInEverySystemLocale:") +
                     QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : TestCountdown::digitsArePlainInEverySystemLocale("),
                 output.constData());
    }
};

QTEST_GUILESS_MAIN(TestCountdown)
#include "TestCountdown.moc"
