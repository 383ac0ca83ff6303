/*
 * Decides, as pure functions of a PopoverSnapshot, what a tool card in the accounts column shows.
 * It covers which cards appear, and whether a card shows a missing tool, an empty state or a
 * headline account. It also covers which other accounts list under the headline, how many of them
 * are visible, and the texts and header look for each state. Nothing here keeps state: callers
 * pass the snapshot and the full-email preference on every call.
 */
#include "popover/ProviderGroupRules.h"

#include "core/EmailMasking.h"
#include "core/L10n.h"

#include <algorithm>

namespace vondrel::ProviderGroupRules {

QString title(AIProviderType provider)
{
    return rawValue(provider);
}

QString symbol(AIProviderType provider)
{
    switch (provider) {
    case AIProviderType::claudeCode:
        return QStringLiteral("brain.head.profile");
    case AIProviderType::codex:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case AIProviderType::antigravity:
        return QStringLiteral("sparkles");
    }
    // Reached only when `provider` holds a value outside the three enumerators, which gives an
    // empty symbol name.
    return {};
}

QList<AIProviderType> visibleCards(const PopoverSnapshot& snapshot)
{
    if (snapshot.accounts.isEmpty())
        return {};
    // Claude Code always leads once any account is stored. Codex and then Antigravity follow, each
    // only while its tool is available or already has accounts.
    QList<AIProviderType> cards{AIProviderType::claudeCode};
    for (const AIProviderType provider : {AIProviderType::codex, AIProviderType::antigravity}) {
        if (snapshot.isAvailable(provider) || !snapshot.tool(provider).accounts.isEmpty())
            cards << provider;
    }
    return cards;
}

ContentState contentState(const PopoverSnapshot& snapshot, AIProviderType provider)
{
    // A missing tool is checked only for Claude Code. For the other tools, an unavailable tool
    // without a headline account falls through to the empty state.
    if (provider == AIProviderType::claudeCode && !snapshot.claudeAvailable)
        return ContentState::toolMissing;
    if (!snapshot.tool(provider).popoverAccount)
        return ContentState::empty;
    return ContentState::headline;
}

QList<Account> otherAccounts(const PopoverSnapshot& snapshot, AIProviderType provider)
{
    const auto& tool = snapshot.tool(provider);
    QList<Account> others;
    for (const Account& account : tool.profileAccounts) {
        // Without a headline account every profile account counts as "other". With one, only the
        // entry with the headline's id is dropped; the match is by id, not by e-mail.
        if (!tool.popoverAccount || account.id != tool.popoverAccount->account.id)
            others << account;
    }
    return others;
}

int shownRowCount(int others, bool showAll)
{
    // With kCollapsedRows at 5: 8 others collapsed give 5 rows and expanded give 8, while 3 others
    // give 3 either way.
    if (showAll || others <= kCollapsedRows)
        return others;
    return kCollapsedRows;
}

std::optional<QString> toggleText(int others, bool showAll)
{
    if (others <= kCollapsedRows)
        return std::nullopt;
    if (showAll)
        return L10n::text("Show less");
    // For example, 8 others while collapsed read "Show 3 more".
    return L10n::text("Show %1 more").arg(others - kCollapsedRows);
}

EmptyKind emptyKind(const PopoverSnapshot& snapshot, AIProviderType provider)
{
    // Claude Code never gets the two-button state. Codex and Antigravity get it only when the tool
    // has no stored accounts at all; otherwise they get the plain text.
    if (provider != AIProviderType::claudeCode && snapshot.tool(provider).accounts.isEmpty())
        return EmptyKind::twoButtons;
    return EmptyKind::plain;
}

QString emptyText(const PopoverSnapshot& snapshot, AIProviderType provider)
{
    switch (provider) {
    case AIProviderType::claudeCode:
        // The Claude Code wording depends on whether a profile is active.
        return snapshot.activeProfileId ? L10n::text("No Claude Code accounts in this profile")
                                        : L10n::text("No Claude Code accounts yet");
    case AIProviderType::codex:
        return L10n::text("No Codex accounts in this profile");
    case AIProviderType::antigravity:
        return L10n::text("No Antigravity accounts in this profile");
    }
    return {};
}

QString addYourAccountText(AIProviderType provider)
{
    return provider == AIProviderType::antigravity ? L10n::text("Add your Antigravity account")
                                                   : L10n::text("Add your Codex account");
}

std::optional<QString> unstoredLoginText(const PopoverSnapshot& snapshot, AIProviderType provider,
                                         bool showFullEmail)
{
    const std::optional<QString>& email = snapshot.unstoredLiveLogin(provider);
    if (!email)
        return std::nullopt;
    return L10n::text("Live login %1 is not stored in Vondrel.")
        .arg(showFullEmail ? *email : maskedAsEmailAddress(*email));
}

AddQuestionLook addCurrentLoginLook(const PopoverSnapshot& snapshot, quint64 openedAtRound,
                                    bool showFullEmail)
{
    const AddLoginQuestion& question = snapshot.claudeAddQuestion;
    // A round no newer than the one current when the confirmation opened is an old answer, so the
    // text keeps saying it is reading. For example, opened at round 4, a snapshot still at round 4
    // shows "Reading".
    if (question.round <= openedAtRound || question.reading)
        return {L10n::text(QStringLiteral("Reading the live login…")), std::nullopt};
    if (question.unread)
        return {L10n::text("The live Claude Code login could not be read."), std::nullopt};
    // The read e-mail is handed back even when the text names nobody. Only the reading and unread
    // cases hand back no login.
    const AskedLogin asked{question.email, std::nullopt};
    const QList<Account>& stored = snapshot.tool(AIProviderType::claudeCode).accounts;
    const bool isStored =
        question.email && std::any_of(stored.cbegin(), stored.cend(),
                                      [&](const Account& a) { return a.email == *question.email; });
    // The comparison is exact string equality against stored Claude Code accounts. No e-mail, or
    // one already stored, gives the generic capture text.
    if (!question.email || isStored)
        return {L10n::text("This will capture the currently logged-in Claude Code account."), asked};
    return {L10n::text("This will store the Claude Code login of %1, the one that is live now.")
                .arg(showFullEmail ? *question.email : maskedAsEmailAddress(*question.email)),
            asked};
}

HeaderLook headerLook(const PopoverSnapshot::PopoverAccount& headline, bool showFullEmail)
{
    HeaderLook look;
    look.dotSymbol = headline.isLive ? QStringLiteral("circle.fill") : QStringLiteral("circle");
    look.dotTone = headline.isLive ? CardTone::green : CardTone::secondary;
    look.name = headline.account.effectiveDisplayName(!showFullEmail);
    // "Not live" takes precedence over being out of scope. A live account in scope gets no badge.
    if (!headline.isLive)
        look.badge = L10n::text("Not live");
    else if (!headline.isInScope)
        look.badge = L10n::text("Not in this profile");
    look.plan = headline.account.displaySubscriptionType();
    // Switch is offered only when the headline account is not the live login.
    look.showsSwitch = !headline.isLive;
    // The e-mail line appears only when the account carries a custom label, masked unless full
    // e-mails are on.
    if (headline.account.customLabel)
        look.emailLine =
            showFullEmail ? headline.account.email : maskedAsEmailAddress(headline.account.email);
    return look;
}

} // namespace vondrel::ProviderGroupRules
