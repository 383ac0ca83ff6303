/*
 * Drives a real ProviderGroupView widget through hand-built snapshots and checks what it shows,
 * how it lays out and which PopoverActions requests its buttons emit. The Fixture starts with all
 * three tools available and stores accounts in or out of the active profile. Each slot calls
 * setSnapshot again after every change, and preference changes are set on env.defaults and checked
 * without a new snapshot. Requests are caught by a QSignalSpy on env.actions and reduced to their
 * operations, and showCard lays the card out at 360 px and saves a rendering. Adding the current
 * claudeCode login runs as a round-based question: the card requests a read, waits for a newer
 * claudeAddQuestion round, and names and adds only what that round found.
 */
#include "core/Preferences.h"
#include "popover/ProviderGroupView.h"

#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/AccountActionsModel.h"
#include "popover/AccountLabelEditor.h"
#include "popover/AccountRowView.h"
#include "popover/AddAccountMenu.h"
#include "popover/AddCurrentLoginConfirm.h"
#include "popover/HeadlineLimitsView.h"
#include "popover/NameLabel.h"
#include "popover/StatusLineView.h"
#include "ui/Badge.h"
#include "ui/HoverTip.h"
#include "ui/PopoverButton.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vondrel;
using namespace vondrel::test;
using Op = PopoverActions::Operation;
using ContentState = ProviderGroupRules::ContentState;

namespace {

// Fixed time set on env.clock in the slots that show limits or confirmations, so whatever the card
// derives from the current time is the same on every run.
const QDateTime kNow(QDate(2026, 3, 20), QTime(12, 0), QTimeZone::utc());

// Snapshot builder whose tools all start as available. A slot that needs a missing tool must clear
// that flag itself.
struct Fixture {
    PopoverSnapshot s;

    Fixture() { s.claudeAvailable = s.codexAvailable = s.antigravityAvailable = true; }

    // Stores the account in the snapshot-wide list and the provider's accounts. With inScope false
    // it stays out of profileAccounts, giving a stored account outside the profile. Later edits to
    // the returned copy, such as a plan, reach the snapshot only if written back, as the slots do
    // with profileAccounts[0] = a.
    Account add(AIProviderType provider, const QString& email, bool inScope = true)
    {
        const Account a = makeAccount(provider, email);
        s.accounts << a;
        s.tool(provider).accounts << a;
        if (inScope)
            s.tool(provider).profileAccounts << a;
        return a;
    }

    // Makes the account the provider's headline. A false live gives the Not live badge and a
    // Switch button; a false inScope gives the outside-profile badge.
    void headline(const Account& a, bool live, bool inScope = true)
    {
        s.tool(a.provider).popoverAccount = PopoverSnapshot::PopoverAccount{a, live, inScope};
    }
};

// Reads the first argument of each requested emission as a Request and keeps its operation, in
// emission order, so a slot can compare whole click sequences.
QList<Op> operations(const QSignalSpy& spy)
{
    QList<Op> ops;
    for (const auto& args : spy)
        ops << args[0].value<PopoverActions::Request>().operation;
    return ops;
}

// The state's add question answered with what its read found.
void answerQuestion(PopoverSnapshot& s, const std::optional<QString>& email, bool askAgain = false)
{
    // Each answer moves round one past the current value, since the card acts only on a round
    // newer than the one it last saw. The second field, reading, is false here because the read
    // has finished. askAgain true reopens the confirmation after an add found a different login.
    s.claudeAddQuestion = AddLoginQuestion{s.claudeAddQuestion.round + 1, false, email, askAgain};
}

// Request of the newest requested emission; the spy must already hold at least one, or last() has
// nothing to return.
PopoverActions::Request lastRequest(const QSignalSpy& spy)
{
    return spy.last()[0].value<PopoverActions::Request>();
}

void showCard(ProviderGroupView& card, const QString& shot)
{
    // The card must be exposed before layout sizes and visibility checks mean anything;
    // qWaitForWindowExposed blocks until then or fails the slot.
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCoreApplication::processEvents();
    // A text that wraps anew reaches the card one nested layout per posted request.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // heightForWidth returns -1 when the widget has no height-for-width layout, so the size hint
    // height is the fallback.
    const int h = card.heightForWidth(360);
    card.resize(360, h > 0 ? h : card.sizeHint().height());
    QCoreApplication::processEvents();
    saveRendering(card.grab().toImage(), shot);
}

} // namespace

class TestProviderGroupView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Not-live headline: hollow dot, Not live badge, a Pro chip built from the lowercase pro type,
    // and a Switch button. No other accounts means no rows, a zero bottom margin and a single
    // status line for limits. Clicking Switch requests switchAccount for exactly this account id.
    void notLiveHeadlineSwitches()
    {
        PopoverTestEnvironment env;
        env.clock.setNow(kNow);
        Fixture f;
        Account a = f.add(AIProviderType::claudeCode, QStringLiteral("someone@example.com"));
        a.subscriptionType = QStringLiteral("pro");
        // The Fixture stored a copy taken before subscriptionType was set, so the profile entry is
        // replaced to carry the plan.
        f.s.tool(AIProviderType::claudeCode).profileAccounts[0] = a;
        f.headline(a, false);
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-claude-not-live"));

        QCOMPARE(card.state(), ContentState::headline);
        QCOMPARE(card.headerText(), QStringLiteral("CLAUDE CODE"));
        QCOMPARE(card.dot()->symbol(), QStringLiteral("circle"));
        QVERIFY(card.badge()->isVisible());
        QCOMPARE(card.badge()->text(), QStringLiteral("Not live"));
        QVERIFY(card.planChip()->isVisible());
        QCOMPARE(card.planChip()->text(), QStringLiteral("Pro"));
        QVERIFY(card.switchButton()->isVisible());
        QCOMPARE(card.switchButton()->text(), QStringLiteral("Switch"));
        QVERIFY(!card.emailLine()->isVisible());
        // No other account: no rows, no margin under the live block.
        QCOMPARE(card.visibleRows().size(), 0);
        QCOMPARE(card.liveBlock()->layout()->contentsMargins().bottom(), 0);
        // No reading yet: the waiting line.
        QCOMPARE(card.limits()->items().size(), 1);
        QCOMPARE(card.limits()->items()[0].kind, LimitItem::Kind::statusLine);

        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(card.switchButton(), Qt::LeftButton);
        QCOMPARE(operations(requested), QList<Op>{Op::switchAccount});
        QCOMPARE(requested[0][0].value<PopoverActions::Request>().account->id, a.id);
    }

    // The name takes its text's width; badge and chip follow it, and the spare width goes
    // to the gap before the Switch button. Only when that gap is gone does the name give way.
    void headlineNameHugsItsBadges_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ja")})
            for (int width : {360, 300, 240})
                QTest::addRow("%s-%d", qPrintable(language), width) << language << width;
    }

    // Builds the same not-live max headline at each width and language. It then measures the real
    // geometry of the name, badge, chip and Switch button as laid out.
    void headlineNameHugsItsBadges()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        PopoverTestEnvironment env;
        env.chooseLanguage(language);
        env.clock.setNow(kNow);
        Fixture f;
        Account a = f.add(AIProviderType::claudeCode, QStringLiteral("someone@example.com"));
        a.subscriptionType = QStringLiteral("max");
        f.s.tool(AIProviderType::claudeCode).profileAccounts[0] = a;
        f.headline(a, false);
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const int h = card.heightForWidth(width);
        card.resize(width, h > 0 ? h : card.sizeHint().height());
        QCoreApplication::processEvents();
        saveRendering(card.grab().toImage(),
                      QStringLiteral("card-headline-name-%1-%2").arg(language).arg(width));

        const NameLabel* name = card.nameLabel();
        const QRect nameBox = name->geometry();
        const QRect badgeBox = card.badge()->geometry();
        const QRect chipBox = card.planChip()->geometry();
        // Badge and chip must start exactly one layout spacing after the previous widget.
        // QRect::right() is left + width − 1, hence the + 1 in both comparisons.
        const int spacing = name->parentWidget()->layout()->spacing();
        QVERIFY(card.badge()->isVisible());
        QVERIFY(card.planChip()->isVisible());
        QCOMPARE(badgeBox.left(), nameBox.right() + 1 + spacing);
        QCOMPARE(chipBox.left(), badgeBox.right() + 1 + spacing);
        // Regardless of width and language, the chip must end before the Switch button begins.
        QVERIFY2(chipBox.right() < card.switchButton()->geometry().left(), "chip overlaps Switch");
        if (name->visibleText() != name->text()) {
            // Cut short: only because nothing else is left to give.
            const int gap = card.switchButton()->geometry().left() - chipBox.right() - 1;
            QVERIFY2(gap <= 2 * spacing + 4,
                     qPrintable(QStringLiteral("name cut with %1 px spare").arg(gap)));
        } else {
            // Uncut, the name is exactly as wide as its text asks. The slack therefore sits after
            // the chip rather than inside the name label.
            QCOMPARE(nameBox.width(), name->sizeHint().width());
        }
        // At 360 px every language must show the name whole.
        if (width == 360)
            QCOMPARE(name->visibleText(), name->text());
    }

    // The switching state belongs to the card whose button was pressed. Only that card shows the
    // spinner, and it stays until an ended signal carries the very same request. A second card on
    // the same snapshot stays idle but has its Switch disabled while the snapshot reports a
    // switch.
    void spinnerUntilTheSwitchEnds()
    {
        PopoverTestEnvironment env;
        Fixture f;
        const Account a = f.add(AIProviderType::codex, QStringLiteral("c@example.com"));
        const Account g = f.add(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        f.headline(a, false);
        f.headline(g, false);
        ProviderGroupView card(AIProviderType::codex, env.environment);
        ProviderGroupView other(AIProviderType::antigravity, env.environment);
        card.setSnapshot(f.s);
        other.setSnapshot(f.s);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(card.switchButton(), Qt::LeftButton);
        QCOMPARE(requested.size(), 1);
        const auto request = requested[0][0].value<PopoverActions::Request>();
        QVERIFY(card.isSwitchingLive());
        QVERIFY(card.switchSpinner()->isVisible());
        // The spinner replaces the label. The button keeps at least 40 px, so it does not collapse
        // once its text is empty.
        QVERIFY(card.switchButton()->text().isEmpty());
        QVERIFY(card.switchButton()->width() >= 40);
        QVERIFY(!other.isSwitchingLive());

        // The state runs the switch: every button is off, the spinner stays in this card.
        f.s.isSwitching = f.s.isCredentialActionBusy = true;
        card.setSnapshot(f.s);
        other.setSnapshot(f.s);
        QVERIFY(!other.switchButton()->isEnabled());
        QVERIFY(card.switchSpinner()->isVisible());
        saveRendering(card.grab().toImage(), QStringLiteral("card-codex-switching"));

        // Another request's end changes nothing; the switch's own end brings "Switch" back.
        auto unrelated = request;
        // Only the serial differs from the real request, so the card's matching of ended requests
        // must take the serial into account.
        unrelated.serial += 100;
        Q_EMIT env.actions.ended(unrelated);
        QVERIFY(card.isSwitchingLive());
        // The snapshot's switch flags are cleared before the matching ended signal. The signal,
        // not the snapshot, is what brings the Switch label back.
        f.s.isSwitching = f.s.isCredentialActionBusy = false;
        card.setSnapshot(f.s);
        Q_EMIT env.actions.ended(request);
        QVERIFY(!card.isSwitchingLive());
        QVERIFY(card.switchSpinner()->isHidden());
        QCOMPARE(card.switchButton()->text(), QStringLiteral("Switch"));
    }

    // The live account is stored but not a profile member, so it stays the headline with a filled
    // dot and the profile badge. It offers no Switch, since it is already live. Both members
    // become rows in insertion order, and an 8 px bottom margin separates them from the live
    // block.
    void liveOutsideTheProfile()
    {
        PopoverTestEnvironment env;
        Fixture f;
        const Account live = f.add(AIProviderType::claudeCode, QStringLiteral("live@example.com"), false);
        const Account b = f.add(AIProviderType::claudeCode, QStringLiteral("b@example.com"));
        const Account c = f.add(AIProviderType::claudeCode, QStringLiteral("c@example.com"));
        f.s.activeProfileId = QUuid::createUuid();
        f.headline(live, true, false);
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-claude-outside-profile"));

        QCOMPARE(card.dot()->symbol(), QStringLiteral("circle.fill"));
        QCOMPARE(card.badge()->text(), QStringLiteral("Not in this profile"));
        QVERIFY(!card.switchButton()->isVisible());
        const auto rows = card.visibleRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->account().id, b.id);
        QCOMPARE(rows[1]->account().id, c.id);
        QCOMPARE(card.liveBlock()->layout()->contentsMargins().bottom(), 8);

        // Live inside the profile: no badge.
        f.s.tool(AIProviderType::claudeCode).profileAccounts.prepend(live);
        f.headline(live, true, true);
        card.setSnapshot(f.s);
        QVERIFY(!card.badge()->isVisible());
    }

    // Six others show five rows and Show 1 more, and one click shows all six with Show less.
    // Removing one account leaves five, which needs no toggle. The first row is still the same
    // widget pointer, so rows survive a new snapshot rather than being rebuilt. The expanded flag
    // also outlives the toggle's disappearance.
    void rowsFiveAtATimeAndKeptById()
    {
        PopoverTestEnvironment env;
        Fixture f;
        const Account live = f.add(AIProviderType::codex, QStringLiteral("live@example.com"));
        QList<Account> others;
        for (int i = 0; i < 6; ++i)
            others << f.add(AIProviderType::codex, QStringLiteral("user%1@example.com").arg(i));
        f.headline(live, true);
        ProviderGroupView card(AIProviderType::codex, env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-codex-six-others"));

        QCOMPARE(card.visibleRows().size(), 5);
        QVERIFY(card.toggleButton()->isVisible());
        QCOMPARE(card.toggleButton()->text(), QStringLiteral("Show 1 more"));
        AccountRowView* first = card.visibleRows()[0];
        QTest::mouseClick(card.toggleButton(), Qt::LeftButton);
        QCOMPARE(card.visibleRows().size(), 6);
        QCOMPARE(card.toggleButton()->text(), QStringLiteral("Show less"));

        // One account goes: five rows, no toggle; the rows that stay are the same widgets.
        f.s.accounts.removeOne(others[5]);
        f.s.tool(AIProviderType::codex).accounts.removeOne(others[5]);
        f.s.tool(AIProviderType::codex).profileAccounts.removeOne(others[5]);
        card.setSnapshot(f.s);
        QCOMPARE(card.visibleRows().size(), 5);
        QCOMPARE(card.rowCount(), 5);
        QVERIFY(!card.toggleButton()->isVisible());
        QCOMPARE(card.visibleRows()[0], first);
        // The expansion is kept while the card lives.
        QVERIFY(card.showAllRows());
    }

    // With a custom label, the name label shows the label and the email line appears below it,
    // masked unless showFullEmail is on.
    void customLabelShowsTheMaskedAddress()
    {
        PopoverTestEnvironment env;
        Fixture f;
        Account a = f.add(AIProviderType::claudeCode, QStringLiteral("someone@example.com"));
        a.customLabel = QStringLiteral("Work");
        f.s.tool(AIProviderType::claudeCode).profileAccounts[0] = a;
        f.headline(a, true);
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-claude-custom-label"));
        QCOMPARE(card.nameLabel()->text(), QStringLiteral("Work"));
        QVERIFY(card.emailLine()->isVisible());
        QVERIFY(card.emailLine()->text() != a.email);
        QVERIFY(!card.emailLine()->text().isEmpty());

        // The preference is followed as it changes, in every stored form the state reads as on.
        env.defaults.setValue(pref::showFullEmail.key, true);
        QCOMPARE(card.emailLine()->text(), a.email);
        // Here the preference is stored as the integers 0 and 1 rather than booleans; the card
        // reads 0 as off and 1 as on.
        env.defaults.setValue(pref::showFullEmail.key, 0);
        QVERIFY(card.emailLine()->text() != a.email);
        env.defaults.setValue(pref::showFullEmail.key, 1);
        QCOMPARE(card.emailLine()->text(), a.email);

        // The label editor takes the name's place.
        card.liveActions().setEditingLabel(true);
        QVERIFY(card.labelEditor()->isVisible());
        QVERIFY(!card.nameLabel()->isVisible());
        QVERIFY(card.dot()->isVisible());
    }

    // With claudeAvailable false, the tool-missing row replaces the live block even though a live
    // account is stored. The Add menu stays visible with its button disabled. The setup button
    // requests openSettings with the text claudeCLI.
    void claudeToolMissing()
    {
        PopoverTestEnvironment env;
        Fixture f;
        f.s.claudeAvailable = false;
        const Account a = f.add(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        f.headline(a, true);
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        // Even a requested confirmation stays hidden.
        Q_EMIT card.addMenu()->addCurrentLoginRequested();
        // Rendered only after the add-current-login request above, so the hidden confirmation is
        // checked in the same state.
        showCard(card, QStringLiteral("card-claude-tool-missing"));
        QCOMPARE(card.state(), ContentState::toolMissing);
        QVERIFY(card.toolMissingRow()->isVisible());
        QVERIFY(!card.liveBlock()->isVisible());
        QVERIFY(!card.confirm()->isVisible());
        QVERIFY(card.addMenu()->isVisible());
        QVERIFY(!card.addMenu()->menuButton()->isEnabled());

        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(card.setUpButton(), Qt::LeftButton);
        QCOMPARE(operations(requested), QList<Op>{Op::openSettings});
        QCOMPARE(requested[0][0].value<PopoverActions::Request>().text,
                 std::optional<QString>(QStringLiteral("claudeCLI")));
    }

    // Provider is passed as an int to match the column type. The button order differs per
    // provider, and ops lists the operations in the left-to-right order the buttons are clicked.
    void emptyWithTwoButtons_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QList<Op>>("ops");
        QTest::newRow("codex") << int(AIProviderType::codex) << "Add your Codex account"
                               << QStringList{"Log in", "Import current"}
                               << QList<Op>{Op::loginNewCodexAccount, Op::importCurrentCodexLogin};
        QTest::newRow("antigravity") << int(AIProviderType::antigravity) << "Add your Antigravity account"
                                     << QStringList{"Import current", "Log in"}
                                     << QList<Op>{Op::importCurrentAntigravityLogin,
                                                  Op::loginNewAntigravityAccount};
    }
    // Only a claudeCode account is stored, so the tested provider has none of its own and takes
    // the two-button empty state.
    void emptyWithTwoButtons()
    {
        QFETCH(int, provider);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(QList<Op>, ops);
        PopoverTestEnvironment env;
        Fixture f;
        f.add(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        ProviderGroupView card(AIProviderType(provider), env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-empty-%1").arg(provider));
        QVERIFY(card.emptyButtonsState()->isVisible());
        QCOMPARE(card.addYourAccountLabel()->text(), title);
        QStringList texts;
        for (PopoverButton* b : card.emptyButtons())
            texts << b->text();
        QCOMPARE(texts, buttons);
        // The first button sits left of the second and carries the brand tint, whichever operation
        // it triggers.
        QVERIFY(card.emptyButtons()[0]->x() < card.emptyButtons()[1]->x());
        QCOMPARE(card.emptyButtons()[0]->tint(), Colors::brand());

        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        for (PopoverButton* b : card.emptyButtons())
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(operations(requested), ops);

        // Without the tool both are disabled.
        f.s.codexAvailable = f.s.antigravityAvailable = false;
        card.setSnapshot(f.s);
        for (PopoverButton* b : card.emptyButtons())
            QVERIFY(!b->isEnabled());
    }

    // An unstored live login and no stored account: the card offers "Log in" and "Import
    // current" as ever; the row above names the login, and its own import button, which does
    // the same job, stands aside.
    void emptyWithUnstoredLoginOffersOneImport_data()
    {
        // Rows span three languages, and the slot finds the two buttons by their localized text
        // rather than fixed strings.
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("language");
        QTest::newRow("codex") << int(AIProviderType::codex) << "en";
        QTest::newRow("codex, German") << int(AIProviderType::codex) << "de";
        QTest::newRow("antigravity, Japanese") << int(AIProviderType::antigravity) << "ja";
    }
    void emptyWithUnstoredLoginOffersOneImport()
    {
        QFETCH(int, provider);
        QFETCH(QString, language);
        PopoverTestEnvironment env;
        env.chooseLanguage(language);
        Fixture f;
        f.add(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        // unstoredLiveLogins is indexed by the provider's numeric value, so each provider has its
        // own slot.
        f.s.unstoredLiveLogins.at(std::size_t(provider)) = QStringLiteral("newcomer@example.com");
        ProviderGroupView card(AIProviderType(provider), env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-empty-unstored-") + QTest::currentDataTag());
        QVERIFY(card.unstoredLoginRow()->isVisible());
        // The row's own add button stays hidden here. The empty state's Import current is then the
        // only import offer on the card.
        QVERIFY(!card.addCurrentLoginButton()->isVisible());
        QVERIFY(card.emptyButtonsState()->isVisible());
        QStringList shown;
        for (PopoverButton* b : card.emptyButtons()) {
            if (b->isVisible())
                shown << b->text();
        }
        QCOMPARE(shown.size(), 2);
        // Compared through L10n::text, so the check holds in every language row.
        QVERIFY(shown.contains(L10n::text("Log in")));
        QVERIFY(shown.contains(L10n::text("Import current")));

        // Once the login is stored elsewhere or gone, the row goes; the buttons stay.
        f.s.unstoredLiveLogins = {};
        card.setSnapshot(f.s);
        QVERIFY(!card.unstoredLoginRow()->isVisible());
        for (PopoverButton* b : card.emptyButtons())
            QVERIFY(b->isVisible());
    }

    // With no accounts, claudeCode shows the plain state with a Log in button that requests
    // loginNewAccount. A codex account outside an active profile gives codex the plain state, not
    // two buttons, with the profile wording and no login button.
    void emptyPlain()
    {
        PopoverTestEnvironment env;
        Fixture f;
        ProviderGroupView claude(AIProviderType::claudeCode, env.environment);
        claude.setSnapshot(f.s);
        showCard(claude, QStringLiteral("card-claude-empty"));
        QVERIFY(claude.emptyPlainState()->isVisible());
        QCOMPARE(claude.emptyLabel()->text(), QStringLiteral("No Claude Code accounts yet"));
        QVERIFY(claude.emptyLoginButton()->isVisible());
        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(claude.emptyLoginButton(), Qt::LeftButton);
        QCOMPARE(operations(requested), QList<Op>{Op::loginNewAccount});

        // A profile without Codex members while Codex accounts exist.
        f.add(AIProviderType::codex, QStringLiteral("c@example.com"), false);
        f.s.activeProfileId = QUuid::createUuid();
        ProviderGroupView codex(AIProviderType::codex, env.environment);
        codex.setSnapshot(f.s);
        showCard(codex, QStringLiteral("card-codex-not-in-profile"));
        QVERIFY(codex.emptyPlainState()->isVisible());
        QVERIFY(!codex.emptyButtonsState()->isVisible());
        QCOMPARE(codex.emptyLabel()->text(), QStringLiteral("No Codex accounts in this profile"));
        QVERIFY(!codex.emptyLoginButton()->isVisible());
    }

    // Opening the question requests readClaudeLiveLogin at once. Until a newer round answers with
    // an email, the message reads as reading and Add stays disabled. Clicking Add closes the
    // confirmation and sends addAccount carrying the named email and no key.
    void addCurrentLoginConfirmation()
    {
        PopoverTestEnvironment env;
        Fixture f;
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(!card.confirm()->isVisible());
        QSignalSpy opening(&env.actions, &PopoverActions::requested);
        // The second action of the Add menu is the add-current-login item; its text is the one the
        // unstored row's button must match.
        card.addMenu()->menu()->actions()[1]->trigger();
        QVERIFY(card.showingAddConfirm());
        QVERIFY(card.confirm()->isVisible());
        // The question names the login the tool holds now, not the last cycle's.
        QCOMPARE(operations(opening), QList<Op>{Op::readClaudeLiveLogin});
        QCOMPARE(card.confirm()->message()->text(), QStringLiteral("Reading the live login…"));
        QVERIFY(!card.confirm()->addButton()->isEnabled());
        answerQuestion(f.s, QStringLiteral("alice@example.com"));
        card.setSnapshot(f.s);
        QVERIFY(card.confirm()->addButton()->isEnabled());
        showCard(card, QStringLiteral("card-claude-confirm"));

        // Busy: "Add Account" waits, "Cancel" does not.
        f.s.isCredentialActionBusy = true;
        card.setSnapshot(f.s);
        QVERIFY(!card.confirm()->addButton()->isEnabled());
        QVERIFY(card.confirm()->cancelButton()->isEnabled());

        f.s.isCredentialActionBusy = false;
        card.setSnapshot(f.s);
        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(card.confirm()->addButton(), Qt::LeftButton);
        QVERIFY(!card.showingAddConfirm());
        QVERIFY(!card.confirm()->isVisible());
        // Exactly one request follows the Add click: the add itself, with no new read.
        QCOMPARE(operations(requested), QList<Op>{Op::addAccount});
        // It hands back the login it named.
        QCOMPARE(lastRequest(requested).asked,
                 std::optional(AskedLogin{QStringLiteral("alice@example.com"), std::nullopt}));
    }

    void addConfirmationShowsOnlyWhatItRead_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("named");
        QTest::newRow("en")
            << "en"
            << "Reading the live login…"
            << "This will store the Claude Code login of bob*@*.com, the one that is live now.";
        QTest::newRow("de") << "de"
                            << "Die aktive Anmeldung wird gelesen…"
                            << "Dadurch wird die Claude-Code-Anmeldung von bob*@*.com gespeichert, die "
                               "gerade aktiv ist.";
        QTest::newRow("ja") << "ja"
                            << "アクティブなログインを読み取っています…"
                            << "現在アクティブな bob*@*.com の Claude Code ログインを保存します。";
    }
    // The last cycle saw alice; the card opens the question while bob logs in. It names
    // nobody until its own read answers; an add that finds yet another login asks again,
    // naming that one, before anything is stored.
    void addConfirmationShowsOnlyWhatItRead()
    {
        // The snapshot already holds an older round's answer when the button is pressed. The card
        // must ignore it and show the reading text until a newer round arrives, so the first Add
        // click sends nothing beyond the read.
        QFETCH(QString, language);
        QFETCH(QString, reading);
        QFETCH(QString, named);
        PopoverTestEnvironment env;
        env.chooseLanguage(language);
        env.clock.setNow(kNow);
        Fixture f;
        const Account old = f.add(AIProviderType::claudeCode, QStringLiteral("old@example.com"));
        f.headline(old, false);
        f.s.unstoredLiveLogins.at(std::size_t(AIProviderType::claudeCode)) =
            QStringLiteral("alice@example.com");
        answerQuestion(f.s, QStringLiteral("alice@example.com")); // an earlier opening read alice
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        QSignalSpy requested(&env.actions, &PopoverActions::requested);

        QTest::mouseClick(card.addCurrentLoginButton(), Qt::LeftButton);
        showCard(card, QStringLiteral("card-claude-confirm-reading-") + language);
        QCOMPARE(card.confirm()->message()->text(), reading);
        QVERIFY(!card.confirm()->addButton()->isEnabled());
        // Clicking the disabled Add emits nothing, as the operations check right after shows.
        QTest::mouseClick(card.confirm()->addButton(), Qt::LeftButton);
        QCOMPARE(operations(requested), QList<Op>{Op::readClaudeLiveLogin}); // no add yet

        // The round is under way, then answers with bob.
        f.s.claudeAddQuestion = AddLoginQuestion{f.s.claudeAddQuestion.round + 1, true, std::nullopt, false};
        card.setSnapshot(f.s);
        QCOMPARE(card.confirm()->message()->text(), reading);
        f.s.claudeAddQuestion.reading = false;
        f.s.claudeAddQuestion.email = QStringLiteral("bob@example.com");
        card.setSnapshot(f.s);
        QCOMPARE(card.confirm()->message()->text(), named);
        QTest::mouseClick(card.confirm()->addButton(), Qt::LeftButton);
        QVERIFY(!card.showingAddConfirm());
        QCOMPARE(lastRequest(requested).operation, Op::addAccount);
        QCOMPARE(lastRequest(requested).asked,
                 std::optional(AskedLogin{QStringLiteral("bob@example.com"), std::nullopt}));

        // The add found carol live instead: the question is back, naming carol.
        answerQuestion(f.s, QStringLiteral("carol@example.com"), true);
        card.setSnapshot(f.s);
        QVERIFY(card.showingAddConfirm());
        QVERIFY(card.confirm()->isVisible());
        QVERIFY(card.confirm()->message()->text().contains(QStringLiteral("car*@*.com")));
        showCard(card, QStringLiteral("card-claude-confirm-again-") + language);
        QTest::mouseClick(card.confirm()->addButton(), Qt::LeftButton);
        QCOMPARE(lastRequest(requested).asked,
                 std::optional(AskedLogin{QStringLiteral("carol@example.com"), std::nullopt}));
        // A later snapshot of that same round opens nothing again.
        card.setSnapshot(f.s);
        QVERIFY(!card.showingAddConfirm());
    }

    void addConfirmationThatCouldNotReadTheLogin_data()
    {
        // Each row pairs a language with the exact failure sentence the confirmation must show.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en"
                            << "The live Claude Code login could not be read.";
        QTest::newRow("de") << "de"
                            << "Die aktive Claude-Code-Anmeldung konnte nicht gelesen werden.";
        QTest::newRow("ja") << "ja"
                            << "アクティブな Claude Code ログインを読み取れませんでした。";
    }
    // The question's read got no answer: it says so, and "Add Account" offers nothing, as no
    // login was seen to add. A later round that reads one offers it again.
    void addConfirmationThatCouldNotReadTheLogin()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        PopoverTestEnvironment env;
        env.chooseLanguage(language);
        env.clock.setNow(kNow);
        Fixture f;
        const Account old = f.add(AIProviderType::claudeCode, QStringLiteral("old@example.com"));
        f.headline(old, false);
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(card.addCurrentLoginButton(), Qt::LeftButton);
        // The fifth field set true marks a read that failed. With no email, Add stays disabled
        // while Cancel still works.
        f.s.claudeAddQuestion =
            AddLoginQuestion{f.s.claudeAddQuestion.round + 1, false, std::nullopt, false, true};
        card.setSnapshot(f.s);

        showCard(card, QStringLiteral("card-claude-confirm-unread-") + language);
        QCOMPARE(card.confirm()->message()->text(), text);
        QVERIFY(!card.confirm()->addButton()->isEnabled());
        QVERIFY(card.confirm()->cancelButton()->isEnabled());
        QTest::mouseClick(card.confirm()->addButton(), Qt::LeftButton);
        QCOMPARE(operations(requested), QList<Op>{Op::readClaudeLiveLogin}); // no add

        // A later round that found an email enables Add again.
        answerQuestion(f.s, QStringLiteral("bob@example.com"));
        card.setSnapshot(f.s);
        QVERIFY(card.confirm()->addButton()->isEnabled());
    }

    void unstoredLiveLogin_data()
    {
        // The operation is kept as an int for the column. The name is the row button's label,
        // which must equal the Add menu's second item.
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("name");
        QTest::newRow("Claude Code") << AIProviderType::claudeCode << "en"
                                     << "Live login new*@*.com is not stored in Vondrel."
                                     << int(Op::addAccount) << "Add current login";
        QTest::newRow("Codex") << AIProviderType::codex << "en"
                               << "Live login new*@*.com is not stored in Vondrel."
                               << int(Op::importCurrentCodexLogin) << "Import current Codex login";
        QTest::newRow("Antigravity") << AIProviderType::antigravity << "en"
                                     << "Live login new*@*.com is not stored in Vondrel."
                                     << int(Op::importCurrentAntigravityLogin)
                                     << "Import current Antigravity login";
        QTest::newRow("Claude Code, German")
            << AIProviderType::claudeCode << "de"
            << "Die aktive Anmeldung new*@*.com ist nicht in Vondrel gespeichert." << int(Op::addAccount)
            << "Aktuelle Anmeldung hinzufügen";
        QTest::newRow("Codex, German")
            << AIProviderType::codex << "de"
            << "Die aktive Anmeldung new*@*.com ist nicht in Vondrel gespeichert."
            << int(Op::importCurrentCodexLogin) << "Aktuelle Codex-Anmeldung importieren";
        QTest::newRow("Codex, Japanese")
            << AIProviderType::codex << "ja"
            << "アクティブなログイン new*@*.com は Vondrel に保存されていません。"
            << int(Op::importCurrentCodexLogin) << "現在の Codex ログインを読み込む";
    }

    // The tool holds a login nobody stored: the card names it, says it is not stored and
    // offers to add it; no stored account is shown as live.
    void unstoredLiveLogin()
    {
        // A stored account is the not-live headline while the tool holds an unstored login. The
        // row names the masked login, and its button adds it with that provider's operation.
        QFETCH(AIProviderType, provider);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(int, operation);
        QFETCH(QString, name);
        PopoverTestEnvironment env;
        env.chooseLanguage(language);
        env.clock.setNow(kNow);
        Fixture f;
        const Account old = f.add(provider, QStringLiteral("old@example.com"));
        f.headline(old, false);
        f.s.unstoredLiveLogins.at(std::size_t(provider)) = QStringLiteral("newcomer@example.com");
        // For codex and antigravity the key travels in the add request. The claudeCode add carries
        // the email only, as the expected AskedLogin below shows.
        f.s.unstoredLiveLoginKeys.at(std::size_t(provider)) = QStringLiteral("key-of-newcomer");
        ProviderGroupView card(provider, env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-unstored-") + QTest::currentDataTag());

        QVERIFY(card.unstoredLoginRow()->isVisible());
        QCOMPARE(card.unstoredLoginLabel()->text(), text);
        QVERIFY(card.addCurrentLoginButton()->isEnabled());
        // One job, one name: the row's button reads as the Add menu's item for it.
        QCOMPARE(card.addCurrentLoginButton()->text(), card.addMenu()->menu()->actions().at(1)->text());
        QCOMPARE(card.addCurrentLoginButton()->text(), name);
        QVERIFY(card.badge()->isVisible()); // the stored account reads "Not live"

        // Busy disables the row's button; busy is cleared again before the click.
        f.s.isCredentialActionBusy = true;
        card.setSnapshot(f.s);
        QVERIFY(!card.addCurrentLoginButton()->isEnabled());
        f.s.isCredentialActionBusy = false;
        card.setSnapshot(f.s);

        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QTest::mouseClick(card.addCurrentLoginButton(), Qt::LeftButton);
        // claudeCode opens the confirmation first, hiding the row, and only Add inside it sends
        // addAccount. The other providers import on the single click.
        if (provider == AIProviderType::claudeCode) {
            // Claude asks first, naming the login its own read found.
            QVERIFY(card.showingAddConfirm());
            QVERIFY(!card.unstoredLoginRow()->isVisible());
            answerQuestion(f.s, QStringLiteral("newcomer@example.com"));
            card.setSnapshot(f.s);
            QVERIFY(card.confirm()->message()->text().contains(QStringLiteral("new*@*.com")));
            showCard(card, QStringLiteral("card-unstored-confirm-") + QTest::currentDataTag());
            QTest::mouseClick(card.confirm()->addButton(), Qt::LeftButton);
        }
        if (provider == AIProviderType::claudeCode)
            QCOMPARE(operations(requested), (QList<Op>{Op::readClaudeLiveLogin, Op(operation)}));
        else
            QCOMPARE(operations(requested), QList<Op>{Op(operation)});
        // The add stores only the login the card named.
        const std::optional<QString> key = provider == AIProviderType::claudeCode
                                               ? std::nullopt
                                               : std::optional<QString>(QStringLiteral("key-of-newcomer"));
        QCOMPARE(lastRequest(requested).asked,
                 std::optional(AskedLogin{QStringLiteral("newcomer@example.com"), key}));

        // A stored account is live again: the line goes.
        f.s.unstoredLiveLogins = {};
        f.headline(old, true);
        card.setSnapshot(f.s);
        QVERIFY(!card.unstoredLoginRow()->isVisible());
    }

    void addCurrentLoginNamesTheLogin_data()
    {
        // Only a read login that is not stored gets named, masked or full per showFullEmail. A
        // read matching a stored account, or no read at all, falls back to the generic capture
        // sentence. Add stays enabled in every row, unlike a read that failed.
        QTest::addColumn<std::optional<QString>>("read");
        QTest::addColumn<bool>("fullEmail");
        QTest::addColumn<QString>("text");
        QTest::newRow("unstored, masked") << std::optional<QString>("newcomer@example.com") << false
                                          << "This will store the Claude Code login of new*@*.com, the one "
                                             "that is live now.";
        QTest::newRow("unstored, full")
            << std::optional<QString>("newcomer@example.com") << true
            << "This will store the Claude Code login of newcomer@example.com, the "
               "one that is live now.";
        QTest::newRow("stored") << std::optional<QString>("stored@example.com") << true
                                << "This will capture the currently logged-in Claude Code account.";
        QTest::newRow("no identity") << std::optional<QString>() << false
                                     << "This will capture the currently logged-in Claude Code account.";
    }
    void addCurrentLoginNamesTheLogin()
    {
        QFETCH(std::optional<QString>, read);
        QFETCH(bool, fullEmail);
        QFETCH(QString, text);
        PopoverTestEnvironment env;
        env.defaults.setValue(pref::showFullEmail.key, fullEmail);
        Fixture f;
        f.add(AIProviderType::claudeCode, QStringLiteral("stored@example.com"));
        ProviderGroupView card(AIProviderType::claudeCode, env.environment);
        card.setSnapshot(f.s);
        card.addMenu()->menu()->actions()[1]->trigger();
        answerQuestion(f.s, read);
        card.setSnapshot(f.s);
        QCOMPARE(card.confirm()->message()->text(), text);
        QVERIFY(card.confirm()->addButton()->isEnabled());
    }

    // Two running sessions and a running desktop app, with codexRestartAppServer off, yield two
    // notice items among the limits. Turning the preference on drops that to one, and the card
    // picks this up without a new snapshot.
    void codexLimitsWithNotes()
    {
        PopoverTestEnvironment env;
        env.clock.setNow(kNow);
        Fixture f;
        Account a = f.add(AIProviderType::codex, QStringLiteral("codex.user@example.com"));
        a.subscriptionType = QStringLiteral("plus");
        f.s.tool(AIProviderType::codex).profileAccounts[0] = a;
        f.add(AIProviderType::codex, QStringLiteral("second@example.com"));
        f.headline(a, true);
        CodexUsage u;
        u.primary = CodexUsage::Window{35, 300, kNow.addSecs(3 * 3600)};
        u.secondary = CodexUsage::Window{72, 10080, kNow.addDays(3)};
        f.s.codexUsage.insert(a.id, u);
        f.s.codexUsageSampledAt.insert(a.id, kNow.addSecs(-300));
        f.s.runningCodexSessions = 2;
        f.s.codexDesktopRunning = true;
        env.defaults.setValue(pref::codexRestartAppServer.key, false);
        ProviderGroupView card(AIProviderType::codex, env.environment);
        card.setSnapshot(f.s);
        showCard(card, QStringLiteral("card-codex-limits"));
        int notices = 0;
        for (const LimitItem& i : card.limits()->items())
            notices += i.kind == LimitItem::Kind::notice;
        QCOMPARE(notices, 2);
        // The preference is followed as it changes.
        env.defaults.setValue(pref::codexRestartAppServer.key, true);
        notices = 0;
        for (const LimitItem& i : card.limits()->items())
            notices += i.kind == LimitItem::Kind::notice;
        QCOMPARE(notices, 1);
    }

    void errorRowsKeepTheirCause_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("de") << QStringLiteral("de");
        QTest::newRow("ja") << QStringLiteral("ja");
    }

    // Where an error is cut, the lead-in goes first: the cause and the status code stay in
    // sight, and the tip holds the whole text.
    void errorRowsKeepTheirCause()
    {
        // Expected texts are built with L10n::text in the chosen language. The live account's full
        // error goes to the status line's tip, and the other accounts' errors go to their rows.
        QFETCH(QString, language);
        PopoverTestEnvironment env;
        env.chooseLanguage(language);
        env.clock.setNow(kNow);
        const QString notFound = L10n::text("The server could not be found. Check the network connection.");
        const QString timedOut = L10n::text("The request timed out.");
        const QString fetchNotFound = L10n::text("Could not fetch usage: %1").arg(notFound);
        const QString fetchTimedOut = L10n::text("Could not fetch usage: %1").arg(timedOut);
        const QString http = L10n::text("Codex usage request failed (HTTP %1).").arg(503);

        Fixture claude;
        const Account live =
            claude.add(AIProviderType::claudeCode, QStringLiteral("alice.wonder@example.com"));
        const Account other = claude.add(AIProviderType::claudeCode, QStringLiteral("bob@example.org"));
        claude.headline(live, true);
        claude.s.accountUsageErrors.insert(live.id,
                                           PopoverSnapshot::UsageErrorState{false, false, fetchNotFound});
        claude.s.accountUsageErrors.insert(other.id,
                                           PopoverSnapshot::UsageErrorState{false, false, fetchTimedOut});
        const Account limited = claude.add(AIProviderType::claudeCode, QStringLiteral("erin@example.org"));
        const QString rateLimited = L10n::text("API Rate Limited. Try again later.");
        claude.s.accountUsageErrors.insert(limited.id,
                                           PopoverSnapshot::UsageErrorState{false, true, rateLimited});
        ProviderGroupView claudeCard(AIProviderType::claudeCode, env.environment);
        claudeCard.setSnapshot(claude.s);
        showCard(claudeCard, QStringLiteral("card-errors-claude-") + language);

        const auto* status = claudeCard.limits()->findChild<StatusLineView*>();
        QVERIFY(status);
        // Visible lines are rejoined with a space for languages that break at spaces; Japanese
        // lines join with nothing.
        const QString joint = language == QStringLiteral("ja") ? QString() : QStringLiteral(" ");
        const QString statusShown = status->label()->visibleLines().join(joint);
        // The cause's first sentence is in sight whole.
        const QString firstSentence =
            notFound.left(notFound.indexOf(language == "ja" ? QChar(0x3002) : QChar('.')));
        QVERIFY2(statusShown.contains(firstSentence), qPrintable(statusShown));
        QCOMPARE(status->tip()->tip(), fetchNotFound);

        // Two rows follow the headline: the timed-out account first, then the rate-limited one, in
        // insertion order.
        const QList<AccountRowView*> claudeRows = claudeCard.visibleRows();
        QCOMPARE(claudeRows.size(), 2);
        const QString rowShown = claudeRows[0]->errorText()->visibleLines().join(QString());
        // The cause's last character is left out of the expectation, so the check passes whether
        // or not the final full stop stays visible.
        QVERIFY2(rowShown.contains(timedOut.left(timedOut.size() - 1)), qPrintable(rowShown));

        Fixture codex;
        const Account codexLive = codex.add(AIProviderType::codex, QStringLiteral("carol@example.org"));
        const Account codexOther =
            codex.add(AIProviderType::codex, QStringLiteral("dave.longname@example.org"));
        codex.headline(codexLive, true);
        codex.s.codexUsageErrors.insert(codexLive.id, PopoverSnapshot::UsageErrorState{false, false, http});
        codex.s.codexUsageErrors.insert(codexOther.id, PopoverSnapshot::UsageErrorState{false, false, http});
        ProviderGroupView codexCard(AIProviderType::codex, env.environment);
        codexCard.setSnapshot(codex.s);
        showCard(codexCard, QStringLiteral("card-errors-codex-") + language);
        // value(0) yields a null pointer on an empty list rather than reading past it.
        const QString codexRowShown =
            codexCard.visibleRows().value(0)->errorText()->visibleLines().join(QString());
        // Both codex accounts carry the same HTTP error. The row must keep the status code in
        // sight even when the lead-in is cut.
        QVERIFY2(codexRowShown.contains(QStringLiteral("HTTP 503")), qPrintable(codexRowShown));
    }
};

QTEST_MAIN(TestProviderGroupView)
#include "TestProviderGroupView.moc"
