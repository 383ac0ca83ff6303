/*
 * Checks HeadlineLimits, which turns one account's usage, stored errors and running-session counts
 * from a PopoverSnapshot into an ordered list of LimitItem entries, and HeadlineLimitsView, which
 * draws that list. Each test fills a snapshot by hand and calls the claude, codex or antigravity
 * builder with a Context pinned to kNow. It then compares item kinds, labels, bar kinds, colours,
 * tips and texts. The helpers in the anonymous namespace build usage windows and limits and read
 * back kinds and labels. The two view tests pass builder output into a shown widget, and the first
 * checks that a second setItems keeps existing widgets and hides what is gone.
 */
#include "popover/HeadlineLimits.h"

#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "popover/HeadlineLimitsView.h"
#include "popover/StaleHintView.h"
#include "popover/StatusLineView.h"
#include "ui/HoverTip.h"
#include "ui/PopoverButton.h"
#include "ui/TextLabel.h"

#include "antigravity/AntigravityService.h"
#include "antigravity/AntigravityServiceError.h"
#include "codex/CodexServiceError.h"

#include <QSignalSpy>
#include <QTest>

// QTest::addColumn and QFETCH need these types known to the meta-type system; without the
// declarations the optional and LimitBarKind columns below would not compile.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(vondrel::LimitBarKind)

using namespace vondrel;
using namespace vondrel::test;
using Kind = LimitItem::Kind;

namespace {

// One fixed instant for every builder call, so reset countdowns and stale-hint ages come out the
// same on every run; UTC keeps them independent of the machine's zone.
const QDateTime kNow(QDate(2026, 3, 20), QTime(12, 0), QTimeZone::utc());

// Only now is set; every other Context field keeps its default, and tests that need another value,
// such as restartsAppServer, change it on a copy.
HeadlineLimits::Context context()
{
    HeadlineLimits::Context c;
    c.now = kNow;
    return c;
}

// Reduces a built list to its kinds so the order of a whole block can be checked in one QCOMPARE.
QList<Kind> kinds(const QList<LimitItem>& items)
{
    QList<Kind> out;
    for (const LimitItem& i : items)
        out << i.kind;
    return out;
}

// Only limitRow items contribute, so headers, hints, notices and status lines are skipped and the
// result lines up with the bars alone.
QStringList labels(const QList<LimitItem>& items)
{
    QStringList out;
    for (const LimitItem& i : items) {
        if (i.kind == Kind::limitRow)
            out << i.bar.label;
    }
    return out;
}

// resetsAt stays the raw string a service response would carry; the builder parses it, and an
// unreadable value gives a row without reset text rather than a failure.
UsageWindow window(std::optional<double> utilization, std::optional<QString> resetsAt = std::nullopt)
{
    UsageWindow w;
    w.utilization = utilization;
    w.resetsAt = resetsAt;
    return w;
}

// A weekly_scoped limit bound to one model name; passing nullopt as percent reaches the case where
// the row has no utilization to colour.
UsageLimit modelLimit(const QString& model, std::optional<double> percent)
{
    UsageLimit l;
    l.kind = QStringLiteral("weekly_scoped");
    l.percent = percent;
    UsageLimit::Scope scope;
    scope.model = UsageLimit::Model{model};
    l.scope = scope;
    return l;
}

// Leaving minutes empty means the window length is unknown, which makes the kind builders fall
// back as codexWindowKinds shows.
CodexUsage::Window codexWindow(double used, std::optional<int> minutes)
{
    CodexUsage::Window w;
    w.usedPercent = used;
    w.windowMinutes = minutes;
    return w;
}

// The id only has to differ between a group's two windows; isWeekly decides the row's label and
// where it is placed.
AntigravityUsage::Window agWindow(bool weekly, double used)
{
    AntigravityUsage::Window w;
    w.id = weekly ? QStringLiteral("w") : QStringLiteral("s");
    w.isWeekly = weekly;
    w.usedPercent = used;
    return w;
}

} // namespace

class TestHeadlineLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the process locale before any test so the English texts compared below are what
    // untranslated code produces; tests that need another language choose it through
    // PopoverTestEnvironment.
    void initTestCase() { qputenv("LANG", "en_US.UTF-8"); }

    void claudeFiveHourOnly()
    {
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        PopoverSnapshot s;
        UsageAPIResponse r;
        // The reset lies 90 minutes after kNow and carries fractional seconds the parser must
        // accept: 13:30:00.250 less 12:00 is 5400 s, the offset used in the reset comparison
        // below.
        r.fiveHour = window(42.7, QStringLiteral("2026-03-20T13:30:00.250Z"));
        // An empty ExtraUsage record still yields an extraUsage row; only a missing record drops
        // it, as modelLimitsWidenEveryLabel shows.
        r.extraUsage = ExtraUsage{};
        s.accountUsage.insert(a.id, r);
        // Sampled 30 s before kNow; the staleHint item carries this instant so the view can word
        // the reading's age.
        s.accountUsageSampledAt.insert(a.id, kNow.addSecs(-30));
        // A stored error is not shown while bars are drawn.
        s.accountUsageErrors.insert(a.id, {true, false, QStringLiteral("x")});

        const auto items = HeadlineLimits::claude(s, a, context());
        // Bars come first, then the extra-usage row, then the stale hint; the stored error adds no
        // statusLine while a bar is drawn.
        QCOMPARE(kinds(items), (QList<Kind>{Kind::limitRow, Kind::extraUsage, Kind::staleHint}));
        QCOMPARE(items[0].bar.label, QStringLiteral("5h"));
        QCOMPARE(items[0].barKind, LimitBarKind::session);
        // 22 is the label column width when only short window labels appear; a model label widens
        // it to 40 for every row.
        QCOMPARE(items[0].bar.labelWidth, 22.0);
        QCOMPARE(items[0].bar.reset,
                 std::optional<QString>(resetCountdownString(kNow.addSecs(5400), kNow, QTimeZone::utc())));
        // The colour is compared against a default MenuBarConfigValues, so the builder's Context
        // must carry the same default colours.
        QCOMPARE(items[0].bar.color,
                 MenuBarConfigValues().limitBarColor(LimitBarKind::session, 42.7, LimitBarContext::popover));
        QCOMPARE(items[2].sampledAt, std::optional<QDateTime>(kNow.addSecs(-30)));
    }

    void claudeWithoutWindowsShowsStatus()
    {
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        PopoverSnapshot s;
        // A reading with no windows at all falls back to one statusLine, and with no stored error
        // that line has no error attached.
        s.accountUsage.insert(a.id, UsageAPIResponse{});
        auto items = HeadlineLimits::claude(s, a, context());
        QCOMPARE(kinds(items), QList<Kind>{Kind::statusLine});
        QVERIFY(!items[0].error);

        // The first flag marks the error as expired; the message is empty, so the line's wording
        // comes from that flag alone.
        s.accountUsageErrors.insert(a.id, {true, false, QString()});
        items = HeadlineLimits::claude(s, a, context());
        QCOMPARE(items[0].error->isExpired, true);
        QCOMPARE(items[0].text, QStringLiteral("Session expired — re-login"));
    }

    void modelLimitsWidenEveryLabel()
    {
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        PopoverSnapshot s;
        UsageAPIResponse r;
        r.fiveHour = window(10, QStringLiteral("2026-03-20T13:00:00Z"));
        // An unreadable reset string must not drop the row; it only leaves the row without reset
        // text.
        r.sevenDay = window(20, QStringLiteral("not a date"));
        // The model label is longer than 5h or 7d, so the label column widens to 40 on every row,
        // keeping all bars aligned at the same start.
        r.limits = UsageLimitList{{modelLimit(QStringLiteral("Opus"), std::nullopt)}};
        s.accountUsage.insert(a.id, r);

        const auto items = HeadlineLimits::claude(s, a, context());
        QCOMPARE(labels(items), (QStringList{"5h", "7d", "Opus"}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(items[i].bar.labelWidth, 40.0);
        QVERIFY(items[0].bar.reset);  // without fractional seconds
        QVERIFY(!items[1].bar.reset); // unreadable
        QCOMPARE(items[2].tip, std::optional<QString>(QStringLiteral("Weekly limit for Opus")));
        QCOMPARE(items[2].barKind, LimitBarKind::weekly);
        // With no percent there is nothing to colour, so the model bar is transparent instead of
        // taking a weekly colour for zero.
        QCOMPARE(items[2].bar.color, QColor(Qt::transparent));
        // Window rows carry no tip; only the model row explains itself with Weekly limit for the
        // model name.
        QVERIFY(!items[0].tip);
        // No extra-usage record: no row.
        QCOMPARE(items.last().kind, Kind::staleHint);
        // Three bars and the stale hint make 4 items; with no extra-usage record there is no
        // fifth.
        QCOMPARE(items.size(), 4);
    }

    void extraUsageRow_data()
    {
        QTest::addColumn<std::optional<bool>>("enabled");
        QTest::addColumn<bool>("on");
        // An absent isEnabled reads as off, exactly as an explicit false does.
        QTest::newRow("absent flag") << std::optional<bool>() << false;
        QTest::newRow("false") << std::optional<bool>(false) << false;
        QTest::newRow("true") << std::optional<bool>(true) << true;
    }
    void extraUsageRow()
    {
        QFETCH(std::optional<bool>, enabled);
        QFETCH(bool, on);
        ExtraUsage e;
        e.isEnabled = enabled;
        QCOMPARE(HeadlineLimits::extraUsageRow(e)->on, on);
        // No record at all yields no row, which differs from a row that is present and off.
        QVERIFY(!HeadlineLimits::extraUsageRow(std::nullopt));
    }

    // Boundary of the window length: 10079 minutes stays a session window and 10080, seven days of
    // 1440 minutes, is weekly. With no length the primary falls back to session and the secondary
    // to weekly, while a known length gives both the same kind.
    void codexWindowKinds_data()
    {
        QTest::addColumn<std::optional<int>>("minutes");
        QTest::addColumn<LimitBarKind>("primary");
        QTest::addColumn<LimitBarKind>("secondary");
        QTest::newRow("none") << std::optional<int>() << LimitBarKind::session << LimitBarKind::weekly;
        QTest::newRow("300") << std::optional<int>(300) << LimitBarKind::session << LimitBarKind::session;
        QTest::newRow("10079") << std::optional<int>(10079) << LimitBarKind::session << LimitBarKind::session;
        QTest::newRow("10080") << std::optional<int>(10080) << LimitBarKind::weekly << LimitBarKind::weekly;
    }
    void codexWindowKinds()
    {
        QFETCH(std::optional<int>, minutes);
        QFETCH(LimitBarKind, primary);
        QFETCH(LimitBarKind, secondary);
        QCOMPARE(HeadlineLimits::codexPrimaryKind(codexWindow(1, minutes)), primary);
        QCOMPARE(HeadlineLimits::codexSecondaryKind(codexWindow(1, minutes)), secondary);
    }

    void codexBlock()
    {
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        PopoverSnapshot s;
        CodexUsage u;
        // The primary window is 10080 minutes long, so its bar kind and colour are weekly even
        // though it is the first row; its label comes from limitLabel, with 5h only as the
        // fallback.
        u.primary = codexWindow(30, 10080);
        // With no length the secondary falls back to the 7d label and the weekly kind.
        u.secondary = codexWindow(60, std::nullopt);
        s.codexUsage.insert(a.id, u);
        auto ctx = context();

        auto items = HeadlineLimits::codex(s, a, ctx);
        QCOMPARE(kinds(items), (QList<Kind>{Kind::limitRow, Kind::limitRow, Kind::staleHint}));
        QCOMPARE(items[0].bar.label, limitLabel(u.primary->windowMinutes, QStringLiteral("5h")));
        QCOMPARE(items[0].barKind, LimitBarKind::weekly);
        // ctx.colors is used for the expected colour, so the check holds whatever default colours
        // the Context carries.
        QCOMPARE(items[0].bar.color,
                 ctx.colors.limitBarColor(LimitBarKind::weekly, 30, LimitBarContext::popover));
        QCOMPARE(items[1].bar.label, QStringLiteral("7d"));
        QCOMPARE(items[1].barKind, LimitBarKind::weekly);

        // With an error the bars stay and the settings link joins them.
        s.codexUsageErrors.insert(a.id, {false, false, QStringLiteral("HTTP 500")});
        items = HeadlineLimits::codex(s, a, ctx);
        QCOMPARE(kinds(items),
                 (QList<Kind>{Kind::limitRow, Kind::limitRow, Kind::staleHint, Kind::settingsLink}));
        QCOMPARE(items[3].section, QStringLiteral("codex"));
        QCOMPARE(items[3].text, QStringLiteral("Open Codex settings"));

        // A request that got no answer: the settings cannot help, so no link.
        UsageErrorState offline(false, false, QStringLiteral("No network connection."));
        offline.isNetwork = true;
        s.codexUsageErrors.insert(a.id, offline);
        items = HeadlineLimits::codex(s, a, ctx);
        QCOMPARE(kinds(items), (QList<Kind>{Kind::limitRow, Kind::limitRow, Kind::staleHint}));
        // The same rule holds with no usage at all; the usage is put back afterwards so the next
        // case starts from a reading.
        s.codexUsage.clear();
        QVERIFY(!kinds(HeadlineLimits::codex(s, a, ctx)).contains(Kind::settingsLink));
        s.codexUsage.insert(a.id, u);

        // No reading: the expiry waits for the CLI.
        s.codexUsage.clear();
        // Expired and no reading: the statusLine words the wait and the settings link follows it,
        // since the network flag is not set in this state.
        s.codexUsageErrors.insert(a.id, {true, false, QString()});
        items = HeadlineLimits::codex(s, a, ctx);
        QCOMPARE(kinds(items), (QList<Kind>{Kind::statusLine, Kind::settingsLink}));
        QCOMPARE(items[0].text, QStringLiteral("Waiting for the Codex CLI to refresh its session"));
    }

    // Zero sessions give no note, while one and three differ in number agreement. The desktop note
    // appears only when the desktop process runs and restartsAppServer is false; the app, restart
    // on row expects nothing.
    void codexNotes_data()
    {
        QTest::addColumn<int>("sessions");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<QStringList>("notes");
        const QString one =
            QStringLiteral("1 Codex session running — restart it to use the switched account");
        const QString three =
            QStringLiteral("3 Codex sessions running — restart them to use the switched account");
        const QString app = QStringLiteral(
            "Codex app-server or ChatGPT (Codex) running — they keep the previous account until restarted");
        QTest::newRow("0") << 0 << false << true << QStringList{};
        QTest::newRow("1") << 1 << false << true << QStringList{one};
        QTest::newRow("3") << 3 << false << true << QStringList{three};
        QTest::newRow("app, restart on") << 0 << true << true << QStringList{};
        QTest::newRow("app, restart off") << 0 << true << false << QStringList{app};
    }
    void codexNotes()
    {
        QFETCH(int, sessions);
        QFETCH(bool, desktop);
        QFETCH(bool, restarts);
        QFETCH(QStringList, notes);
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        PopoverSnapshot s;
        s.runningCodexSessions = sessions;
        s.codexDesktopRunning = desktop;
        auto ctx = context();
        ctx.restartsAppServer = restarts;
        QStringList shown;
        // Only notice items are compared, so whatever else the builder makes for an otherwise
        // empty snapshot does not affect the result.
        for (const LimitItem& i : HeadlineLimits::codex(s, a, ctx)) {
            if (i.kind == Kind::notice)
                shown << i.text;
        }
        QCOMPARE(shown, notes);
    }

    void unmanagedLinksFollowTheChosenLanguage()
    {
        PopoverTestEnvironment env;
        env.chooseLanguage(QStringLiteral("de"));
        const Account c = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        const Account g = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        PopoverSnapshot s;
        // The link depends on errorMessage equalling the unmanaged-login text in the chosen
        // language, not on an error code carried in the snapshot.
        s.errorMessage = CodexServiceError::unmanagedLogin(std::nullopt).errorDescription();
        // Guards the test itself: if German had no translation both strings would be equal and the
        // negative check further down would prove nothing.
        QVERIFY(
            s.errorMessage !=
            QString::fromUtf8(CodexServiceError::unmanagedLogin(std::nullopt).what())); // really translated
        QCOMPARE(HeadlineLimits::codex(s, c, context()).last().kind, Kind::settingsLink);
        // The codex refusal text does not put a link into an antigravity block, even though the
        // same errorMessage is shown.
        QVERIFY(!kinds(HeadlineLimits::antigravity(s, g, true, context())).contains(Kind::settingsLink));

        // The English text does not match once German is chosen.
        s.errorMessage = QString::fromUtf8(CodexServiceError::unmanagedLogin(std::nullopt).what());
        QVERIFY(!kinds(HeadlineLimits::codex(s, c, context())).contains(Kind::settingsLink));

        // The antigravity block matches its own service's unmanaged-login text and points its link
        // at its own settings section.
        s.errorMessage = AntigravityServiceError::unmanagedLogin(std::nullopt).errorDescription();
        QCOMPARE(HeadlineLimits::antigravity(s, g, true, context()).last().section,
                 QStringLiteral("antigravity"));
    }

    // A trailing Models or models word is removed once, leaving the name before it as the header;
    // a name that is only that word keeps it, and a name without it is unchanged.
    void groupHeader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("header");
        QTest::newRow("Models") << "Gemini Models"
                                << "Gemini";
        QTest::newRow("models") << "Claude models"
                                << "Claude";
        QTest::newRow("word only") << "Models"
                                   << "Models";
        QTest::newRow("once") << "A Models Models"
                              << "A Models";
        QTest::newRow("none") << "Gemini Pro"
                              << "Gemini Pro";
    }
    void groupHeader()
    {
        QFETCH(QString, name);
        QFETCH(QString, header);
        QCOMPARE(HeadlineLimits::groupHeader(name), header);
    }

    void antigravityBlock()
    {
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        PopoverSnapshot s;
        const QString readOnly =
            QStringLiteral("Usage is read only for the live account; this is the last reading.");

        // Not live, nothing cached: the waiting line only.
        auto items = HeadlineLimits::antigravity(s, a, false, context());
        QCOMPARE(kinds(items), QList<Kind>{Kind::statusLine});
        QVERIFY(!items[0].error);

        AntigravityUsage u;
        // The first group lists its weekly window before its session window; the expected order
        // puts the 5h row first, so the builder sorts rather than copying the input order.
        u.groups = {{QStringLiteral("Gemini Models"), {agWindow(true, 70), agWindow(false, 20)}},
                    {QStringLiteral("Claude"), {agWindow(true, 5)}}};
        s.antigravityUsage.insert(a.id, u);
        // Second flag set on the error: the bars stay, and after the stale hint come a statusLine
        // holding the message and then the read-only notice.
        s.antigravityUsageErrors.insert(a.id, {false, true, QStringLiteral("Slow down")});
        items = HeadlineLimits::antigravity(s, a, false, context());
        QCOMPARE(kinds(items),
                 (QList<Kind>{Kind::groupHeader, Kind::limitRow, Kind::limitRow, Kind::groupHeader,
                              Kind::limitRow, Kind::staleHint, Kind::statusLine, Kind::notice}));
        QCOMPARE(items[0].text, QStringLiteral("Gemini"));
        QCOMPARE(items[1].bar.label, QStringLiteral("5h"));
        // utilization 20 is the session window's usedPercent, so the rows were reordered with
        // their values, not just relabelled.
        QCOMPARE(items[1].bar.utilization, std::optional<double>(20));
        QCOMPARE(items[2].bar.label, QStringLiteral("7d"));
        QCOMPARE(items[4].bar.label, QStringLiteral("7d"));
        QCOMPARE(items[6].error->message, QStringLiteral("Slow down"));
        QCOMPARE(items[7].text, readOnly);

        // A reading without groups: no waiting line, still the read-only note.
        s.antigravityUsage.insert(a.id, AntigravityUsage{});
        s.antigravityUsageErrors.clear();
        s.runningAntigravitySessions = 2;
        s.antigravityAppRunning = true;
        auto ctx = context();
        // With restartsAntigravityApp false the running app gets its own notice and the session
        // count another, both after the read-only note.
        ctx.restartsAntigravityApp = false;
        items = HeadlineLimits::antigravity(s, a, false, ctx);
        QCOMPARE(kinds(items), (QList<Kind>{Kind::notice, Kind::notice, Kind::notice}));
        QCOMPARE(items[1].text,
                 QStringLiteral("2 agy sessions running — restart them to use the switched account"));
        QCOMPARE(items[2].text,
                 QStringLiteral("Antigravity is running — it keeps the previous account until restarted"));
        // The same snapshot with the third argument true drops the read-only note, leaving the two
        // running notices.
        QCOMPARE(HeadlineLimits::antigravity(s, a, true, ctx).size(), 2);
    }

    // The share the tool reports, as the popover's bar writes it: a fraction that leaves a
    // whole percent reads that percent; only a real part of a percent is cut off.
    void antigravityShareReadsAsTheWholePercent_data()
    {
        QTest::addColumn<QByteArray>("remaining");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.8") << QByteArray("0.8") << "20%";
        QTest::newRow("0.9") << QByteArray("0.9") << "10%";
        QTest::newRow("0.55") << QByteArray("0.55") << "45%";
        QTest::newRow("0.7") << QByteArray("0.7") << "30%";
        QTest::newRow("0.3") << QByteArray("0.3") << "70%";
        QTest::newRow("0.999") << QByteArray("0.999") << "0%";
        QTest::newRow("0.001") << QByteArray("0.001") << "99%";
        QTest::newRow("1") << QByteArray("1") << "0%";
        QTest::newRow("0") << QByteArray("0") << "100%";
    }
    void antigravityShareReadsAsTheWholePercent()
    {
        QFETCH(QByteArray, remaining);
        QFETCH(QString, shown);
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        PopoverSnapshot s;
        // The JSON goes through parseUsage so the fraction takes the same route as a real reading.
        // Worked case: 1 − 0.9 in double precision is just below 0.1, so cutting 100 times that
        // value plainly would give 9% instead of the 10% the row expects.
        s.antigravityUsage.insert(
            a.id, AntigravityService::parseUsage(
                      R"({"status":"SUCCESS","command":{"data":{"groups":[{"name":"Gemini","buckets":[)"
                      R"({"id":"pro-weekly","remaining_fraction":)" +
                          remaining + "}]}]}}}",
                      0));
        const QList<LimitItem> items = HeadlineLimits::antigravity(s, a, true, context());
        QCOMPARE(kinds(items), (QList<Kind>{Kind::groupHeader, Kind::limitRow, Kind::staleHint}));
        // percentText is the text the drawn bar shows, so the check covers the whole path from
        // remaining_fraction to the visible percent.
        QCOMPARE(LimitBar::percentText(items[1].bar.utilization), shown);
    }

    void antigravityLinkOnlyForUnmanagedError()
    {
        PopoverTestEnvironment env;
        const Account a = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        PopoverSnapshot s;
        // A generic failure message adds no link; only the service's own unmanaged-login text
        // does.
        s.antigravityUsageErrors.insert(a.id, {false, false, QStringLiteral("agy failed")});
        QVERIFY(!kinds(HeadlineLimits::antigravity(s, a, true, context())).contains(Kind::settingsLink));
        s.antigravityUsageErrors.insert(
            a.id, {false, false, AntigravityServiceError::unmanagedLogin(std::nullopt).errorDescription()});
        QVERIFY(kinds(HeadlineLimits::antigravity(s, a, true, context())).contains(Kind::settingsLink));
    }

    void viewDrawsAndUpdatesInPlace()
    {
        PopoverTestEnvironment env;
        // The view reads time from env.clock, apart from the builder's Context, so both are pinned
        // to kNow and the hint reads two minutes.
        env.clock.setNow(kNow);
        const Account a = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        PopoverSnapshot s;
        CodexUsage u;
        u.primary = codexWindow(30, 300);
        u.secondary = codexWindow(80, 10080);
        s.codexUsage.insert(a.id, u);
        s.codexUsageSampledAt.insert(a.id, kNow.addSecs(-120));
        // Second flag set and no network flag, so the link sits at index 3 after the two bars and
        // the hint; three sessions add a notice after it.
        s.codexUsageErrors.insert(a.id, {false, true, QStringLiteral("Rate limited")});
        s.runningCodexSessions = 3;
        HeadlineLimitsView view(env.environment);
        view.setItems(HeadlineLimits::codex(s, a, context()), a, false);
        // heightForWidth gives the height the items need at 320 wide, so nothing is clipped in the
        // saved rendering.
        view.resize(320, view.heightForWidth(320));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Kept to compare pointers after the second setItems, proving the bar widget is reused.
        QWidget* firstBar = view.widgetAt(0);
        auto* hint = qobject_cast<StaleHintView*>(view.widgetAt(2));
        QVERIFY(hint && hint->isVisible());
        // Sampled 120 s before kNow; only the start and end are checked so the wording in between
        // may vary.
        QVERIFY(hint->label()->text().startsWith(QStringLiteral("Updated 2 min")));
        QVERIFY(hint->label()->text().endsWith(QStringLiteral(" ago")));
        saveRendering(view.grab().toImage(), QStringLiteral("headline-limits-codex"));

        // The link asks for the Codex tab.
        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        auto* link = qobject_cast<PopoverButton*>(view.widgetAt(3));
        QVERIFY(link);
        // A click on the link emits one openSettings request whose text names the section, here
        // codex.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(requested.size(), 1);
        const auto request = requested[0][0].value<PopoverActions::Request>();
        QCOMPARE(request.operation, PopoverActions::Operation::openSettings);
        QCOMPARE(request.text, std::optional<QString>(QStringLiteral("codex")));

        // A new reading keeps the bars and drops what is no longer there.
        s.codexUsageErrors.clear();
        s.runningCodexSessions = 0;
        s.codexUsageSampledAt.insert(a.id, kNow.addSecs(-10));
        view.setItems(HeadlineLimits::codex(s, a, context()), a, false);
        QCOMPARE(view.widgetAt(0), firstBar);
        QCOMPARE(view.items().size(), 3);
        QVERIFY(!hint->isVisible());
    }

    void modelRowTip()
    {
        PopoverTestEnvironment env;
        env.clock.setNow(kNow);
        const Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        PopoverSnapshot s;
        UsageAPIResponse r;
        r.sevenDay = window(55, QStringLiteral("2026-03-24T08:00:00Z"));
        // The 7d row comes first and the model row second, so the model row is widget 1; only a
        // row with a tip gets a HoverTip child.
        r.limits = UsageLimitList{{modelLimit(QStringLiteral("Sonnet"), 12)}};
        ExtraUsage e;
        e.isEnabled = true;
        r.extraUsage = e;
        s.accountUsage.insert(a.id, r);
        HeadlineLimitsView view(env.environment);
        view.setItems(HeadlineLimits::claude(s, a, context()), a, false);
        view.resize(320, view.heightForWidth(320));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget* model = view.widgetAt(1);
        QVERIFY(!view.widgetAt(0)->findChild<HoverTip*>());
        auto* tip = model->findChild<HoverTip*>();
        QVERIFY(tip);
        QTest::mouseMove(model);
        // QTRY_VERIFY polls until the hover state is set instead of expecting it as soon as
        // mouseMove returns.
        QTRY_VERIFY(tip->isHovering());
        QCOMPARE(tip->tip(), QStringLiteral("Weekly limit for Sonnet"));
        saveRendering(view.grab().toImage(), QStringLiteral("headline-limits-claude"));
    }
};

QTEST_MAIN(TestHeadlineLimits)
#include "TestHeadlineLimits.moc"
