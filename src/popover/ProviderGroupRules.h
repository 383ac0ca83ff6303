#pragma once

#include "popover/GroupStatusRows.h"
#include "popover/PopoverSnapshot.h"

#include <QList>
#include <QString>
#include <optional>

namespace vondrel {

// The presentation rules of a tool card and of the accounts column, as plain functions of a
// snapshot.
namespace ProviderGroupRules {

inline constexpr int kCollapsedRows = 5;

enum class ContentState { toolMissing, empty, headline };
enum class EmptyKind { twoButtons, plain };

QString title(AIProviderType provider); // the English key
QString symbol(AIProviderType provider);

// Which cards the column shows, in order; empty while no account is stored (onboarding).
QList<AIProviderType> visibleCards(const PopoverSnapshot& snapshot);

ContentState contentState(const PopoverSnapshot& snapshot, AIProviderType provider);

// The tool's accounts in the profile's scope without the headline account.
QList<Account> otherAccounts(const PopoverSnapshot& snapshot, AIProviderType provider);
int shownRowCount(int others, bool showAll);
// "Show n more" or "Show less"; nothing while 5 or fewer other accounts.
std::optional<QString> toggleText(int others, bool showAll);

EmptyKind emptyKind(const PopoverSnapshot& snapshot, AIProviderType provider);
QString emptyText(const PopoverSnapshot& snapshot, AIProviderType provider);
// "Add your Codex account" or "Add your Antigravity account".
QString addYourAccountText(AIProviderType provider);

// The card's line about a live login no stored account holds (made outside Vondrel): which
// login is live and that it is not stored; nothing while a stored account is live.
std::optional<QString> unstoredLoginText(const PopoverSnapshot& snapshot, AIProviderType provider,
                                         bool showFullEmail);
// The add-current-login confirmation: its text, and the login it read, which "Add Account"
// hands back. Until a round of the question newer than `openedAtRound` has read the live
// login it only says it is reading, and names nothing. A login it read that no stored account
// holds is named; otherwise the text names none. A read that got no answer says so and hands
// nothing back: no login is offered that nobody has seen.
struct AddQuestionLook {
    QString text;
    std::optional<AskedLogin> asked;
    bool operator==(const AddQuestionLook&) const = default;
};
AddQuestionLook addCurrentLoginLook(const PopoverSnapshot& snapshot, quint64 openedAtRound,
                                    bool showFullEmail);

struct HeaderLook {
    QString dotSymbol;
    CardTone dotTone = CardTone::secondary;
    QString name;
    std::optional<QString> badge;
    std::optional<QString> plan;
    bool showsSwitch = false;
    std::optional<QString> emailLine; // under a custom label
    bool operator==(const HeaderLook&) const = default;
};
HeaderLook headerLook(const PopoverSnapshot::PopoverAccount& headline, bool showFullEmail);

} // namespace ProviderGroupRules
} // namespace vondrel
