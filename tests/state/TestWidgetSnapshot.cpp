/*
 * Checks the widget snapshot: how WidgetSnapshotWriter turns Claude accounts, readings, errors,
 * cost and activity into WidgetData, and how the state object writes that data to the widget
 * channel's file after a refresh cycle or a language change. snapshotOf builds the expected data
 * with a writer over the same channel, defaults and clock the fixture gives the state.
 * writtenSnapshot decodes what is on disk, so the two can be compared.
 */
#include "AppStateFixture.h"

#include "core/LocaleFormat.h"
#include "core/Preferences.h"
#include "state/WidgetSnapshotWriter.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace vondrel {

using namespace test;

namespace {
// Builds a reading whose five-hour window carries a reset text and whose seven-day window carries
// none, so a row's weekly reset time stays empty.
UsageAPIResponse reading(std::optional<double> session, std::optional<double> weekly)
{
    UsageAPIResponse usage;
    if (session)
        usage.fiveHour = UsageWindow{session, QStringLiteral("2026-03-10T14:00:00Z")};
    if (weekly)
        usage.sevenDay = UsageWindow{weekly, std::nullopt};
    return usage;
}

// The snapshot of these Claude accounts and figures, by the writer over the fixture's defaults and clock.
WidgetData snapshotOf(AppStateFixture& f, const QList<Account>& accounts,
                      const QHash<QUuid, UsageAPIResponse>& usage = {},
                      const QHash<QUuid, UsageErrorState>& errors = {}, const CostSummary& cost = {},
                      const ActivityStats& activity = {})
{
    // The writer uses the fixture's clock, so a snapshot made now carries the same update time as
    // one the state wrote at the same virtual instant.
    const WidgetSnapshotWriter writer(f.widgetChannel, *f.defaults, f.clock);
    return writer.snapshot({accounts, usage, errors, cost, activity});
}

// The snapshot file the state object wrote last.
std::optional<WidgetData> writtenSnapshot(const AppStateFixture& f)
{
    QFile file(f.widgetChannel.filePath());
    // A file that cannot be opened, such as one never written, gives nullopt instead of an empty
    // snapshot.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return WidgetData::decode(file.readAll());
}
} // namespace

class TestWidgetSnapshot : public QObject {
    Q_OBJECT

private slots:
    void noClaudeAccountsStillCarriesTheFigures()
    {
        AppStateFixture f;
        CostSummary cost;
        cost.todayCost = 3.5;
        ActivityStats activity;
        activity.conversationTurns = 7;
        activity.activeCodingMinutes = 65;
        activity.linesWritten = 120;
        activity.modelUsage = {{"Opus", 4}};

        // With no accounts the row list is empty, but the cost and activity figures still come
        // through.
        const WidgetData data = snapshotOf(f, {}, {}, {}, cost, activity);
        QVERIFY(data.accounts.isEmpty());
        QCOMPARE(data.todayCost, 3.5);
        QCOMPARE(data.conversationTurns, 7);
        // 65 minutes are written as one hour and five minutes.
        QCOMPARE(data.activeCodingTime, QString("1h 5m"));
        QCOMPARE(data.linesWritten, 120);
        QCOMPARE(data.modelUsage, (QMap<QString, qint64>{{"Opus", 4}}));
        QCOMPARE(data.lastUpdated, f.clock.now());
    }

    void accountRows_data()
    {
        QTest::addColumn<std::optional<double>>("session");
        QTest::addColumn<std::optional<double>>("weekly");
        QTest::addColumn<bool>("withError");
        QTest::newRow("no reading") << std::optional<double>() << std::optional<double>() << false;
        QTest::newRow("five-hour only") << std::optional<double>(40) << std::optional<double>() << false;
        QTest::newRow("both windows and an error")
            << std::optional<double>(40) << std::optional<double>(70) << true;
    }

    void accountRows()
    {
        QFETCH(std::optional<double>, session);
        QFETCH(std::optional<double>, weekly);
        QFETCH(bool, withError);
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("alice@example.com", true);
        // The lowercase subscription "max" appears as "Max" in the row.
        a.subscriptionType = "max";
        QHash<QUuid, UsageAPIResponse> usage;
        // Usage is stored only when some window has a figure, so the first row has no reading at
        // all.
        if (session || weekly)
            usage.insert(a.id, reading(session, weekly));
        QHash<QUuid, UsageErrorState> errors;
        if (withError)
            errors.insert(a.id, {false, true, "API Rate Limited. Try again later."});

        const WidgetAccountData row = snapshotOf(f, {a}, usage, errors).accounts.value(0);
        QCOMPARE(row.subscriptionType, QString("Max"));
        QVERIFY(row.isActive);
        QCOMPARE(row.sessionUtilization, session);
        // A session reset text appears exactly when the session window exists.
        QCOMPARE(row.sessionResetTime.has_value(), session.has_value());
        QCOMPARE(row.weeklyUtilization, weekly);
        QCOMPARE(row.weeklyResetTime, std::nullopt); // the weekly window has no reset time here
        QCOMPARE(row.hasError, withError);
        QCOMPARE(row.errorMessage,
                 withError ? std::optional<QString>("API Rate Limited. Try again later.") : std::nullopt);
    }

    void addressesMaskedUnlessShownInFull_data()
    {
        QTest::addColumn<QJsonValue>("showFullEmail");
        QTest::addColumn<QString>("email");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "ali*@*.com";
        QTest::newRow("off") << QJsonValue(false) << "ali*@*.com";
        QTest::newRow("on") << QJsonValue(true) << "alice@example.com";
        QTest::newRow("text yes") << QJsonValue("YES") << "alice@example.com";
        QTest::newRow("number 1") << QJsonValue(1) << "alice@example.com";
    }

    void addressesMaskedUnlessShownInFull()
    {
        QFETCH(QJsonValue, showFullEmail);
        QFETCH(QString, email);
        AppStateFixture f;
        // For an absent setting the key is left unset instead of being given an undefined value.
        if (!showFullEmail.isUndefined())
            f.defaults->setValue(pref::showFullEmail.key, showFullEmail);
        const WidgetAccountData row =
            snapshotOf(f, {AppStateFixture::claudeAccount("alice@example.com")}).accounts.value(0);
        QCOMPARE(row.email, email);
        // Without a custom label the display name is the same address, masked or not.
        QCOMPARE(row.displayName, email);
    }

    void everyClaudeAccountWhateverTheProfile()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com", true);
        Account c = AppStateFixture::codexAccount("c@example.com", true);
        // a and b are Claude accounts, both flagged active, and c is a Codex account. The profile
        // below holds only a.
        f.seedAccounts({a, c, b});
        Profile onlyA{QUuid::createUuid(), "A", "star", std::nullopt, {a.id}, {}};
        f.seedProfiles({onlyA}, onlyA.id);
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData())); // a cycle ends with a write of the snapshot
        const std::optional<WidgetData> written = writtenSnapshot(f);
        QVERIFY(written);
        const WidgetData& data = *written;
        // Both Claude accounts reach the snapshot despite the profile, Codex is left out, and each
        // keeps its active flag.
        QCOMPARE(data.accounts.size(), 2);
        QVERIFY(data.accounts.at(0).isActive);
        QVERIFY(data.accounts.at(1).isActive);
    }

    // The reset texts are the popover's countdowns, in the language chosen in Settings, and the
    // snapshot names that language for the host.
    void resetTextsInTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("session");
        QTest::newRow("English") << "en"
                                 << "en"
                                 << "4 hr 7 min";
        QTest::newRow("German") << "de"
                                << "de"
                                << "4 Std. 7 Min.";
        QTest::newRow("Japanese") << "ja"
                                  << "ja"
                                  << QString::fromUtf8("4時間7分");
    }
    void resetTextsInTheChosenLanguage()
    {
        QFETCH(QString, choice);
        QFETCH(QString, language);
        QFETCH(QString, session);
        AppStateFixture f;
        f.defaults->setValue(pref::appLanguage.key, choice);
        const QDateTime now = f.clock.now();
        const QDateTime weekly = now.addDays(3);
        Account a = AppStateFixture::claudeAccount("alice@example.com", true);
        UsageAPIResponse usage;
        // The session resets 4 h 7 min 30 s from now. The countdown drops the seconds, giving "4
        // hr 7 min" in English.
        usage.fiveHour = UsageWindow{40.0, now.addSecs(4 * 3600 + 7 * 60 + 30).toString(Qt::ISODate)};
        usage.sevenDay = UsageWindow{70.0, weekly.toString(Qt::ISODate)};
        const WidgetData data = snapshotOf(f, {a}, {{a.id, usage}});
        QCOMPARE(data.language, language);
        const WidgetAccountData row = data.accounts.value(0);
        QCOMPARE(row.sessionResetTime, std::optional<QString>(session));
        // The weekly reset is expected as LocaleFormat's weekday-and-time text for the chosen
        // locale in the system time zone.
        QCOMPARE(row.weeklyResetTime,
                 std::optional(LocaleFormat::weekdayTime(weekly, QLocale(choice), QTimeZone::systemTimeZone())));
    }

    // A language change rewrites the snapshot at once: the widgets follow without a refresh.
    void languageChangeRewritesTheSnapshot()
    {
        AppStateFixture f;
        f.seedAccounts({AppStateFixture::claudeAccount("a@example.com", true)});
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(writtenSnapshot(f)->language, QStringLiteral("en"));
        // Setting the language alone, with no further refreshData, rewrites the file.
        f.defaults->setValue(pref::appLanguage.key, QStringLiteral("ja"));
        const std::optional<WidgetData> written = writtenSnapshot(f);
        QVERIFY(written);
        QCOMPARE(written->language, QStringLiteral("ja"));
    }

    void writtenSnapshotReadsBack()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        a.customLabel = "Work";
        f.seedAccounts({a});
        f.setLiveClaudeLogin(a.email, "tok-a");
        f.setUsage("tok-a", AppStateFixture::usageJson(12.5, 30));
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.accountUsage().value(a.id).fiveHour->utilization, 12.5);

        const std::optional<WidgetData> decoded = writtenSnapshot(f);
        QVERIFY(decoded);
        // The written file decodes to exactly what a fresh snapshot of the state's Claude
        // accounts, readings, errors, cost and activity gives, because the virtual clock has not
        // moved in between.
        QCOMPARE(*decoded,
                 snapshotOf(f, state.accounts(AIProviderType::claudeCode), state.accountUsage(),
                            state.accountUsageErrors(), state.costSummary(), state.activityStats()));
        // The custom label "Work" takes the place of the address as the display name.
        QCOMPARE(decoded->accounts.at(0).displayName, QString("Work"));
        QVERIFY(f.home.logText().contains("[updateWidgetData] Widget data saved and timelines reloaded"));
    }

    // A folder in the snapshot's place: the log names the file and the reason, and claims no save.
    void failedWriteIsLogged()
    {
        AppStateFixture f;
        // A directory with a child sits at the snapshot's path, so the final rename fails. The log
        // then names the path and the rename step.
        QVERIFY(QDir().mkpath(f.widgetChannel.filePath() + "/inside"));
        const QList<Account> accounts;
        const QHash<QUuid, UsageAPIResponse> usage;
        const QHash<QUuid, UsageErrorState> errors;
        const CostSummary cost;
        const ActivityStats activity;
        const WidgetSnapshotWriter writer(f.widgetChannel, *f.defaults, f.clock);
        writer.write({accounts, usage, errors, cost, activity});
        const QByteArray log = f.home.logText();
        QVERIFY2(log.contains("[ERROR] [AppState] [updateWidgetData] Widget data not saved: " +
                              f.widgetChannel.filePath().toUtf8() + " cannot be written: rename: "),
                 log.constData());
        // No success line is logged after the failure.
        QVERIFY(!log.contains("Widget data saved"));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestWidgetSnapshot)
#include "TestWidgetSnapshot.moc"
