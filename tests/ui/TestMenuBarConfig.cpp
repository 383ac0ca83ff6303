/*
 * Tests the menu-bar configuration: the one-time migration that turns an older account-name switch
 * into a stored module list, decoding of that list, writes that skip unchanged values, lenient
 * reads of wrongly typed preferences, and the rules that choose a limit bar's colour. Each test
 * that touches stored settings first creates a TempHome and only then opens UserDefaults on
 * Paths::defaultsFile(), then builds MenuBarConfig on those defaults; the migration checks run
 * straight after that constructor.
 */
#include "TempHome.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "ui/MenuBarConfig.h"
#include "ui/MenuBarModuleStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace vondrel;

namespace {

using Modules = QList<MenuBarModule>;
// The module list that a fresh installation, or an older switch left on, is migrated to.
const Modules freshModules{MenuBarModule::account, MenuBarModule::sessionBarPlain,
                           MenuBarModule::weeklyBarPlain};

// Builds a JSON array of texts, the form in which module lists are stored and compared.
QJsonArray texts(std::initializer_list<const char*> names)
{
    QJsonArray array;
    for (const char* n : names)
        array.append(QString::fromUtf8(n));
    return array;
}

} // namespace

// Registers both types so QFETCH can carry module lists and optional readings as data columns.
Q_DECLARE_METATYPE(Modules)
Q_DECLARE_METATYPE(std::optional<double>)

class TestMenuBarConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void migration_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QJsonValue>("expectedList"); // Undefined: the key stays absent
        QTest::addColumn<Modules>("expectedModules");

        // Nothing stored gives the fresh list; every row below also ends with the migration flag
        // set to true.
        QTest::newRow("fresh installation")
            << QJsonObject{} << QJsonValue(texts({"account", "sessionBarPlain", "weeklyBarPlain"}))
            << freshModules;
        // Only a real false turns the older switch into an empty list; true and a non-Boolean such
        // as 0 both give the fresh list.
        QTest::newRow("older switch off")
            << QJsonObject{{pref::showAccountName.key, false}} << QJsonValue(QJsonArray{}) << Modules{};
        QTest::newRow("older switch on")
            << QJsonObject{{pref::showAccountName.key, true}}
            << QJsonValue(texts({"account", "sessionBarPlain", "weeklyBarPlain"})) << freshModules;
        QTest::newRow("older switch not a Boolean")
            << QJsonObject{{pref::showAccountName.key, 0}}
            << QJsonValue(texts({"account", "sessionBarPlain", "weeklyBarPlain"})) << freshModules;
        // A list already stored is left exactly as it was, even when it cannot be decoded, and the
        // older switch is then ignored.
        QTest::newRow("list stored, no flag: kept even when undecodable")
            << QJsonObject{{pref::menuBarModules.key, QJsonObject{{"a", 1}}},
                           {pref::showAccountName.key, false}}
            << QJsonValue(QJsonObject{{"a", 1}}) << Modules{};
        // With the flag already set, the constructor writes no list, so the key stays absent and
        // the modules are empty.
        QTest::newRow("flag set, no list: nothing written")
            << QJsonObject{{pref::menuBarModulesMigratedV1.key, true}} << QJsonValue(QJsonValue::Undefined)
            << Modules{};
    }

    void migration()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QJsonValue, expectedList);
        QFETCH(Modules, expectedModules);
        test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        // Every stored value is written before the config exists, so its constructor finds them as
        // a previous run would have left them.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            defaults.setValue(it.key(), it.value());

        MenuBarConfig config(defaults);
        QCOMPARE(defaults.value(pref::menuBarModules.key), expectedList);
        QCOMPARE(defaults.value(pref::menuBarModulesMigratedV1.key), QJsonValue(true));
        QCOMPARE(config.modules(), expectedModules);

        // A second start changes nothing further.
        defaults.setValue(pref::showAccountName.key, false);
        MenuBarConfig again(defaults);
        QCOMPARE(defaults.value(pref::menuBarModules.key), expectedList);
    }

    void decode_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<Modules>("expected");
        // Unknown names are dropped while repeats and order are kept; anything but an array of
        // texts, including one non-text element or a text holding JSON, decodes to an empty list.
        QTest::newRow("unknown name dropped, repeats kept")
            << QJsonValue(texts({"dailyCost", "nope", "account", "dailyCost"}))
            << Modules{MenuBarModule::dailyCost, MenuBarModule::account, MenuBarModule::dailyCost};
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << Modules{};
        QTest::newRow("element not a text")
            << QJsonValue(QJsonArray{QStringLiteral("account"), 3}) << Modules{};
        QTest::newRow("text") << QJsonValue(QStringLiteral("[\"account\"]")) << Modules{};
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << Modules{};
        QTest::newRow("empty") << QJsonValue(QJsonArray{}) << Modules{};
    }

    void decode()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(Modules, expected);
        QCOMPARE(MenuBarModuleStore::decode(stored), expected);
    }

    void rawValuesAreExact()
    {
        // Raw names match case-sensitively, and each module survives a round trip through
        // rawValue.
        QCOMPARE(menuBarModuleFromRawValue(QStringLiteral("Account")), std::nullopt);
        for (MenuBarModule m : allMenuBarModules)
            QCOMPARE(menuBarModuleFromRawValue(rawValue(m)), m);
        QCOMPARE(englishDisplayName(MenuBarModule::weeklyBar),
                 QStringLiteral("Weekly \u2014 usage vs time (7d)"));
    }

    void displayNamesAreTranslated()
    {
        test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        // L10n reads the language preference from these defaults; restoring "auto" and clearing
        // the pointer afterwards keeps German out of later tests.
        L10n::setDefaults(&defaults);
        defaults.setValue(pref::appLanguage.key, QStringLiteral("de"));
        QCOMPARE(localizedDisplayName(MenuBarModule::dailyCost), QStringLiteral("Tageskosten"));
        defaults.setValue(pref::appLanguage.key, QStringLiteral("auto"));
        L10n::setDefaults(nullptr);
    }

    void setDedupesAndSkipsUnchangedLists()
    {
        test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        MenuBarConfig config(defaults);
        QSignalSpy announced(&config, &MenuBarConfig::changed);
        QSignalSpy written(&defaults, &UserDefaults::changed);

        // Later repeats are dropped while first order is kept, and the change is written and
        // announced exactly once.
        config.set({MenuBarModule::sessionBar, MenuBarModule::account, MenuBarModule::sessionBar});
        QCOMPARE(config.modules(), (Modules{MenuBarModule::sessionBar, MenuBarModule::account}));
        QCOMPARE(defaults.value(pref::menuBarModules.key), QJsonValue(texts({"sessionBar", "account"})));
        QCOMPARE(announced.count(), 1);
        QCOMPARE(written.count(), 1);

        // The same list, or one that reduces to it once repeats are dropped, neither writes nor
        // announces.
        config.set({MenuBarModule::sessionBar, MenuBarModule::account});
        config.set({MenuBarModule::sessionBar, MenuBarModule::account, MenuBarModule::account});
        QCOMPARE(announced.count(), 1);
        QCOMPARE(written.count(), 1);

        // An empty list is stored as an empty array, not by removing the key, and counts as a
        // change.
        config.set({});
        QCOMPARE(defaults.value(pref::menuBarModules.key), QJsonValue(QJsonArray{}));
        QCOMPARE(announced.count(), 2);
    }

    void otherPreferencesAreWrittenAtOnce()
    {
        test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        {
            MenuBarConfig config(defaults);
            QSignalSpy announced(&config, &MenuBarConfig::changed);
            config.setShowsHeadIcon(false);
            config.setCustomizesLimitBarColors(true);
            config.setSessionLimitBarColorHex(QStringLiteral("#112233"));
            config.setLowRemainingWarningThreshold(45);
            // Setting the same threshold a second time is not announced, so five calls give four
            // signals.
            config.setLowRemainingWarningThreshold(45);
            QCOMPARE(announced.count(), 4);
        }
        // A second UserDefaults on the same file proves the values were stored as each setter ran.
        UserDefaults reread(Paths::defaultsFile());
        QCOMPARE(reread.value(pref::menuBarShowsHeadIcon.key), QJsonValue(false));
        MenuBarConfig config(reread);
        QCOMPARE(config.showsHeadIcon(), false);
        QCOMPARE(config.customizesLimitBarColors(), true);
        QCOMPARE(config.values().sessionLimitBarColor(), QColor(0x11, 0x22, 0x33));
        QCOMPARE(config.lowRemainingWarningThreshold(), 45.0);
    }

    void readsOfTheWrongKind_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QVariant>("expected");
        // An empty key means nothing is stored, and the head icon then defaults to on.
        QTest::newRow("head icon absent") << QString() << QJsonValue() << "showsHeadIcon" << QVariant(true);
        QTest::newRow("head icon false")
            << pref::menuBarShowsHeadIcon.key << QJsonValue(false) << "showsHeadIcon" << QVariant(false);
        // Wrongly typed flags follow the same rule as flagValue: "no", 0 and null read as off,
        // "yes" and 2 as on, the text "0" as off.
        QTest::newRow("head icon text no")
            << pref::menuBarShowsHeadIcon.key << QJsonValue(QStringLiteral("no")) << "showsHeadIcon"
            << QVariant(false);
        QTest::newRow("head icon 0") << pref::menuBarShowsHeadIcon.key << QJsonValue(0) << "showsHeadIcon"
                                     << QVariant(false);
        QTest::newRow("head icon null") << pref::menuBarShowsHeadIcon.key << QJsonValue(QJsonValue::Null)
                                        << "showsHeadIcon" << QVariant(false);
        QTest::newRow("custom colours 'yes'")
            << pref::customizesLimitBarColors.key << QJsonValue(QStringLiteral("yes")) << "customizes"
            << QVariant(true);
        QTest::newRow("custom colours 2")
            << pref::customizesLimitBarColors.key << QJsonValue(2) << "customizes" << QVariant(true);
        QTest::newRow("custom colours '0'")
            << pref::customizesLimitBarColors.key << QJsonValue(QStringLiteral("0")) << "customizes"
            << QVariant(false);
        // A threshold stored as text is ignored in favour of the default 30, while a number is
        // used as it is.
        QTest::newRow("threshold as text")
            << pref::lowRemainingWarningThreshold.key << QJsonValue(QStringLiteral("50")) << "threshold"
            << QVariant(30.0);
        QTest::newRow("threshold number")
            << pref::lowRemainingWarningThreshold.key << QJsonValue(55) << "threshold" << QVariant(55.0);
        // A colour that is a name or a number rather than a hex text is shown as the default for
        // that bar.
        QTest::newRow("session colour a name (kept, default shown)")
            << pref::sessionLimitBarColor.key << QJsonValue(QStringLiteral("green")) << "sessionColor"
            << QVariant(QColor(0x34, 0xC7, 0x59));
        QTest::newRow("weekly colour a number") << pref::weeklyLimitBarColor.key << QJsonValue(5)
                                                << "weeklyHex" << QVariant(QStringLiteral("#0A84FF"));
    }

    void readsOfTheWrongKind()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, what);
        QFETCH(QVariant, expected);
        test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        if (!key.isEmpty())
            defaults.setValue(key, stored);
        MenuBarConfig config(defaults);
        QVariant actual;
        if (what == u"showsHeadIcon")
            actual = config.showsHeadIcon();
        else if (what == u"customizes")
            actual = config.customizesLimitBarColors();
        else if (what == u"threshold")
            actual = config.lowRemainingWarningThreshold();
        else if (what == u"sessionColor")
            actual = config.values().sessionLimitBarColor();
        else if (what == u"weeklyHex")
            actual = config.weeklyLimitBarColorHex();
        QCOMPARE(actual, expected);
        // Reading tolerates the wrong kind but never corrects it: the stored value stays byte for
        // byte as written.
        if (!key.isEmpty())
            QCOMPARE(defaults.value(key), stored); // reading never rewrites
    }

    void limitBarColor_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("context");
        QTest::addColumn<std::optional<double>>("utilization");
        QTest::addColumn<QString>("expected"); // "low", "session", "weekly", or a colour name / "primary"
        const int session = int(LimitBarKind::session), weekly = int(LimitBarKind::weekly);
        const int menu = int(LimitBarContext::menuBar), pop = int(LimitBarContext::popover);
        using O = std::optional<double>;
        // With custom colours, remaining is 100 minus the reading, a negative reading counting as
        // 0; the low colour applies when remaining ≤ threshold: u70 at t30 gives 30 ≤ 30, low,
        // u69.9 gives 30.1, the bar's own colour; u −5 gives 100, low at t100 but not at t99; no
        // reading always keeps the own colour.
        QTest::newRow("t30 u70 low") << true << 30.0 << session << menu << O(70) << "low";
        QTest::newRow("t30 u69.9 kind") << true << 30.0 << session << menu << O(69.9) << "session";
        QTest::newRow("t30 none kind") << true << 30.0 << weekly << pop << O() << "weekly";
        QTest::newRow("t0 u99.9 kind") << true << 0.0 << weekly << menu << O(99.9) << "weekly";
        QTest::newRow("t0 u100 low") << true << 0.0 << weekly << menu << O(100) << "low";
        QTest::newRow("t0 u130 low") << true << 0.0 << session << menu << O(130) << "low";
        QTest::newRow("t150 u1 low") << true << 150.0 << session << menu << O(1) << "low";
        QTest::newRow("t150 u-5 low") << true << 150.0 << session << menu << O(-5) << "low";
        QTest::newRow("t99 u-5 kind") << true << 99.0 << session << menu << O(-5) << "session";
        QTest::newRow("t100 u-5 low") << true << 100.0 << session << menu << O(-5) << "low";
        // Without custom colours the popover shows green below 60, orange from 60 to below 90 and
        // red from 90, and green with no reading; the menu bar uses the palette text colour up to
        // and including 90, red only above it.
        QTest::newRow("pop 59.9 green") << false << 30.0 << session << pop << O(59.9) << "#34C759";
        QTest::newRow("pop 60 orange") << false << 30.0 << session << pop << O(60) << "#FF9500";
        QTest::newRow("pop 89.9 orange") << false << 30.0 << weekly << pop << O(89.9) << "#FF9500";
        QTest::newRow("pop 90 red") << false << 30.0 << weekly << pop << O(90) << "#FF3B30";
        QTest::newRow("pop none green") << false << 30.0 << weekly << pop << O() << "#34C759";
        QTest::newRow("menu 90 primary") << false << 30.0 << session << menu << O(90) << "primary";
        QTest::newRow("menu 90.1 red") << false << 30.0 << session << menu << O(90.1) << "#FF3B30";
        QTest::newRow("menu none primary") << false << 30.0 << weekly << menu << O() << "primary";
    }

    void limitBarColor()
    {
        QFETCH(bool, custom);
        QFETCH(double, threshold);
        QFETCH(int, kind);
        QFETCH(int, context);
        QFETCH(std::optional<double>, utilization);
        QFETCH(QString, expected);
        MenuBarConfigValues values;
        values.customizesLimitBarColors = custom;
        values.lowRemainingWarningThreshold = threshold;
        values.sessionLimitBarColorHex = QStringLiteral("#010101");
        values.weeklyLimitBarColorHex = QStringLiteral("#020202");
        values.lowRemainingLimitBarColorHex = QStringLiteral("#030303");
        // A light window with a distinct text colour lets "primary" be told apart from every fixed
        // colour.
        QPalette light;
        light.setColor(QPalette::Window, Qt::white);
        light.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
        QColor want;
        if (expected == u"low")
            want = QColor(3, 3, 3);
        else if (expected == u"session")
            want = QColor(1, 1, 1);
        else if (expected == u"weekly")
            want = QColor(2, 2, 2);
        else if (expected == u"primary")
            want = QColor(0x12, 0x34, 0x56);
        else
            want = QColor(expected);
        QCOMPARE(values.limitBarColor(LimitBarKind(kind), utilization, LimitBarContext(context), light),
                 want);
    }

    void systemColoursFollowADarkPalette()
    {
        MenuBarConfigValues values;
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, Qt::white);
        // With a dark window colour the red and green switch to their darker-palette values, and
        // the menu bar's primary colour becomes the white text colour.
        QCOMPARE(values.limitBarColor(LimitBarKind::session, 95, LimitBarContext::menuBar, dark),
                 QColor("#FF453A"));
        QCOMPARE(values.limitBarColor(LimitBarKind::session, 10, LimitBarContext::popover, dark),
                 QColor("#30D158"));
        QCOMPARE(values.limitBarColor(LimitBarKind::session, 10, LimitBarContext::menuBar, dark),
                 QColor(Qt::white));
    }

    void booleanReadingRule_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        // Booleans read as they are, any nonzero number is on, text is on unless it is empty, "0"
        // or "no", and an array is off.
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("0.5") << QJsonValue(0.5) << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("Yes") << QJsonValue(QStringLiteral("Yes")) << true;
        QTest::newRow("true text") << QJsonValue(QStringLiteral("true")) << true;
        QTest::newRow("9") << QJsonValue(QStringLiteral("9x")) << true;
        QTest::newRow("0 text") << QJsonValue(QStringLiteral("0")) << false;
        QTest::newRow("no") << QJsonValue(QStringLiteral("no")) << false;
        QTest::newRow("empty") << QJsonValue(QString()) << false;
        QTest::newRow("array") << QJsonValue(QJsonArray{true}) << false;
    }

    void booleanReadingRule()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QCOMPARE(pref::flagValue(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestMenuBarConfig)
#include "TestMenuBarConfig.moc"
