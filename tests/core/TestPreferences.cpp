/*
 * Tests how pref::get reads each preference from a UserDefaults file in a temporary home,
 * including the default it falls back to when nothing, null or the wrong JSON kind is stored, and
 * how pref::set, remove and isStored write and report keys. Data-driven rows carry closures: Write
 * applies one set() call, and Read wraps get() through variant() so rows of different value types
 * compare against one QVariant column. Each test builds its own TempHome and UserDefaults, so rows
 * share no stored keys. setKeepsTheStoredForm also reopens the raw file to check the JSON kind
 * written, not only the round trip.
 */
#include "TempHome.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>

namespace vondrel {

using Write = std::function<void(UserDefaults&)>;
using Read = std::function<QVariant(const UserDefaults&)>;

} // namespace vondrel

// QFETCH can only pull column types known to the meta-type system, so the two std::function
// aliases must be declared here, at global scope, before any row holds them.
Q_DECLARE_METATYPE(vondrel::Write)
Q_DECLARE_METATYPE(vondrel::Read)

namespace vondrel {
namespace {

// Each overload turns one type that get() returns into a QVariant, so a single expected column
// serves numbers, flags, text and lists alike.
QVariant variant(double value)
{
    return value;
}
QVariant variant(bool value)
{
    return value;
}
QVariant variant(const QString& value)
{
    return value;
}
QVariant variant(const QJsonArray& value)
{
    return value;
}
// An empty optional becomes an invalid QVariant, which is why rows that expect no value compare
// against QVariant().
template <typename T> QVariant variant(const std::optional<T>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// The closure keeps a reference to the preference, so it must outlive the row; every row passes a
// pref:: object from namespace scope, not a temporary.
template <typename T, pref::Rule R> Read reader(const pref::Preference<T, R>& preference)
{
    return [&preference](const UserDefaults& defaults) {
        return variant(pref::get(defaults, preference));
    };
}

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

    // A row that writes `value` through set(), then expects `stored` in the saved file and
    // `expected` from get() on a fresh read of it.
    template <typename T, pref::Rule R>
    static void setRow(const char* name, const pref::Preference<T, R>& preference,
                       const std::type_identity_t<T>& value, const QJsonValue& stored,
                       const QVariant& expected)
    {
        // Columns go in the order setKeepsTheStoredForm_data adds them: key, write, stored, read,
        // expected. The value is captured by copy so the closure still holds it after setRow
        // returns; type_identity_t keeps T deduced from the preference alone, so 600.0 or a
        // QJsonArray converts to T instead of clashing with it.
        QTest::newRow(name) << preference.key << Write([&preference, value](UserDefaults& defaults) {
            pref::set(defaults, preference, value);
        }) << stored << reader(preference)
                            << expected;
    }

    // A row that stores `stored` as it is (Undefined: nothing) and expects `expected` from get().
    template <typename T, pref::Rule R>
    static void readRow(const char* name, const pref::Preference<T, R>& preference, const QJsonValue& stored,
                        const QVariant& expected)
    {
        // Same as setRow without the Write column, matching otherRules_data's four columns.
        QTest::newRow(name) << preference.key << stored << reader(preference) << expected;
    }

private slots:
    // A file nothing has been written to, so each preference reports its built-in default.
    void defaults()
    {
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        QCOMPARE(pref::get(defaults, pref::refreshInterval), 300.0);
        QCOMPARE(pref::get(defaults, pref::autoSwitchEnabled), false);
        QCOMPARE(pref::get(defaults, pref::autoSwitchThreshold), 90.0);
        // With nothing stored, the effective threshold equals the stored default of 90.
        QCOMPARE(pref::effectiveAutoSwitchThreshold(defaults), 90.0);
        QCOMPARE(pref::get(defaults, pref::showFullEmail), false);
        QCOMPARE(pref::get(defaults, pref::claudeDesktopFollow), true);
        QCOMPARE(pref::get(defaults, pref::codexRestartAppServer), true);
        QCOMPARE(pref::get(defaults, pref::antigravityRestartApp), true);
        QCOMPARE(pref::get(defaults, pref::appLanguage), QStringLiteral("auto"));
        QCOMPARE(pref::get(defaults, pref::settingsSection), QStringLiteral("general"));
        QCOMPARE(pref::get(defaults, pref::claudeBinaryPath), QString());
        // Optional preferences read as an empty optional when absent, hence the negation rather
        // than a compared value.
        QVERIFY(!pref::get(defaults, pref::launchAtLoginIntent));
        QVERIFY(!pref::get(defaults, pref::launchAtLoginRegisteredPath));
        QCOMPARE(QJsonValue(pref::get(defaults, pref::menuBarModules)), QJsonValue(QJsonArray()));
        QCOMPARE(pref::get(defaults, pref::menuBarShowsHeadIcon), true);
        QCOMPARE(pref::get(defaults, pref::customizesLimitBarColors), false);
        QCOMPARE(pref::get(defaults, pref::sessionLimitBarColor), QStringLiteral("#34C759"));
        QCOMPARE(pref::get(defaults, pref::weeklyLimitBarColor), QStringLiteral("#0A84FF"));
        QCOMPARE(pref::get(defaults, pref::lowRemainingLimitBarColor), QStringLiteral("#FF3B30"));
        QCOMPARE(pref::get(defaults, pref::lowRemainingWarningThreshold), 30.0);
        QCOMPARE(pref::get(defaults, pref::menuBarModulesMigratedV1), false);
        QCOMPARE(pref::get(defaults, pref::showAccountName), true);
        // Reading writes nothing.
        QVERIFY(!QFile::exists(home.filePath("defaults.json")));
    }

    // The loose flag rule: any non-zero number is on (0.5 included), and text "YES", "true" and
    // "7" are on while "0", "no" and empty text are off. Arrays and null fall to off.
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
        defaults.setValue(pref::autoSwitchEnabled.key, stored);
        QCOMPARE(pref::get(defaults, pref::autoSwitchEnabled), expected);
    }

    // These preferences default to on and only a stored JSON false turns them off; text "no", text
    // "false" and number 0 are all refused and leave the default true.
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

    // One file holds all three keys; each write of the same value is checked against its own
    // preference before the next key is written.
    void strictBoolean()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, expected);
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        for (const auto* preference :
             {&pref::claudeDesktopFollow, &pref::codexRestartAppServer, &pref::antigravityRestartApp}) {
            defaults.setValue(preference->key, stored);
            QCOMPARE(pref::get(defaults, *preference), expected);
        }
    }

    // The number rule accepts numeric text ("15" gives 15) but falls back to the default 300 for
    // other text and for a boolean.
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
        defaults.setValue(pref::refreshInterval.key, stored);
        QCOMPARE(pref::get(defaults, pref::refreshInterval), expected);
    }

    // 75 passes through unchanged; both a stored 0 and unreadable text give 90, the same value the
    // default yields.
    void thresholdZeroMeansNinety()
    {
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        defaults.setValue(pref::autoSwitchThreshold.key, 75);
        QCOMPARE(pref::effectiveAutoSwitchThreshold(defaults), 75.0);
        defaults.setValue(pref::autoSwitchThreshold.key, 0);
        QCOMPARE(pref::effectiveAutoSwitchThreshold(defaults), 90.0);
        defaults.setValue(pref::autoSwitchThreshold.key, QStringLiteral("soon"));
        QCOMPARE(pref::effectiveAutoSwitchThreshold(defaults), 90.0);
    }

    // The rules not covered above, each with a value it refuses and, where it matters, null.
    void otherRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<Read>("read");
        QTest::addColumn<QVariant>("expected");
        // A strict number refuses numeric text: "50" gives the default 30, where refreshInterval
        // would read 15 from "15".
        readRow("strict number", pref::lowRemainingWarningThreshold, QJsonValue(55), QVariant(55.0));
        readRow("strict number: numeric text", pref::lowRemainingWarningThreshold, QJsonValue("50"),
                QVariant(30.0));
        readRow("text", pref::appLanguage, QJsonValue("de"), QVariant(QStringLiteral("de")));
        // The text rule does not turn the number 5 into "5"; it returns the default "auto".
        readRow("text: a number", pref::appLanguage, QJsonValue(5), QVariant(QStringLiteral("auto")));
        readRow("text: null", pref::sessionLimitBarColor, QJsonValue(QJsonValue::Null),
                QVariant(QStringLiteral("#34C759")));
        readRow("optional text", pref::launchAtLoginRegisteredPath, QJsonValue("/opt/v"),
                QVariant(QStringLiteral("/opt/v")));
        // An optional text given the wrong kind reads as no value at all, not as a default.
        readRow("optional text: a number", pref::launchAtLoginRegisteredPath, QJsonValue(5), QVariant());
        readRow("optional flag: absent", pref::launchAtLoginIntent, QJsonValue(QJsonValue::Undefined),
                QVariant());
        readRow("optional flag: text yes", pref::launchAtLoginIntent, QJsonValue("yes"), QVariant(true));
        // For an optional flag, null reads as false, whereas an absent key reads as no value.
        readRow("optional flag: null", pref::launchAtLoginIntent, QJsonValue(QJsonValue::Null),
                QVariant(false));
        readRow("list", pref::menuBarModules, QJsonValue(QJsonArray{"account"}),
                QVariant(QJsonArray{"account"}));
        // Text is not wrapped into a one-element list; the wrong kind gives the empty list
        // default.
        readRow("list: text", pref::menuBarModules, QJsonValue("account"), QVariant(QJsonArray()));
        // A flag that defaults to on is on only while nothing is stored.
        readRow("flag on by default: absent", pref::menuBarShowsHeadIcon, QJsonValue(QJsonValue::Undefined),
                QVariant(true));
        // A stored null already turns this default-on flag off, unlike a strict Boolean.
        readRow("flag on by default: null", pref::menuBarShowsHeadIcon, QJsonValue(QJsonValue::Null),
                QVariant(false));
        readRow("flag on by default: text no", pref::menuBarShowsHeadIcon, QJsonValue("no"), QVariant(false));
        // A strict Boolean that defaults to on stays on for 0; only JSON false turns it off.
        readRow("strict Boolean on by default: 0", pref::showAccountName, QJsonValue(0), QVariant(true));
        readRow("strict Boolean on by default: false", pref::showAccountName, QJsonValue(false),
                QVariant(false));
    }

    void otherRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(Read, read);
        QFETCH(QVariant, expected);
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        // Undefined rows skip the write so the key stays absent, which is how the absent cases are
        // built.
        if (!stored.isUndefined())
            defaults.setValue(key, stored);
        QCOMPARE(read(defaults), expected);
    }

    // set() writes each type in the JSON kind users' files hold, and get() reads it back.
    void setKeepsTheStoredForm_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Write>("write");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<Read>("read");
        QTest::addColumn<QVariant>("expected");
        // Each row gives a value of the preference's type, the raw JSON expected in the file, and
        // the value a fresh reader should get back.
        setRow("number", pref::refreshInterval, 600.0, QJsonValue(600), QVariant(600.0));
        setRow("strict number", pref::lowRemainingWarningThreshold, 35.0, QJsonValue(35), QVariant(35.0));
        setRow("flag", pref::showFullEmail, true, QJsonValue(true), QVariant(true));
        setRow("strict Boolean", pref::codexRestartAppServer, false, QJsonValue(false), QVariant(false));
        setRow("text", pref::appLanguage, QStringLiteral("ja"), QJsonValue("ja"),
               QVariant(QStringLiteral("ja")));
        setRow("optional flag", pref::launchAtLoginIntent, std::optional<bool>(false), QJsonValue(false),
               QVariant(false));
        setRow("optional text", pref::launchAtLoginRegisteredPath,
               std::optional<QString>(QStringLiteral("/opt/v")), QJsonValue("/opt/v"),
               QVariant(QStringLiteral("/opt/v")));
        // An empty optional removes the key, so the file's value lookup gives Undefined and get()
        // gives no value.
        setRow("optional text: none removes", pref::launchAtLoginRegisteredPath, std::optional<QString>(),
               QJsonValue(QJsonValue::Undefined), QVariant());
        setRow("list", pref::appleLanguages, QJsonArray{"de"}, QJsonValue(QJsonArray{"de"}),
               QVariant(QJsonArray{"de"}));
    }

    // Each row first stores the text "before" under its key, then applies its write, so a removal
    // is seen as the key missing rather than never set.
    void setKeepsTheStoredForm()
    {
        QFETCH(QString, key);
        QFETCH(Write, write);
        QFETCH(QJsonValue, stored);
        QFETCH(Read, read);
        QFETCH(QVariant, expected);
        test::TempHome home;
        const QString path = home.filePath("defaults.json");
        {
            UserDefaults defaults(path);
            // Something there before, so a removal shows.
            defaults.setValue(key, QStringLiteral("before"));
            write(defaults);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // QJsonObject::value returns Undefined for a missing key, which is what the removal row
        // expects.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(key), stored);
        const UserDefaults reread(path);
        QCOMPARE(read(reread), expected);
    }

    // isStored reports whether the key is present, independent of whether get() can read it as the
    // preference's type.
    void removeAndIsStored()
    {
        test::TempHome home;
        UserDefaults defaults(home.filePath("defaults.json"));
        QVERIFY(!pref::isStored(defaults, pref::appleLanguages));
        pref::set(defaults, pref::appleLanguages, QJsonArray{"fr"});
        QVERIFY(pref::isStored(defaults, pref::appleLanguages));
        // Stored but unreadable as the type still counts as stored.
        defaults.setValue(pref::menuBarModules.key, QStringLiteral("odd"));
        QVERIFY(pref::isStored(defaults, pref::menuBarModules));
        pref::remove(defaults, pref::appleLanguages);
        QVERIFY(!pref::isStored(defaults, pref::appleLanguages));
        QVERIFY(!defaults.contains(pref::appleLanguages.key));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestPreferences)
#include "TestPreferences.moc"
