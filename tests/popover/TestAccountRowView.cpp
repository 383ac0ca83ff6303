/*
 * Tests the popover's account row on two levels: the AccountRowContent built from an account and a
 * PopoverSnapshot, and the AccountRowView widget that draws it. Each test fills a snapshot with
 * usage readings for one provider (Claude, Codex or Antigravity) and derives content at the fixed
 * instant kNow in UTC. It then checks the bars, labels, tip lines, error icon and stale hint. Many
 * tests also put the same account in a shown window through shownRow and check that the widget's
 * visibility and texts match the content. init builds a fresh PopoverTestEnvironment with its
 * clock at kNow and cleanup drops it, so countdowns and ages come out exact. Other tests drive the
 * row through PopoverActions signals, a real AppState fixture, the label editor and the removal
 * model, and several save renderings.
 */
#include "popover/AccountRowView.h"

#include "AppStateFixture.h"
#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "core/EmailMasking.h"
#include "popover/AccountActionItems.h"
#include "popover/AccountActionsHost.h"
#include "popover/AccountActionsMenu.h"
#include "popover/AccountActionsModel.h"
#include "popover/AccountLabelEditor.h"
#include "popover/NameLabel.h"
#include "shared/SystemColors.h"
#include "ui/Badge.h"
#include "ui/LimitBar.h"
#include "ui/MenuBarConfig.h"
#include "ui/PopoverButton.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include "core/Preferences.h"
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

namespace {

using Request = PopoverActions::Request;
using Operation = PopoverActions::Operation;
using Block = AccountRowContent::UsageBlock;
using UsageErrorState = PopoverSnapshot::UsageErrorState;

// Fixed UTC instant that every test treats as now. The environment clock and the content helper
// both use it, so reset countdowns and sample ages are exact.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Formats a time as ISO-8601 UTC text, the form usage readings store reset times in. It can add
// milliseconds, so a test can check that the fractional form reads as the same instant.
QString iso(const QDateTime& at, bool fraction = false)
{
    // Converting with toUTC first keeps the literal Z suffix true even for an input in another
    // zone.
    return at.toUTC().toString(fraction ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                        : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// Builds a weekly limit scoped to one named model. A nullopt percent and reset give a tip line of
// just a dash, as the Sonnet case in claudeReadingsAndTip shows.
UsageLimit modelLimit(const QString& model, std::optional<double> percent, std::optional<QString> resetsAt)
{
    UsageLimit l;
    l.kind = QStringLiteral("weekly_scoped");
    l.percent = percent;
    l.resetsAt = std::move(resetsAt);
    l.scope = UsageLimit::Scope{UsageLimit::Model{model}};
    return l;
}

// Expected countdown text for a reset at `at`, made by the same resetCountdownString at kNow in
// UTC, so tests compare against it and need not hard-code every form.
QString countdown(const QDateTime& at)
{
    return resetCountdownString(at, kNow, QTimeZone::utc());
}

} // namespace

// Qt Test class: each private slot is one test, init and cleanup run around each, and a slot named
// with _data feeds rows to the slot of the same name.
class TestAccountRowView : public QObject {
    Q_OBJECT

    std::unique_ptr<PopoverTestEnvironment> m_env;

    // Derives row content at kNow in UTC. `full` is the show-full-address flag: when false, the
    // tip's first line is the masked address.
    AccountRowContent content(const Account& account, const PopoverSnapshot& snapshot, bool full = false)
    {
        return AccountRowContent::make(account, snapshot, full, kNow, QTimeZone::utc());
    }

    // A row in a window of the popover's width, shown, fed `snapshot`.
    std::unique_ptr<QWidget> shownRow(const Account& account, const PopoverSnapshot& snapshot,
                                      AccountRowView** row)
    {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Margins of 14 on both sides leave the row 372 wide inside the 400-wide window.
        layout->setContentsMargins(14, 0, 14, 0);
        *row = new AccountRowView(m_env->environment, account, window.get());
        (*row)->setSnapshot(snapshot);
        // The stretch below the row holds it at its preferred height at the top, instead of
        // spreading it over the 120 px.
        layout->addWidget(*row);
        layout->addStretch(1);
        window->resize(400, 120);
        window->show();
        // A window that is never exposed only logs a warning, so the caller's own visibility
        // checks decide the test.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("row window not exposed");
        // The caller owns the window. The row is its child and is destroyed with it, so the
        // returned pointer must be kept for as long as `row` is used.
        return window;
    }

    // Resizes the row's window to its preferred height at 400 wide, lets pending layout and paint
    // events run, then saves a grab of the row alone under `name`.
    void shoot(AccountRowView* row, const QString& name)
    {
        QWidget* window = row->window();
        window->adjustSize();
        window->resize(400, window->sizeHint().height());
        // Processing events applies the resize before the grab; without it the image could show
        // the old geometry.
        QApplication::processEvents();
        saveRendering(row->grab().toImage(), name);
    }

private Q_SLOTS:
    // A new environment for every test stops preference, language and clock changes from carrying
    // over into the next test.
    void init()
    {
        m_env = std::make_unique<PopoverTestEnvironment>();
        m_env->clock.setNow(kNow);
    }
    // Windows held by a test body are unique_ptr or stack locals destroyed when the test function
    // returns, which is before this runs, so no row outlives the environment it was built with.
    void cleanup() { m_env.reset(); }

    // Claude readings with both windows and two model limits. The five-hour bar leads, and the tip
    // lists the address, the 5h reset, the 7d line and one line per model limit.
    void claudeReadingsAndTip()
    {
        const Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("alice@example.com"));
        // This reset is 2 h 30 min after kNow, which countdown renders as "2 hr 30 min" (checked
        // below).
        const QDateTime fiveReset = kNow.addSecs(2 * 3600 + 30 * 60);
        const QDateTime weekReset = kNow.addDays(2);
        UsageAPIResponse usage;
        // The 5h reset is stored with milliseconds and must still read as the same instant.
        usage.fiveHour = UsageWindow{63.7, iso(fiveReset, true)};
        usage.sevenDay = UsageWindow{42.9, iso(weekReset)};
        // Sonnet has neither a percent nor a reset, so its tip line is only a dash.
        usage.limits = UsageLimitList{{modelLimit(QStringLiteral("Opus"), 10.5, iso(weekReset)),
                                       modelLimit(QStringLiteral("Sonnet"), std::nullopt, std::nullopt)}};
        PopoverSnapshot s;
        s.accounts = {account};
        s.accountUsage.insert(account.id, usage);

        const AccountRowContent c = content(account, s);
        QCOMPARE(c.usageBlock, Block::fiveHourBar);
        QCOMPARE(c.fiveHour->label, QStringLiteral("5h"));
        QCOMPARE(c.fiveHour->kind, LimitBarKind::session);
        QCOMPARE(c.fiveHour->utilization, std::optional<double>(63.7));
        QCOMPARE(c.sevenDay->kind, LimitBarKind::weekly);
        QCOMPARE(countdown(fiveReset), QStringLiteral("2 hr 30 min"));
        // Percentages are cut down, not rounded: 42.9 gives 42% and 10.5 gives 10%. The 5h line
        // carries only its reset, not its reading.
        const QStringList lines{
            maskedAsEmailAddress(account.email),
            QStringLiteral("5h resets in 2 hr 30 min"),
            QStringLiteral("7d: 42% · resets ") + countdown(weekReset),
            QStringLiteral("Opus: 10% · resets ") + countdown(weekReset),
            QStringLiteral("Sonnet: —"),
        };
        QCOMPARE(c.tipText.split(QLatin1Char('\n')), lines);
        // The 63.7 five-hour reading is already on the bar, so it must not appear anywhere in the
        // tip.
        QVERIFY(!c.tipText.contains(QStringLiteral("63")));

        // With the preference on, the address is shown whole.
        QCOMPARE(content(account, s, true).tipText.section(QLatin1Char('\n'), 0, 0), account.email);
    }

    // In French the tip lines put a space before the colon, and the provider status texts are
    // translated.
    void tipLinesInTheChosenLanguage()
    {
        m_env->chooseLanguage(QStringLiteral("fr"));
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        CodexUsage usage;
        // The only reading is a secondary window of 10080 minutes, so the tip holds the address
        // and one 7d line; section from index 1 drops the address.
        usage.secondary = CodexUsage::Window{12, 10080, std::nullopt};
        PopoverSnapshot s;
        s.codexUsage.insert(account.id, usage);
        QCOMPARE(content(account, s).tipText.section(QLatin1Char('\n'), 1), QStringLiteral("7d : 12%"));
        QCOMPARE(GroupStatusRows::expiredText(account.provider),
                 QStringLiteral("En attente du renouvellement de session par la CLI Codex"));
    }

    // Claude tip lines after the address, for edge readings. A missing or unreadable reset text
    // drops the reset line, and a weekly figure that is not finite shows a dash.
    void tipLines_data()
    {
        QTest::addColumn<QVariant>("fiveReset");   // invalid: none; a text as stored
        QTest::addColumn<double>("weekly");        // NaN stands for absent
        QTest::addColumn<QVariant>("weeklyReset"); // invalid: none
        QTest::addColumn<QStringList>("expected"); // lines after the address
        // One hour after kNow, so the 5h line reads "1 hr 0 min" with the zero minutes kept.
        const QString later = iso(kNow.addSecs(3600));
        QTest::newRow("no 5h reset, weekly 42.9 without reset")
            << QVariant() << 42.9 << QVariant() << QStringList{QStringLiteral("7d: 42%")};
        QTest::newRow("weekly absent")
            << QVariant(later) << std::nan("") << QVariant()
            << QStringList{QStringLiteral("5h resets in 1 hr 0 min"), QStringLiteral("7d: —")};
        // Neither "soon" nor a date with a space for the T and no zone gives a time, so both reset
        // lines vanish and only the weekly figure is left; 99.99 is cut down to 99.
        QTest::newRow("unreadable reset times")
            << QVariant(QStringLiteral("soon")) << 99.99 << QVariant(QStringLiteral("2026-03-10 13:00"))
            << QStringList{QStringLiteral("7d: 99%")};
        // The expected text comes from LimitBar::percentText, so the tip formats an out-of-range
        // figure the same way the bar does.
        QTest::newRow("huge and negative readings stay safe")
            << QVariant() << 1e300 << QVariant()
            << QStringList{QStringLiteral("7d: ") + LimitBar::percentText(1e300)};
        // Infinity is treated like an absent reading and shows a dash.
        QTest::newRow("infinite") << QVariant() << std::numeric_limits<double>::infinity() << QVariant()
                                  << QStringList{QStringLiteral("7d: —")};
    }
    // The five-hour reading is always 5, so only a reset can produce a 5h line. The test compares
    // every tip line after the first, which is the address.
    void tipLines()
    {
        QFETCH(QVariant, fiveReset);
        QFETCH(double, weekly);
        QFETCH(QVariant, weeklyReset);
        QFETCH(QStringList, expected);
        const Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("bob@example.com"));
        UsageAPIResponse usage;
        usage.fiveHour =
            UsageWindow{5, fiveReset.isValid() ? std::optional(fiveReset.toString()) : std::nullopt};
        usage.sevenDay =
            UsageWindow{std::isnan(weekly) ? std::nullopt : std::optional(weekly),
                        weeklyReset.isValid() ? std::optional(weeklyReset.toString()) : std::nullopt};
        PopoverSnapshot s;
        s.accountUsage.insert(account.id, usage);
        QStringList lines = content(account, s).tipText.split(QLatin1Char('\n'));
        // Dropping the masked address means the data rows need not spell it out.
        lines.removeFirst();
        QCOMPARE(lines, expected);
    }

    // Codex windows get their label and bar kind from their length in minutes, not from being
    // primary or secondary.
    void codexReadings()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        CodexUsage usage;
        // A 10080-minute primary window is weekly, so the leading bar gets the weekly kind and the
        // 7d label. Its reset 600 s ahead reads "10 min".
        usage.primary = CodexUsage::Window{30, 10080, kNow.addSecs(600)};
        // This secondary window has no windowMinutes and is still expected to carry the 7d label
        // and the weekly kind.
        usage.secondary = CodexUsage::Window{12, std::nullopt, std::nullopt};
        PopoverSnapshot s;
        s.codexUsage.insert(account.id, usage);
        AccountRowContent c = content(account, s);
        QCOMPARE(c.fiveHour->kind, LimitBarKind::weekly);
        // The label comes from limitLabel on the window's length with "5h" as the fallback
        // argument. With 10080 minutes it gives "7d".
        QCOMPARE(c.fiveHour->label, limitLabel(usage.primary->windowMinutes, QStringLiteral("5h")));
        QCOMPARE(c.fiveHour->label, QStringLiteral("7d"));
        QCOMPARE(c.sevenDay->kind, LimitBarKind::weekly);
        QCOMPARE(c.sevenDay->label, QStringLiteral("7d"));
        QCOMPARE(c.tipText.split(QLatin1Char('\n')).mid(1),
                 (QStringList{QStringLiteral("7d resets in 10 min"), QStringLiteral("7d: 12%")}));

        // Windows of 300 and 1440 minutes both count as session windows: both bars turn session
        // kind, and the second is labelled 24h.
        usage.primary = CodexUsage::Window{30, 300, std::nullopt};
        usage.secondary = CodexUsage::Window{12, 1440, std::nullopt};
        // QHash::insert replaces the earlier reading stored under the same id.
        s.codexUsage.insert(account.id, usage);
        c = content(account, s);
        QCOMPARE(c.fiveHour->kind, LimitBarKind::session);
        QCOMPARE(c.sevenDay->kind, LimitBarKind::session);
        QCOMPARE(c.sevenDay->label, QStringLiteral("24h"));
    }

    // The Claude group holds the highest reading, 80, above Gemini's 30. The expected bars are
    // that group's unflagged 80 on the leading bar and its flagged 55 on the 7d bar.
    void antigravityTakesTheTightestGroup()
    {
        const Account account = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        AntigravityUsage usage;
        usage.groups = {
            AntigravityUsage::Group{QStringLiteral("Gemini Models"),
                                    {AntigravityUsage::Window{QStringLiteral("a"), false, 30, {}}}},
            AntigravityUsage::Group{QStringLiteral("Claude Models"),
                                    {AntigravityUsage::Window{QStringLiteral("b"), false, 80, {}},
                                     AntigravityUsage::Window{QStringLiteral("c"), true, 55, {}}}}};
        PopoverSnapshot s;
        s.antigravityUsage.insert(account.id, usage);
        const AccountRowContent c = content(account, s);
        QCOMPARE(c.fiveHour->utilization, std::optional<double>(80));
        QCOMPARE(c.sevenDay->utilization, std::optional<double>(55));
        QCOMPARE(c.sevenDay->label, QStringLiteral("7d"));
    }

    // Decision table for the row's usage area. A five-hour reading wins over any error; failing
    // that, an error shows an icon whose symbol, tone and tip depend on the error kind; failing
    // that, the weekly bar stands alone; otherwise the area is empty.
    void usageBlock_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<bool>("fiveHour");
        QTest::addColumn<bool>("weekly");
        QTest::addColumn<int>("error"); // 0 none, 1 rate limited, 2 expired, 3 both, 4 other
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("tip"); // error tip, or "weekly" for the weekly tip, "" none
        const int claude = int(AIProviderType::claudeCode);
        const int codex = int(AIProviderType::codex);
        const int ag = int(AIProviderType::antigravity);
        const int red = int(CardTone::red);
        const int yellow = int(CardTone::yellow);
        // "bar" matches neither "weekly" nor the empty string, so the only tip check is that the
        // row and the content agree.
        QTest::newRow("5h hides an error") << claude << true << true << 1 << int(Block::fiveHourBar)
                                           << QString() << red << QStringLiteral("bar");
        QTest::newRow("rate limited")
            << claude << false << true << 1 << int(Block::errorIcon) << QStringLiteral("timer") << red
            << QStringLiteral("Too many requests");
        // With both flags set the expired message outranks the rate-limit one, and the tone turns
        // yellow while the symbol stays the timer.
        QTest::newRow("rate limited and expired")
            << claude << false << false << 3 << int(Block::errorIcon) << QStringLiteral("timer") << yellow
            << QStringLiteral("Session expired — re-login");
        // Codex has its own expired text. The stored message "ignored" is not used once a flag is
        // set.
        QTest::newRow("expired codex") << codex << false << false << 2 << int(Block::errorIcon)
                                       << QStringLiteral("exclamationmark.triangle") << yellow
                                       << QStringLiteral("Waiting for the Codex CLI to refresh its session");
        QTest::newRow("expired antigravity") << ag << false << false << 2 << int(Block::errorIcon)
                                             << QStringLiteral("exclamationmark.triangle") << yellow
                                             << QStringLiteral("Session expired — re-login");
        // Error 4 sets no flag, so the stored message becomes the tip, kept as the raw text
        // "<b>500</b>".
        QTest::newRow("other error") << codex << false << false << 4 << int(Block::errorIcon)
                                     << QStringLiteral("xmark.circle") << red << QStringLiteral("<b>500</b>");
        // A weekly reading alone gives the weekly block and a tip of the address plus "7d: 70%".
        QTest::newRow("weekly only") << claude << false << true << 0 << int(Block::weeklyBar) << QString()
                                     << red << QStringLiteral("weekly");
        // Codex with no windows and no error: empty block and no tip at all.
        QTest::newRow("nothing") << codex << false << false << 0 << int(Block::empty) << QString() << red
                                 << QString();
    }
    // Builds the provider's reading from the flags and records the error in that provider's error
    // map. It then checks the content, and after that the shown row, against the same case.
    void usageBlock()
    {
        QFETCH(int, provider);
        QFETCH(bool, fiveHour);
        QFETCH(bool, weekly);
        QFETCH(int, error);
        QFETCH(int, block);
        QFETCH(QString, symbol);
        QFETCH(int, tone);
        QFETCH(QString, tip);
        const Account account = makeAccount(AIProviderType(provider), QStringLiteral("u@example.com"));
        PopoverSnapshot s;
        s.accounts = {account};
        switch (AIProviderType(provider)) {
        case AIProviderType::claudeCode: {
            UsageAPIResponse u;
            if (fiveHour)
                u.fiveHour = UsageWindow{20, std::nullopt};
            if (weekly)
                u.sevenDay = UsageWindow{70, std::nullopt};
            s.accountUsage.insert(account.id, u);
            break;
        }
        case AIProviderType::codex: {
            CodexUsage u;
            if (fiveHour)
                u.primary = CodexUsage::Window{20, 300, std::nullopt};
            if (weekly)
                u.secondary = CodexUsage::Window{70, 10080, std::nullopt};
            s.codexUsage.insert(account.id, u);
            break;
        }
        // Antigravity gets an empty reading whatever the flags say; its table rows set neither
        // flag anyway.
        case AIProviderType::antigravity:
            s.antigravityUsage.insert(account.id, AntigravityUsage{});
            break;
        }
        // Indexed by error code. For codes 2 and 3 the expected tip does not come from the
        // message, so those entries carry a placeholder.
        const QString messages[] = {QString(), QStringLiteral("Too many requests"), QStringLiteral("ignored"),
                                    QStringLiteral("ignored"), QStringLiteral("<b>500</b>")};
        if (error != 0) {
            // Fields are given as expired, rate-limited, message: code 2 sets only expired, 1 only
            // rate-limited, 3 both and 4 neither.
            const UsageErrorState e{error == 2 || error == 3, error == 1 || error == 3, messages[error]};
            // usageErrors returns a const reference to the provider's map; the cast lets the test
            // insert into that map in place.
            const_cast<QHash<QUuid, UsageErrorState>&>(s.usageErrors(account.provider)).insert(account.id, e);
        }

        const AccountRowContent c = content(account, s);
        QCOMPARE(int(c.usageBlock), block);
        if (c.usageBlock == Block::errorIcon) {
            QCOMPARE(c.errorSymbol, symbol);
            QCOMPARE(int(c.errorTone), tone);
            QCOMPARE(c.errorTip, tip);
        } else if (tip == QLatin1String("weekly")) {
            QCOMPARE(c.tipText, maskedAsEmailAddress(account.email) + QStringLiteral("\n7d: 70%"));
        } else if (tip.isEmpty()) {
            QCOMPARE(c.tipText, QString());
        }

        // The row shows the same case: bars or icon, and the tip on them (plain, never markup).
        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);
        // The leading bar stays visible even for the empty block and is drawn with no value and a
        // transparent colour (checked below); only its label is hidden.
        const bool sessionBar = c.usageBlock == Block::fiveHourBar || c.usageBlock == Block::empty;
        QCOMPARE(row->bar()->isVisible(), sessionBar);
        QCOMPARE(row->barLabel()->isVisible(), c.usageBlock == Block::fiveHourBar);
        QCOMPARE(row->errorIcon()->isVisible(), c.usageBlock == Block::errorIcon);
        // An error is told in words beside its icon, not by a bare glyph.
        QCOMPARE(row->errorText()->isVisible(), c.usageBlock == Block::errorIcon);
        if (c.usageBlock == Block::errorIcon) {
            QCOMPARE(row->errorIcon()->symbol(), symbol);
            // The error text beside the icon and the row's tooltip are the same string, and markup
            // such as "<b>" is compared as plain characters.
            QCOMPARE(row->errorText()->text(), tip);
            QCOMPARE(row->usageTip(), tip);
        } else {
            QCOMPARE(row->usageTip(), c.tipText);
        }
        // Whenever a bar is shown and there is a weekly reading, its figure is shown too.
        const bool weeklyBar = weekly && c.usageBlock != Block::errorIcon;
        QCOMPARE(row->weeklyBar()->isVisible(), weeklyBar);
        QCOMPARE(row->weeklyBarLabel()->isVisible(), weeklyBar);
        if (weeklyBar) {
            QCOMPARE(row->weeklyBar()->values().utilization, std::optional<double>(70));
            QCOMPARE(row->weeklyBarLabel()->text(), QStringLiteral("7d"));
        }
        if (c.usageBlock == Block::fiveHourBar) {
            QCOMPARE(row->bar()->values().utilization, std::optional<double>(20));
            QCOMPARE(row->barLabel()->text(), QStringLiteral("5h"));
        } else {
            QCOMPARE(row->bar()->values().utilization, std::nullopt);
            // An unused leading bar is drawn in a fully transparent colour.
            QCOMPARE(row->bar()->values().color.alpha(), 0);
        }
        // Both bars use the compact style and have separate label widgets, so each bar's own label
        // stays empty and its label width is fixed at 22.
        for (LimitBar* bar : {row->bar(), row->weeklyBar()}) {
            QCOMPARE(bar->values().style, LimitBar::Style::compact);
            QCOMPARE(bar->values().label, QString());
            QCOMPARE(bar->values().labelWidth, 22.0);
        }
    }

    // The bar colour comes from MenuBarConfig for the window's kind at the bar's utilization. It
    // follows snapshot changes, and colour preference changes without a new snapshot.
    void barColourFollowsTheKind()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        CodexUsage usage;
        usage.primary = CodexUsage::Window{50, 10080, std::nullopt};
        PopoverSnapshot s;
        s.codexUsage.insert(account.id, usage);
        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);
        QCOMPARE(row->bar()->values().utilization, std::optional<double>(50));
        QCOMPARE(row->bar()->values().color,
                 m_env->menuBarConfig.limitBarColor(LimitBarKind::weekly, 50, LimitBarContext::popover));

        // A length of 300 minutes turns the same 50% reading into a session bar.
        usage.primary->windowMinutes = 300;
        s.codexUsage.insert(account.id, usage);
        row->setSnapshot(s);
        QCOMPARE(row->bar()->values().color,
                 m_env->menuBarConfig.limitBarColor(LimitBarKind::session, 50, LimitBarContext::popover));

        // A changed bar colour preference redraws the row.
        m_env->menuBarConfig.setCustomizesLimitBarColors(true);
        // Only the custom colour for session bars changes, and setSnapshot is not called in
        // between, so the row has to pick up the config change by itself.
        m_env->menuBarConfig.setSessionLimitBarColorHex(QStringLiteral("#123456"));
        QCOMPARE(row->bar()->values().color,
                 m_env->menuBarConfig.limitBarColor(LimitBarKind::session, 50, LimitBarContext::popover));
    }

    // The bolt marks Claude extra usage that is switched on. A Codex account with a Claude reading
    // stored under its id must not show one.
    void boltForClaudeExtraUsageOnly_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QVariant>("enabled"); // invalid: no extra-usage record or flag
        QTest::addColumn<bool>("bolt");
        QTest::newRow("claude on") << int(AIProviderType::claudeCode) << QVariant(true) << true;
        QTest::newRow("claude off") << int(AIProviderType::claudeCode) << QVariant(false) << false;
        QTest::newRow("claude absent") << int(AIProviderType::claudeCode) << QVariant() << false;
        QTest::newRow("codex with a claude reading under its id")
            << int(AIProviderType::codex) << QVariant(true) << false;
    }
    // The reading always goes into the Claude usage map, whatever the provider, so the Codex row
    // checks that the provider decides, not the map entry.
    void boltForClaudeExtraUsageOnly()
    {
        QFETCH(int, provider);
        QFETCH(QVariant, enabled);
        QFETCH(bool, bolt);
        const Account account = makeAccount(AIProviderType(provider), QStringLiteral("x@example.com"));
        UsageAPIResponse usage;
        if (enabled.isValid())
            usage.extraUsage = ExtraUsage{enabled.toBool(), std::nullopt, std::nullopt, std::nullopt};
        PopoverSnapshot s;
        s.accountUsage.insert(account.id, usage);
        QCOMPARE(content(account, s).hasExtraUsage, bolt);
        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);
        QCOMPARE(row->bolt()->isVisible(), bolt);
    }

    // Staleness threshold: a sample 89 s old is fresh, one 90 s old is stale, and an account never
    // sampled shows no hint.
    void staleHint_data()
    {
        QTest::addColumn<int>("age"); // seconds; -1: never sampled
        QTest::addColumn<bool>("shows");
        QTest::newRow("never sampled") << -1 << false;
        QTest::newRow("89 s") << 89 << false;
        QTest::newRow("90 s") << 90 << true;
        // 3725 s is 1 hr 2 min 5 s, which the label renders as "1 hr, 2 min", without seconds.
        QTest::newRow("an hour") << 3725 << true;
    }
    // Both the content and the widget are checked against GroupStatusRows, which supplies the
    // threshold test and the hint text.
    void staleHint()
    {
        QFETCH(int, age);
        QFETCH(bool, shows);
        const Account account = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        PopoverSnapshot s;
        // The sample age is counted back from kNow, the same instant the environment clock
        // reports.
        if (age >= 0)
            s.antigravityUsageSampledAt.insert(account.id, kNow.addSecs(-age));
        const AccountRowContent c = content(account, s);
        QCOMPARE(GroupStatusRows::isStale(c.sampledAt, kNow), shows);

        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);
        QCOMPARE(row->staleHint()->isVisible(), shows);
        if (shows)
            QCOMPARE(row->staleHintLabel()->text(),
                     GroupStatusRows::staleHintText(kNow.addSecs(-age), kNow).value_or(QString()));
        if (age == 3725)
            QCOMPARE(row->staleHintLabel()->text(), QStringLiteral("Updated 1 hr, 2 min ago"));
    }

    // The stale timer runs while the row is shown and has a sample to age. The hint appears once
    // the age reaches 90 s during display, and hiding the window stops the ticking.
    void staleHintAppearsWhileShownAndTicksOnlyThen()
    {
        const Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        PopoverSnapshot s;
        // At 85 s old, just under the threshold, the hint starts hidden but the one-second timer
        // is already running.
        s.accountUsageSampledAt.insert(account.id, kNow.addSecs(-85));
        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);
        QVERIFY(row->staleHint()->isHidden());
        QVERIFY(row->staleTimer()->isActive());
        QCOMPARE(row->staleTimer()->interval(), 1000);

        // Five seconds later the age is 90 s, which reads "1 min, 30 sec". updateTimes is called
        // directly, so the test does not wait for a real tick.
        m_env->clock.advance(std::chrono::seconds(5));
        row->updateTimes();
        QVERIFY(!row->staleHint()->isHidden());
        QCOMPARE(row->staleHintLabel()->text(), QStringLiteral("Updated 1 min, 30 sec ago"));

        // Hiding stops the timer and showing starts it again, so no ticks happen while the window
        // is hidden.
        window->hide();
        QVERIFY(!row->staleTimer()->isActive());
        window->show();
        QVERIFY(row->staleTimer()->isActive());

        // Nothing to age: no timer at all.
        row->setSnapshot(PopoverSnapshot{});
        QVERIFY(!row->staleTimer()->isActive());
    }

    // The name shows the masked address by default, and a plan chip is titled from
    // subscriptionType. Both follow later preference and snapshot changes.
    void nameAndPlan()
    {
        Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("alice@example.com"));
        account.subscriptionType = QStringLiteral("max");
        PopoverSnapshot s;
        s.accounts = {account};
        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);
        QCOMPARE(row->nameLabel()->text(), maskedAsEmailAddress(account.email));
        QVERIFY(row->planChip()->isVisible());
        // The stored "max" is shown capitalised.
        QCOMPARE(row->planChip()->text(), QStringLiteral("Max"));

        // The preference is followed as it changes; a label is never masked.
        m_env->defaults.setValue(pref::showFullEmail.key, true);
        // Setting the preference alone, with no new snapshot, updates the name.
        QCOMPARE(row->nameLabel()->text(), account.email);
        account.customLabel = QStringLiteral("<i>Team</i> & co");
        account.subscriptionType.reset();
        s.accounts = {account};
        row->setSnapshot(s);
        // A custom label is shown as given, with its markup characters and ampersand intact,
        // instead of the address.
        QCOMPARE(row->nameLabel()->text(), QStringLiteral("<i>Team</i> & co"));
        // Without a subscriptionType the chip is hidden.
        QVERIFY(row->planChip()->isHidden());
    }

    // Stored forms the state reads as on (a number, a text) show the full address here too.
    void fullAddressPreferenceReadAsTheStateReadsIt_data()
    {
        // The off cases are 0 and "no", so a text does not count as on just because it is not
        // empty.
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("full");
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("text 1") << QJsonValue("1") << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("text no") << QJsonValue("no") << false;
    }

    // The row and pref::get are checked against the same expected value, so the row cannot read
    // the stored value differently from the state.
    void fullAddressPreferenceReadAsTheStateReadsIt()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, full);
        const Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("alice@example.com"));
        PopoverSnapshot s;
        s.accounts = {account};
        // The value is written before the row is made, so this checks the row's first read rather
        // than a change.
        m_env->defaults.setValue(pref::showFullEmail.key, stored);
        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);
        QCOMPARE(row->nameLabel()->text(), full ? account.email : maskedAsEmailAddress(account.email));
        QCOMPARE(pref::get(m_env->defaults, pref::showFullEmail), full);
    }

    // NameLabel cuts a long text in the middle: at half its preferred width it keeps the start and
    // the ".com" ending, with an ellipsis between.
    void longNamesAreCutInTheMiddle()
    {
        NameLabel label(QStringLiteral("a-very-long-local-part@an-even-longer-domain.example.com"));
        label.resize(label.sizeHint().width(), label.sizeHint().height());
        // At its full preferred width nothing is cut.
        QCOMPARE(label.visibleText(), label.text());
        label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
        const QString shown = label.visibleText();
        // U+2026 is the horizontal ellipsis character.
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("a-")));
        QVERIFY(shown.endsWith(QStringLiteral(".com")));
    }

    // Pressing Switch in one row asks PopoverActions to switch that account and replaces that
    // row's button with a spinner. Other rows are only disabled while the state is busy, and the
    // spinner clears only when the matching request ends.
    void switchSpinsInThePressingRowOnly()
    {
        const Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        const Account b = makeAccount(AIProviderType::claudeCode, QStringLiteral("b@example.com"));
        PopoverSnapshot s;
        s.accounts = {a, b};
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* rowA = new AccountRowView(m_env->environment, a, &window);
        auto* rowB = new AccountRowView(m_env->environment, b, &window);
        layout->addWidget(rowA);
        layout->addWidget(rowB);
        rowA->setSnapshot(s);
        rowB->setSnapshot(s);
        window.resize(400, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        QCOMPARE(rowA->switchButton()->text(), QStringLiteral("Switch"));
        QTest::mouseClick(rowA->switchButton(), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        // The spy's first emission holds the Request as its first argument.
        const Request request = requested.first().first().value<Request>();
        QCOMPARE(request.operation, Operation::switchAccount);
        QCOMPARE(request.account->id, a.id);
        // Row A tracks its own request, which is why only row A shows the spinner.
        QVERIFY(rowA->isSwitchingThis());
        QVERIFY(rowA->switchSpinner()->isVisible());
        QVERIFY(!rowA->switchButton()->isVisible());
        QVERIFY(!rowB->isSwitchingThis());
        QVERIFY(rowB->switchButton()->isVisible());

        // AppState runs the switch: every "Switch" is off, the spinner stays in row A.
        s.isSwitching = true;
        s.isCredentialActionBusy = true;
        rowA->setSnapshot(s);
        rowB->setSnapshot(s);
        QVERIFY(!rowB->switchButton()->isEnabled());
        QVERIFY(rowA->switchSpinner()->isVisible());
        // Clicking a disabled button does nothing, so the request count stays at 1.
        QTest::mouseClick(rowB->switchButton(), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);

        // Another request's end changes nothing; the switch's own end brings "Switch" back.
        Request other = request;
        // A different serial marks a different request, so its end must leave row A spinning.
        other.serial = request.serial + 100;
        Q_EMIT m_env->actions.ended(other);
        QVERIFY(rowA->isSwitchingThis());
        // The busy flags are cleared before the end signal, so "Switch" comes back enabled as well
        // as visible.
        s.isSwitching = false;
        s.isCredentialActionBusy = false;
        rowA->setSnapshot(s);
        Q_EMIT m_env->actions.ended(request);
        QVERIFY(!rowA->isSwitchingThis());
        QVERIFY(rowA->switchButton()->isVisible());
        QVERIFY(rowA->switchButton()->isEnabled());
    }

    // The same row over a real AppState through PopoverActions. Snapshots now arrive through the
    // snapshotChanged signal instead of being set by hand.
    void overARealState()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount(QStringLiteral("a@example.com"));
        const Account b = AppStateFixture::claudeAccount(QStringLiteral("b@example.com"));
        const Profile work = makeProfile(QStringLiteral("Work"));
        f.seedAccounts({a, b});
        f.seedProfiles({work});
        AppState& state = f.makeState();
        PopoverActions actions(&state, nullptr);
        // The fixture's clock and defaults take the place of the test environment's, while the
        // colour config and the UTC zone are reused.
        PopoverEnvironment environment{actions, f.clock, *f.defaults, m_env->menuBarConfig, QTimeZone::utc()};
        // The row belongs to the second account, so the profile toggle below adds b.
        AccountRowView row(environment, b);
        connect(&actions, &PopoverActions::snapshotChanged, &row, &AccountRowView::setSnapshot);
        row.resize(400, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QSignalSpy ended(&actions, &PopoverActions::ended);

        // A switch the state ends at once (refused or not needed) leaves no spinner behind.
        row.switchButton()->click();
        // QTRY_COMPARE keeps running events until the state ends the request by itself.
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(!row.isSwitchingThis());
        QVERIFY(row.switchButton()->isVisible());
        // Lets the fixture's pending flows finish before the menu part begins.
        QVERIFY(f.waitForFlows());

        // A toggle of the row's menu reaches the state's profile, and the next menu shows it.
        row.actionsMenu()->refill();
        // The loop leaves `toggle` as the first item of the last action that has a submenu. Here
        // that is expected to be membership of the single Work profile, unchecked because b starts
        // outside it.
        QAction* toggle = nullptr;
        for (QAction* action : row.actionsMenu()->menu()->actions())
            if (action->menu())
                toggle = action->menu()->actions().value(0);
        QVERIFY(toggle);
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        // Triggering the toggle changes the state at once: the first profile now lists b and
        // nothing else.
        QCOMPARE(state.profiles().value(0).accountIds, QList<QUuid>{b.id});
        // Refills the menu before each read, so the check mark reflects the newest snapshot the
        // row has received.
        const auto memberInMenu = [&row] {
            row.actionsMenu()->refill();
            for (QAction* action : row.actionsMenu()->menu()->actions())
                if (action->menu())
                    return action->menu()->actions().value(0)->isChecked();
            return false;
        };
        // QTRY_VERIFY retries while events run, so the check passes once the new snapshot has
        // reached the row.
        QTRY_VERIFY(memberInMenu());
    }

    // A new snapshot refreshes the account but keeps the row's work in progress: a half-typed
    // label, the open editor and a pending removal.
    void rowStateSurvivesNewSnapshots()
    {
        Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        PopoverSnapshot s;
        s.accounts = {account};
        AccountRowView* row = nullptr;
        auto window = shownRow(account, s, &row);

        // Starting the edit hides the name and shows the editor in its place.
        AccountActionItems::perform(AccountActionItems::Kind::editLabel, row->account(), row->actionsModel(),
                                    m_env->actions);
        QVERIFY(row->labelEditor()->isVisible());
        QVERIFY(!row->nameLabel()->isVisible());
        row->labelEditor()->field()->insert(QStringLiteral("Half typed"));
        // The pending removal is held in the row's actions model, which the host shows as its
        // removal panel.
        row->actionsModel().setPendingRemoval(true);

        account.displayName = QStringLiteral("Renamed elsewhere");
        s.accounts = {account};
        // The snapshot renames the account while the edit is still open.
        row->setSnapshot(s);
        QCOMPARE(row->labelEditor()->field()->text(), QStringLiteral("Half typed"));
        QVERIFY(row->labelEditor()->isVisible());
        QVERIFY(row->host()->removalPanel()->isVisible());
        QCOMPARE(row->account().displayName, QStringLiteral("Renamed elsewhere"));

        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);
        // Committing sends one request carrying the typed text and brings back the name label.
        row->labelEditor()->commit();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().value<Request>().text,
                 std::optional<QString>(QStringLiteral("Half typed")));
        QVERIFY(row->nameLabel()->isVisible());
    }

    // Each language is laid out and grabbed on its own.
    void bothBarsFitACard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
        QTest::newRow("ja") << "ja";
    }

    // A card is 360 wide: the two bars and their figures stand clear of "Switch".
    void bothBarsFitACard()
    {
        QFETCH(QString, language);
        m_env->chooseLanguage(language);
        Account claude = makeAccount(AIProviderType::claudeCode, QStringLiteral("alice.wonder@example.com"));
        claude.subscriptionType = QStringLiteral("max");
        UsageAPIResponse usage;
        usage.fiveHour = UsageWindow{63, iso(kNow.addSecs(5400))};
        usage.sevenDay = UsageWindow{99, iso(kNow.addDays(3))};
        usage.extraUsage = ExtraUsage{true, std::nullopt, std::nullopt, std::nullopt};
        const Account codex = makeAccount(AIProviderType::codex, QStringLiteral("carol@example.org"));
        PopoverSnapshot s;
        s.accounts = {claude, codex};
        s.accountUsage.insert(claude.id, usage);
        // A Codex row with an error that sets no flag shows its error text, which also has to fit.
        s.codexUsageErrors.insert(codex.id, UsageErrorState{false, false, QStringLiteral("HTTP 500")});

        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(14, 0, 14, 0);
        auto* row = new AccountRowView(m_env->environment, claude, window.get());
        auto* errorRow = new AccountRowView(m_env->environment, codex, window.get());
        for (AccountRowView* r : {row, errorRow}) {
            r->setSnapshot(s);
            layout->addWidget(r);
        }
        // 360 wide minus 28 of margins leaves 332 for each row.
        window->resize(360, window->sizeHint().height());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        QCOMPARE(window->width(), 360);
        const QRect weekly(row->weeklyBar()->mapTo(row, QPoint(0, 0)), row->weeklyBar()->size());
        const int switchLeft = row->switchButton()->mapTo(row, QPoint(0, 0)).x();
        // The weekly bar's right edge must lie left of the button. QRect::right is the last pixel
        // column, so touching the button counts as a failure.
        QVERIFY2(weekly.right() < switchLeft, qPrintable(QStringLiteral("%1 >= %2").arg(weekly.right()).arg(switchLeft)));
        QVERIFY(errorRow->errorText()->isVisible());
        saveRendering(window->grab().toImage(), QStringLiteral("account-rows-") + language);
    }

    // Saves renderings of a live row, an error row, the error row while editing and while
    // confirming removal, and a dark version. It checks little beyond the removal panel and a
    // non-null image.
    void grabs()
    {
        Account claude = makeAccount(AIProviderType::claudeCode, QStringLiteral("alice.wonder@example.com"));
        claude.subscriptionType = QStringLiteral("max");
        UsageAPIResponse usage;
        usage.fiveHour = UsageWindow{63, iso(kNow.addSecs(5400))};
        usage.sevenDay = UsageWindow{99, iso(kNow.addDays(3))};
        usage.extraUsage = ExtraUsage{true, std::nullopt, std::nullopt, std::nullopt};
        PopoverSnapshot s;
        s.accounts = {claude};
        s.accountUsage.insert(claude.id, usage);
        // The sample is 200 s old, past the 90 s threshold, so the live grab includes the stale
        // hint.
        s.accountUsageSampledAt.insert(claude.id, kNow.addSecs(-200));

        AccountRowView* row = nullptr;
        auto window = shownRow(claude, s, &row);
        shoot(row, QStringLiteral("account-row-live"));

        const Account codex = makeAccount(AIProviderType::codex, QStringLiteral("carol@example.org"));
        s.accounts << codex;
        // Only the expired flag is set and there is no message, so the row shows the provider's
        // own expired text.
        s.codexUsageErrors.insert(codex.id, UsageErrorState{true, false, QString()});
        AccountRowView* errorRow = nullptr;
        auto errorWindow = shownRow(codex, s, &errorRow);
        shoot(errorRow, QStringLiteral("account-row-error"));

        AccountActionItems::perform(AccountActionItems::Kind::editLabel, codex, errorRow->actionsModel(),
                                    m_env->actions);
        errorRow->labelEditor()->field()->insert(QStringLiteral("Team A"));
        shoot(errorRow, QStringLiteral("account-row-editing"));
        // Cancelling closes the editor before the removal grab, so the two states do not mix.
        errorRow->labelEditor()->cancel();

        errorRow->actionsModel().setPendingRemoval(true);
        shoot(errorRow, QStringLiteral("account-row-confirming"));
        QVERIFY(errorRow->host()->removalPanel()->isVisible());

        // The palette is copied from the error window but set on the live row's window, so the
        // dark grab shows the live row.
        const QImage dark = [&] {
            QPalette palette = errorWindow->palette();
            palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
            window->setPalette(palette);
            window->setAutoFillBackground(true);
            QApplication::processEvents();
            return window->grab().toImage();
        }();
        saveRendering(dark, QStringLiteral("account-row-live-dark"));
        QVERIFY(!dark.isNull());
    }
};

// QTEST_MAIN creates the application object and runs every private slot. The moc include supplies
// the meta-object for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestAccountRowView)
#include "TestAccountRowView.moc"
