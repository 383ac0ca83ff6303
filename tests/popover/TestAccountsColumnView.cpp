/*
 * Tests the accounts column by feeding PopoverSnapshot values to an AccountsColumnView built on a
 * test environment. After each snapshot it checks which provider cards are visible and in what
 * order, plus the onboarding card's texts, buttons and enabled or redacted states. It also checks
 * the requests the column sends through the environment's actions object. Most tests change one
 * snapshot in place and call setSnapshot again, so the column is checked across transitions of the
 * same instance rather than in fresh ones. The helpers below turn cards and buttons into
 * comparable lists, store an account, and save a rendering at width 380.
 */
#include "popover/AccountsColumnView.h"

#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "popover/AddAccountMenu.h"
#include "popover/ProviderGroupView.h"
#include "ui/GroupCard.h"
#include "ui/PopoverButton.h"
#include "ui/TextLabel.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vondrel;
using namespace vondrel::test;
using Op = PopoverActions::Operation;

namespace {

// Lists the providers of the visible cards in the order visibleCards returns them, so every
// comparison checks card order as well as membership.
QList<AIProviderType> providers(const AccountsColumnView& column)
{
    QList<AIProviderType> out;
    for (ProviderGroupView* card : column.visibleCards())
        out << card->provider();
    return out;
}

// Turns buttons into their captions in list order, so button order is compared too.
QStringList texts(const QList<PopoverButton*>& buttons)
{
    QStringList out;
    for (PopoverButton* b : buttons)
        out << b->text();
    return out;
}

// Puts the account in the snapshot's overall list and in both per-provider lists of that
// provider's tool entry, so the column treats it as stored whichever list it reads.
void store(PopoverSnapshot& s, const Account& a)
{
    s.accounts << a;
    s.tool(a.provider).accounts << a;
    s.tool(a.provider).profileAccounts << a;
}

// The window must be exposed before measuring. The height comes from heightForWidth(380), and when
// that returns 0 or less the size hint's height is used instead.
void grab(AccountsColumnView& column, const QString& name)
{
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // Lets pending layout and show events run so the measurement below sees the settled column.
    QCoreApplication::processEvents();
    const int h = column.heightForWidth(380);
    column.resize(380, h > 0 ? h : column.sizeHint().height());
    // Applies the resize before the grab, so the saved image has the final layout.
    QCoreApplication::processEvents();
    saveRendering(column.grab().toImage(), name);
}

} // namespace

class TestAccountsColumnView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With an empty snapshot only the Claude Code actions are offered. Each availability flag adds
    // its own button after them in a fixed order, and the card stays until an account is stored.
    void onboarding()
    {
        PopoverTestEnvironment env;
        AccountsColumnView column(env.environment);
        PopoverSnapshot s;
        column.setSnapshot(s);
        QVERIFY(column.visibleCards().isEmpty());
        QVERIFY(!column.onboardingCard()->isHidden());
        QCOMPARE(column.onboardingCard()->headerText(), QStringLiteral("GET STARTED"));
        QCOMPARE(column.onboardingText()->text(),
                 QStringLiteral("Add your Claude Code account to get started."));
        QCOMPARE(texts(column.onboardingButtons()),
                 (QStringList{"Log in with browser", "Add current login"}));

        s.codexAvailable = s.antigravityAvailable = true;
        column.setSnapshot(s);
        QCOMPARE(texts(column.onboardingButtons()),
                 (QStringList{"Log in with browser", "Add current login", "Add Codex account",
                              "Import Antigravity login"}));
        grab(column, QStringLiteral("column-onboarding"));

        // Clicking every button in order must give exactly one request each, in the same order as
        // the buttons.
        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        for (PopoverButton* b : column.onboardingButtons())
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(requested.size(), 4);
        QList<Op> ops;
        for (const auto& args : requested)
            ops << args[0].value<PopoverActions::Request>().operation;
        // "Add current login" adds at once, without the card's confirmation.
        QCOMPARE(ops, (QList<Op>{Op::loginNewAccount, Op::addAccount, Op::loginNewCodexAccount,
                                 Op::importCurrentAntigravityLogin}));

        // A login runs: disabled, still there.
        s.isLoggingInCodex = s.isCredentialActionBusy = true;
        column.setSnapshot(s);
        QVERIFY(!column.onboardingCard()->isHidden());
        // The content is disabled while the card stays visible, so no second credential action can
        // start from it.
        QVERIFY(!column.onboardingContent()->isEnabled());

        // A refresh runs: placeholders, the header stays readable.
        s.isLoggingInCodex = s.isCredentialActionBusy = false;
        s.isLoading = true;
        column.setSnapshot(s);
        QVERIFY(column.onboardingContent()->isEnabled());
        // Loading redacts the body text but leaves the content enabled, unlike the busy case
        // above.
        QVERIFY(column.onboardingText()->isRedacted());
        QVERIFY(!column.onboardingCard()->titleLabel()->isRedacted());
        grab(column, QStringLiteral("column-onboarding-loading"));
        s.isLoading = false;
        column.setSnapshot(s);
        QVERIFY(!column.onboardingText()->isRedacted());

        // The first stored account replaces the card with the groups.
        store(s, makeAccount(AIProviderType::codex, QStringLiteral("c@example.com")));
        column.setSnapshot(s);
        QVERIFY(column.onboardingCard()->isHidden());
        // Claude Code gets a card even though claudeAvailable is false and it has no account.
        // Antigravity shows because its availability flag is still set from earlier.
        QCOMPARE(providers(column), (QList<AIProviderType>{AIProviderType::claudeCode, AIProviderType::codex,
                                                           AIProviderType::antigravity}));
    }

    // A card appears for a provider that has stored accounts or whose tool is available. The
    // Claude Code card is present in both steps here regardless.
    void cardsByToolAndAccounts()
    {
        PopoverTestEnvironment env;
        AccountsColumnView column(env.environment);
        PopoverSnapshot s;
        // Only an Antigravity account, no tool found.
        store(s, makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com")));
        column.setSnapshot(s);
        QCOMPARE(providers(column),
                 (QList<AIProviderType>{AIProviderType::claudeCode, AIProviderType::antigravity}));

        // Codex found without Codex accounts: its card in its empty state.
        s.codexAvailable = true;
        column.setSnapshot(s);
        QCOMPARE(providers(column), (QList<AIProviderType>{AIProviderType::claudeCode, AIProviderType::codex,
                                                           AIProviderType::antigravity}));
        // A tool that is available but has no accounts shows its card with the empty-state
        // buttons.
        QVERIFY(!column.card(AIProviderType::codex)->emptyButtonsState()->isHidden());
    }

    void cardsKeepTheirStateWhileHidden()
    {
        PopoverTestEnvironment env;
        AccountsColumnView column(env.environment);
        PopoverSnapshot s;
        s.claudeAvailable = true;
        store(s, makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com")));
        column.setSnapshot(s);
        ProviderGroupView* claude = column.card(AIProviderType::claudeCode);
        // Emitting the menu's signal directly opens the card's confirmation without going through
        // the menu UI.
        Q_EMIT claude->addMenu()->addCurrentLoginRequested();
        QVERIFY(claude->showingAddConfirm());
        column.setSnapshot(s);
        // The same pointer after a repeated setSnapshot shows the cards are reused, not rebuilt,
        // which is why the confirmation survives.
        QCOMPARE(column.card(AIProviderType::claudeCode), claude);
        QVERIFY(claude->showingAddConfirm());
    }

    // While a Claude login runs, only Claude's menu shows progress, and with no cancel. The other
    // providers keep their menu button but disabled.
    void claudeLoginDisablesTheOtherMenus()
    {
        PopoverTestEnvironment env;
        AccountsColumnView column(env.environment);
        PopoverSnapshot s;
        s.claudeAvailable = s.codexAvailable = s.antigravityAvailable = true;
        store(s, makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com")));
        s.isLoggingIn = s.isCredentialActionBusy = true;
        column.setSnapshot(s);
        grab(column, QStringLiteral("column-claude-login"));
        QVERIFY(column.card(AIProviderType::claudeCode)->addMenu()->showsProgress());
        QVERIFY(column.card(AIProviderType::claudeCode)->addMenu()->cancelButton()->isHidden());
        for (const AIProviderType p : {AIProviderType::codex, AIProviderType::antigravity}) {
            QVERIFY(!column.card(p)->addMenu()->showsProgress());
            QVERIFY(!column.card(p)->addMenu()->menuButton()->isEnabled());
        }
    }
};

// QTEST_MAIN supplies main() for this class. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_MAIN(TestAccountsColumnView)
#include "TestAccountsColumnView.moc"
