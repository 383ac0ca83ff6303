#include "state/SignInOutcome.h"

#include "core/FileWriteError.h"
#include "core/L10n.h"
#include "core/SystemReasonText.h"
#include "platform/SignInJournal.h"
#include "platform/UserDefaults.h"
#include "state/StateHelpers.h"

namespace vondrel::state {

TextRender storageProblem(const UserDefaults& defaults)
{
    if (defaults.savesSuspended()) {
        return [problem = defaults.readProblem()] {
            return L10n::text(
                       "The settings could not be read (%1). Changes are kept only until the app quits.")
                .arg(problem);
        };
    }
    if (!defaults.lastSaveSucceeded()) {
        return [problem = defaults.lastSaveError()] {
            return L10n::text("The settings or accounts could not be saved: %1")
                .arg(shownSystemReason(problem));
        };
    }
    return {};
}

TextRender addedButNotLiveMessage(const UserDefaults& defaults, const QString& email, TextRender reason)
{
    return [shown = shownEmail(defaults, email), reason = std::move(reason)] {
        return L10n::text("%1 was added, but not made the live account: %2")
            .arg(shown, reason ? reason() : QString());
    };
}

TextRender notAddedMessage(const UserDefaults& defaults, const QString& email, TextRender reason)
{
    return [shown = shownEmail(defaults, email), reason = std::move(reason)] {
        return L10n::text("%1 was not added: %2").arg(shown, reason ? reason() : QString());
    };
}

QString signInJournalName(AIProviderType provider)
{
    switch (provider) {
    case AIProviderType::claudeCode:
        return QStringLiteral("claude");
    case AIProviderType::codex:
        return QStringLiteral("codex");
    case AIProviderType::antigravity:
        return QStringLiteral("antigravity");
    }
    return {};
}

TextRender noteUnsavedLogin(const QString& provider, const QUuid& id)
{
    QString problem;
    if (SignInJournal::note(provider, id, &problem))
        return {};
    return [error = FileWriteError(SignInJournal::path(provider), problem)] {
        return error.userFacingText();
    };
}

} // namespace vondrel::state
