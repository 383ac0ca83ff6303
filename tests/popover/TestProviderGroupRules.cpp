/*
 * Checks the decisions a provider card draws from a PopoverSnapshot, without any widget. It covers
 * which provider cards appear, which content state a card takes, how many other-account rows show
 * and what the toggle reads, which accounts count as others, which empty state and text apply, and
 * how the headline header looks. Each slot builds its snapshot by hand, often with the local store
 * helper, creates a PopoverTestEnvironment first, and compares the rules' output with fixed
 * values.
 */
#include "popover/ProviderGroupRules.h"

#include "PopoverTestEnvironment.h"

#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using ProviderGroupRules::ContentState;

namespace {

// Puts the account in all three lists a rule may read: the snapshot-wide list, the provider's own
// accounts and its profile members. The account therefore counts as both stored and in scope.
void store(PopoverSnapshot& s, const Account& a)
{
    s.accounts << a;
    s.tool(a.provider).accounts << a;
    s.tool(a.provider).profileAccounts << a;
}

} // namespace

class TestProviderGroupRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With both tools found but nothing stored, no card is listed. Once an antigravity account
    // exists, claudeCode still leads the list even with no tool found. Codex joins only when its
    // tool is available, and the order stays claudeCode, codex, antigravity.
    void visibleCards()
    {
        PopoverTestEnvironment env;
        PopoverSnapshot s;
        s.codexAvailable = s.antigravityAvailable = true;
        QVERIFY(ProviderGroupRules::visibleCards(s).isEmpty()); // onboarding

        // Only an Antigravity account, no tool found: Claude Code and Antigravity.
        s.codexAvailable = s.antigravityAvailable = false;
        store(s, makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com")));
        QCOMPARE(ProviderGroupRules::visibleCards(s),
                 (QList<AIProviderType>{AIProviderType::claudeCode, AIProviderType::antigravity}));

        // The Codex tool alone brings its card.
        s.codexAvailable = true;
        QCOMPARE(ProviderGroupRules::visibleCards(s),
                 (QList<AIProviderType>{AIProviderType::claudeCode, AIProviderType::codex,
                                        AIProviderType::antigravity}));
    }

    // The headline state needs a stored popover account and claudeAvailable together. Codex has no
    // account here, so it falls to the empty state.
    void contentState()
    {
        PopoverTestEnvironment env;
        PopoverSnapshot s;
        const Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        store(s, a);
        // PopoverAccount is filled positionally as account, live, inScope, the same order the view
        // test's Fixture::headline passes them.
        s.tool(AIProviderType::claudeCode).popoverAccount = PopoverSnapshot::PopoverAccount{a, false, true};
        // The missing tool wins over a stored account.
        QCOMPARE(ProviderGroupRules::contentState(s, AIProviderType::claudeCode), ContentState::toolMissing);
        s.claudeAvailable = true;
        QCOMPARE(ProviderGroupRules::contentState(s, AIProviderType::claudeCode), ContentState::headline);
        // Only Claude Code has a tool-missing state.
        QCOMPARE(ProviderGroupRules::contentState(s, AIProviderType::codex), ContentState::empty);
    }

    // While collapsed, rows stop at five, and a toggle appears only above five others. For
    // example, 12 others collapsed show 5 and offer 12 − 5 = 7 more, while 6 others expanded show
    // all 6 and offer Show less. Exactly 5 needs no toggle, expanded or not.
    void rowCounts_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("toggle");
        QTest::newRow("none") << 0 << false << 0 << QString();
        QTest::newRow("5") << 5 << false << 5 << QString();
        QTest::newRow("5 expanded") << 5 << true << 5 << QString();
        QTest::newRow("6") << 6 << false << 5 << "Show 1 more";
        QTest::newRow("6 expanded") << 6 << true << 6 << "Show less";
        QTest::newRow("12") << 12 << false << 5 << "Show 7 more";
    }
    // toggleText returns an optional, and an absent value is compared as an empty string. The rows
    // whose toggle column is QString() therefore expect no toggle at all.
    void rowCounts()
    {
        QFETCH(int, others);
        QFETCH(bool, showAll);
        QFETCH(int, shown);
        QFETCH(QString, toggle);
        PopoverTestEnvironment env;
        QCOMPARE(ProviderGroupRules::shownRowCount(others, showAll), shown);
        const auto text = ProviderGroupRules::toggleText(others, showAll);
        QCOMPARE(text.value_or(QString()), toggle);
    }

    // The result keeps the profile's order, c before b, rather than creation order. It drops only
    // the headline account, and only when that account is a member.
    void otherAccountsFollowTheProfileOrder()
    {
        PopoverTestEnvironment env;
        PopoverSnapshot s;
        const Account live = makeAccount(AIProviderType::claudeCode, QStringLiteral("live@example.com"));
        const Account b = makeAccount(AIProviderType::claudeCode, QStringLiteral("b@example.com"));
        const Account c = makeAccount(AIProviderType::claudeCode, QStringLiteral("c@example.com"));
        s.tool(AIProviderType::claudeCode).profileAccounts = {c, b};
        // The live account lies outside the profile: every member is another account.
        s.tool(AIProviderType::claudeCode).popoverAccount =
            PopoverSnapshot::PopoverAccount{live, true, false};
        QCOMPARE(ProviderGroupRules::otherAccounts(s, AIProviderType::claudeCode), (QList<Account>{c, b}));
        s.tool(AIProviderType::claudeCode).popoverAccount = PopoverSnapshot::PopoverAccount{b, true, true};
        QCOMPARE(ProviderGroupRules::otherAccounts(s, AIProviderType::claudeCode), QList<Account>{c});
    }

    // With no active profile, claudeCode gets the plain empty state and codex and antigravity the
    // two-button one. Once activeProfileId is set and codex has stored accounts but no members,
    // codex turns plain. Both texts then switch to the in-this-profile wording, including
    // claudeCode's, though it has no accounts at all.
    void emptyStates()
    {
        PopoverTestEnvironment env;
        PopoverSnapshot s;
        using ProviderGroupRules::EmptyKind;
        QCOMPARE(ProviderGroupRules::emptyKind(s, AIProviderType::claudeCode), EmptyKind::plain);
        QCOMPARE(ProviderGroupRules::emptyText(s, AIProviderType::claudeCode),
                 QStringLiteral("No Claude Code accounts yet"));
        QCOMPARE(ProviderGroupRules::emptyKind(s, AIProviderType::codex), EmptyKind::twoButtons);
        QCOMPARE(ProviderGroupRules::emptyKind(s, AIProviderType::antigravity), EmptyKind::twoButtons);

        // A profile without Codex members while Codex accounts exist.
        s.activeProfileId = QUuid::createUuid();
        s.tool(AIProviderType::codex).accounts
            << makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        QCOMPARE(ProviderGroupRules::emptyKind(s, AIProviderType::codex), EmptyKind::plain);
        QCOMPARE(ProviderGroupRules::emptyText(s, AIProviderType::codex),
                 QStringLiteral("No Codex accounts in this profile"));
        QCOMPARE(ProviderGroupRules::emptyText(s, AIProviderType::claudeCode),
                 QStringLiteral("No Claude Code accounts in this profile"));
    }

    // The second argument acts as the full-address switch: false masks the name, true shows the
    // raw email. A not-live account gets a hollow secondary dot, a Not live badge and a Switch
    // button. A live account outside the profile gets a filled green dot, the profile badge and no
    // Switch. A live account in scope gets no badge.
    void headerLook()
    {
        PopoverTestEnvironment env;
        Account a = makeAccount(AIProviderType::claudeCode, QStringLiteral("someone@example.com"));
        a.subscriptionType = QStringLiteral("max");

        auto look = ProviderGroupRules::headerLook({a, false, true}, false);
        QCOMPARE(look.dotSymbol, QStringLiteral("circle"));
        QCOMPARE(look.dotTone, CardTone::secondary);
        QCOMPARE(look.badge, std::optional<QString>(QStringLiteral("Not live")));
        QVERIFY(look.showsSwitch);
        // The plan chip capitalizes the stored subscription type, so max is shown as Max.
        QCOMPARE(look.plan, std::optional<QString>(QStringLiteral("Max")));
        QCOMPARE(look.name, maskedName(a));
        QVERIFY(!look.emailLine);

        look = ProviderGroupRules::headerLook({a, true, false}, false);
        QCOMPARE(look.dotSymbol, QStringLiteral("circle.fill"));
        QCOMPARE(look.dotTone, CardTone::green);
        QCOMPARE(look.badge, std::optional<QString>(QStringLiteral("Not in this profile")));
        QVERIFY(!look.showsSwitch);

        look = ProviderGroupRules::headerLook({a, true, true}, true);
        QVERIFY(!look.badge);
        QCOMPARE(look.name, a.email);

        // A custom label is the name, never masked; the address goes below it.
        a.customLabel = QStringLiteral("work@home");
        // With no subscription type, the plan chip is absent.
        a.subscriptionType.reset();
        look = ProviderGroupRules::headerLook({a, true, true}, false);
        QCOMPARE(look.name, QStringLiteral("work@home"));
        QVERIFY(!look.plan);
        QVERIFY(look.emailLine);
        // With the switch off, the email line holds something other than the raw address, i.e. its
        // masked form.
        QVERIFY(*look.emailLine != a.email);
        QCOMPARE(ProviderGroupRules::headerLook({a, true, true}, true).emailLine,
                 std::optional<QString>(a.email));
    }

private:
    // The masked display name, as headerLook shows it when its second argument is false.
    static QString maskedName(const Account& a) { return a.effectiveDisplayName(true); }
};

QTEST_MAIN(TestProviderGroupRules)
#include "TestProviderGroupRules.moc"
