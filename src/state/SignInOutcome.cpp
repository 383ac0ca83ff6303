#include "state/SignInOutcome.h"

#include "base/FileLog.h"
#include "core/FileWriteError.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/SystemReasonText.h"
#include "platform/SignInJournal.h"
#include "platform/UserDefaults.h"
#include "state/AccountListGaps.h"
#include "state/SettingsIdentity.h"
#include "state/StateHelpers.h"

#include <mutex>

namespace vondrel::state {

namespace {

// Saves that stopped in the middle of the run: the file is someone else's now. What to do comes
// first: the banner shows only the start of its text.
TextRender stoppedSaves(const UserDefaults& defaults)
{
    const QString file = defaults.stoppedOver();
    switch (defaults.stop()) {
    case UserDefaults::Stop::none:
        return {};
    case UserDefaults::Stop::fileReplaced:
        return [file] {
            return L10n::text(
                       "Quit and start the app again to use the settings file %1: it changed while the app "
                       "was running, so nothing more is saved over it. Changes made since are kept only "
                       "until then.")
                .arg(file);
        };
    case UserDefaults::Stop::fileAppeared:
        return [file] {
            return L10n::text(
                       "Quit and start the app again to use the settings file %1: it appeared while the app "
                       "was running, so nothing is saved over it. Changes made since are kept only until "
                       "then.")
                .arg(file);
        };
    case UserDefaults::Stop::otherInstance:
        return [file] {
            return L10n::text(
                       "Quit this copy of the app: another copy uses the settings in %1, so this one saves "
                       "nothing more. Changes made in it are kept only until then.")
                .arg(file);
        };
    }
    return {};
}

// Settings kept through a link to a place that is not there yet: nothing is made there.
TextRender linkToNothing(const UserDefaults& defaults, bool withWhatIsKept)
{
    const std::optional<PrivateFile::DanglingLink> link = defaults.danglingLink();
    if (!link)
        return {};
    return [link = *link, withWhatIsKept] {
        const QString text =
            withWhatIsKept ? L10n::text("Quit and start the app again once %2 is there: the settings link %1 "
                                        "leads to it, so nothing is saved in this run. Changes are kept only "
                                        "until the app quits.")
                           : L10n::text("Quit and start the app again once %2 is there: the settings link %1 "
                                        "leads to it, so nothing is saved in this run.");
        return text.arg(link.link, link.target);
    };
}

} // namespace

TextRender storageProblem(const UserDefaults& defaults)
{
    if (TextRender stopped = stoppedSaves(defaults))
        return stopped;
    if (TextRender link = linkToNothing(defaults, true))
        return link;
    if (defaults.savesSuspended()) {
        return [problem = defaults.readProblem()] {
            return L10n::text(
                       "The settings could not be read (%1). Changes are kept only until the app quits.")
                .arg(problem);
        };
    }
    return unsavedReason(defaults);
}

TextRender unsavedReason(const UserDefaults& defaults)
{
    if (TextRender stopped = stoppedSaves(defaults))
        return stopped;
    if (TextRender link = linkToNothing(defaults, false))
        return link;
    if (defaults.savesSuspended()) {
        return [problem = defaults.readProblem()] {
            return L10n::text("The settings could not be read (%1).").arg(problem);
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

TextRender notKeptOnItsOwnMessage(const UserDefaults& defaults, const QString& email, TextRender reason)
{
    // The user added nothing: what keeps the settings from being saved is what they need to know.
    if (TextRender problem = storageProblem(defaults))
        return problem;
    return [shown = shownEmail(defaults, email), reason = std::move(reason)] {
        return L10n::text("The app could not list %1, the account signed in to the tool: %2")
            .arg(shown, reason ? reason() : QString());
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

namespace {

std::mutex loginsAddingLock;
QSet<QString> loginsAdding; // under loginsAddingLock

// An id in loginsBeingAdded() for as long as it lives.
class BeingAdded {
public:
    explicit BeingAdded(const QUuid& id) : m_id(json::uuidText(id))
    {
        std::lock_guard lock(loginsAddingLock);
        loginsAdding.insert(m_id);
    }
    ~BeingAdded()
    {
        std::lock_guard lock(loginsAddingLock);
        loginsAdding.remove(m_id);
    }
    BeingAdded(const BeingAdded&) = delete;
    BeingAdded& operator=(const BeingAdded&) = delete;

private:
    QString m_id;
};

// Empty when noted, else why it could not be, and then nothing may be stored.
TextRender noteUnsavedLogin(const QString& journal, const QUuid& id, const UserDefaults& defaults)
{
    QString problem;
    // What was moved aside by now cannot hold this account: the next start can tell.
    if (SignInJournal::note(journal, id, &problem, AccountListGaps::movedAsideNow(defaults),
                            SettingsIdentity::of(defaults)))
        return {};
    return [error = FileWriteError(SignInJournal::path(journal), problem)] {
        return error.userFacingText();
    };
}

} // namespace

QSet<QString> loginsBeingAdded()
{
    std::lock_guard lock(loginsAddingLock);
    return loginsAdding;
}

QCoro::Task<NewAccountKept> keepNewAccountLogin(NewAccountLogin login, const UserDefaults& defaults)
{
    using Kind = NewAccountLogin::Stored::Kind;
    const QString journal = signInJournalName(login.provider);
    const QUuid id = login.account.id;
    const auto notAdded = [&login, &defaults](const TextRender& reason) {
        login.setBanner(login.onItsOwn ? notKeptOnItsOwnMessage(defaults, login.account.email, reason)
                                       : notAddedMessage(defaults, login.account.email, reason));
        FileLog::error(login.logCategory, login.logTag + QStringLiteral(" Not added: ") + reason());
    };
    // Noted before it is stored: a crash before the list holds the account leaves a login that
    // the next start removes.
    if (const TextRender refusal = noteUnsavedLogin(journal, id, defaults)) {
        notAdded(refusal);
        co_return NewAccountKept::notAdded;
    }
    // Another flow storing the same login meanwhile must not take this copy for nobody's.
    const BeingAdded beingAdded(id);
    auto storing = login.store();
    const NewAccountLogin::Stored stored = co_await storing;
    if (stored.kind != Kind::stored) {
        if (!stored.leftOver)
            SignInJournal::forget(journal, id);
        co_return stored.kind == Kind::failed ? NewAccountKept::notStored : NewAccountKept::storedElsewhere;
    }
    if (const TextRender problem = login.saveWithNewAccount(login.listWithAccount())) {
        auto takeBack = login.takeBack();
        const bool gone = co_await takeBack;
        // Kept noted when the copy stays: the next start removes it.
        if (gone)
            SignInJournal::forget(journal, id);
        notAdded(problem);
        co_return NewAccountKept::notAdded;
    }
    SignInJournal::forget(journal, id);
    co_return NewAccountKept::kept;
}

} // namespace vondrel::state
