#include "TempHome.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QTest>

namespace vondrel {

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        const Preferences preferences(defaults);
        QCOMPARE(preferences.refreshIntervalSeconds(), 300.0);
        QCOMPARE(preferences.isAutoSwitchEnabled(), false);
        QCOMPARE(preferences.number(Preferences::autoSwitchThreshold), 0.0);
        QCOMPARE(preferences.effectiveAutoSwitchThreshold(), 90.0);
        QCOMPARE(preferences.isShowFullEmail(), false);
        QCOMPARE(preferences.isClaudeDesktopFollow(), true);
        QCOMPARE(preferences.isCodexRestartAppServer(), true);
        QCOMPARE(preferences.isAntigravityRestartApp(), true);
    }

    void flag_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("number 1") << QJsonValue(1) << true;
        QTest::newRow("number 0.5") << QJsonValue(0.5) << true;
        QTest::newRow("number 0") << QJsonValue(0) << false;
        QTest::newRow("text YES") << QJsonValue("YES") << true;
        QTest::newRow("text true") << QJsonValue("true") << true;
        QTest::newRow("text 7") << QJsonValue("7") << true;
        QTest::newRow("text 0") << QJsonValue("0") << false;
        QTest::newRow("text no") << QJsonValue("no") << false;
        QTest::newRow("empty text") << QJsonValue("") << false;
        QTest::newRow("array") << QJsonValue(QJsonArray{true}) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false; // the default
    }

    void flag()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, expected);
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        defaults.setValue(Preferences::autoSwitchEnabled, stored);
        QCOMPARE(Preferences(defaults).isAutoSwitchEnabled(), expected);
    }

    void strictBoolean_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text no") << QJsonValue("no") << true;
        QTest::newRow("text false") << QJsonValue("false") << true;
        QTest::newRow("number 0") << QJsonValue(0) << true;
    }

    void strictBoolean()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, expected);
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        for (const QString& key : {Preferences::claudeDesktopFollow, Preferences::codexRestartAppServer,
                                   Preferences::antigravityRestartApp}) {
            defaults.setValue(key, stored);
            QCOMPARE(Preferences(defaults).flag(key), expected);
        }
    }

    void number_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << QJsonValue(60) << 60.0;
        QTest::newRow("text number") << QJsonValue("15") << 15.0;
        QTest::newRow("text") << QJsonValue("soon") << 300.0;
        QTest::newRow("flag") << QJsonValue(true) << 300.0;
    }

    void number()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(double, expected);
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        defaults.setValue(Preferences::refreshInterval, stored);
        QCOMPARE(Preferences(defaults).refreshIntervalSeconds(), expected);
    }

    void thresholdZeroMeansNinety()
    {
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        defaults.setValue(Preferences::autoSwitchThreshold, 75);
        QCOMPARE(Preferences(defaults).effectiveAutoSwitchThreshold(), 75.0);
        defaults.setValue(Preferences::autoSwitchThreshold, 0);
        QCOMPARE(Preferences(defaults).effectiveAutoSwitchThreshold(), 90.0);
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestPreferences)
#include "TestPreferences.moc"
