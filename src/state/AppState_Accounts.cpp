#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/KeychainService.h"
#include "codex/CodexService.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "platform/UserDefaults.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonArray>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

namespace vondrel {

namespace {

bool isNarrowSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Trims spaces and tabs, keeping line breaks.
QString trimmedLabel(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isNarrowSpace(text.at(start)))
        ++start;
    while (end > start && isNarrowSpace(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

// Resumes on a later event-loop turn, after the caller's synchronous work has returned.
QCoro::Task<void> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
} // namespace

void AppState::refreshLiveCopies()
{
    for (OptionalAccount* live : {&m_claude.live, &m_codex.live, &m_antigravity.live}) {
        if (!*live)
            continue;
        const int index = m_store.indexOf((*live)->id);
        if (index >= 0)
            setLive(m_store.accounts().at(index));
    }
}

void AppState::removeAccount(const Account& removed)
{
    // A copy: callers may pass an element of `accounts`, which the removal replaces.
    const Account account = removed;
    const QString idText = json::uuidText(account.id);
    FileLog::info(logcat::kAppState, QStringLiteral("[removeAccount] Removing account ") + idText);

    QList<Account> list = m_store.accounts();
    list.removeIf([&](const Account& stored) { return stored.id == account.id; });
    setAccounts(std::move(list));
    scrubFromProfiles(account.id);

    setAccountUsageEntry(account.id, std::nullopt);
    setAccountUsageSampledAtEntry(account.id, std::nullopt);
    setAccountUsageError(account.id, std::nullopt);
    m_parking.forget(account.id);
    CodexUsageMap codexUsage = m_codex.usage;
    codexUsage.remove(account.id);
    setCodexUsage(std::move(codexUsage));
    SampleTimes codexSampled = m_codex.sampledAt;
    codexSampled.remove(account.id);
    setCodexUsageSampledAt(std::move(codexSampled));
    ErrorMap codexErrors = m_codex.errors;
    codexErrors.remove(account.id);
    setCodexUsageErrors(std::move(codexErrors));
    const bool agyUsageForgotten = forgetAntigravityUsage(account.id);

    // The tool holds (or a running hand-over is writing) this login: it goes to a remaining
    // account first, and the copy stays until another account of the tool is live.
    const bool owesHandOver = account.isActive || isLiveOrBecoming(account);
    AccountStore::Removal removal;
    // What the removal owes the store is in its own save: a kill before the deletion leaves
    // it to the next start.
    removal.pending = AccountStore::PendingRemoval{account.provider, account.id};
    if (agyUsageForgotten)
        removal.more.insert(antigravityUsageKey, antigravityUsageCacheValue());
    switch (account.provider) {
    case AIProviderType::claudeCode: {
        removal.claudeLogin = account.email;
        if (!owesHandOver)
            break;
        const QList<Account> remaining = accounts(AIProviderType::claudeCode);
        if (remaining.isEmpty()) {
            setActiveAccount(std::nullopt);
            break;
        }
        markClaudeLive(remaining.first().id);
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[removeAccount] Removed active account, switching to first remaining"));
        break;
    }
    case AIProviderType::codex:
    case AIProviderType::antigravity: {
        const bool codex = account.provider == AIProviderType::codex;
        // A sign-in that took this login out of the tool leaves the tool empty instead.
        if (!codex)
            m_antigravityService.forgetTakenOutLoginOf(account.id);
        if (!owesHandOver)
            break;
        if (codex)
            setActiveCodexAccount(std::nullopt);
        else
            setActiveAntigravityAccount(std::nullopt);
        if (profileAccounts(account.provider).isEmpty() && accounts(account.provider).isEmpty())
            break;
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[removeAccount] Removed live %1 account, switching to next remaining")
                          .arg(codex ? QStringLiteral("Codex") : QStringLiteral("Antigravity")));
        break;
    }
    }
    if (owesHandOver) {
        QList<AccountStore::HandOverOwed> owed = m_store.handOversOwed();
        owed.removeIf([&](const AccountStore::HandOverOwed& entry) { return entry.id == account.id; });
        owed.append({account.provider, account.id, account.email, false});
        // With the shortened list, in one save: a file that owes the hand-over while it still
        // lists the account would let the next start delete a listed login.
        removal.owed = std::move(owed);
    }
    m_store.saveRemoval(std::move(removal));
    if (owesHandOver)
        publishHeldIds();
    launch(finishRemoval(account, owesHandOver));
    FileLog::info(
        logcat::kAppState,
        QStringLiteral("[removeAccount] Done. Remaining accounts: %1").arg(m_store.accounts().size()));
}

void AppState::updateAccountLabel(const Account& target, const std::optional<QString>& label)
{
    const Account account = target; // callers may pass an element of `accounts`
    const int index = m_store.indexOf(account.id);
    if (index < 0)
        return;
    const std::optional<QString> trimmed = label ? std::optional(trimmedLabel(*label)) : std::nullopt;
    QList<Account> list = m_store.accounts();
    list[index].customLabel = trimmed && !trimmed->isEmpty() ? trimmed : std::nullopt;
    setAccounts(std::move(list));
    if (m_store.accounts().at(index).isActive)
        setLive(m_store.accounts().at(index));
    saveAccounts(false);
    updateWidgetData();
    FileLog::info(logcat::kAppState, QStringLiteral("[updateAccountLabel] Set label for %1: %2")
                                         .arg(account.email, trimmed.value_or(QStringLiteral("nil"))));
}

void AppState::setExcludedFromAutoSwitch(const Account& target, bool excluded)
{
    const Account account = target; // callers may pass an element of `accounts`
    const int index = m_store.indexOf(account.id);
    if (index < 0)
        return;
    QList<Account> list = m_store.accounts();
    list[index].excludedFromAutoSwitch = excluded ? std::optional(true) : std::nullopt;
    setAccounts(std::move(list));
    if (m_store.accounts().at(index).isActive)
        setLive(m_store.accounts().at(index));
    saveAccounts(false);
    FileLog::info(logcat::kAppState, QStringLiteral("[setExcludedFromAutoSwitch] %1 excluded=%2")
                                         .arg(json::uuidText(account.id), boolText(excluded)));
}

// ---- The rest of a removal ---------------------------------------------------------------------

bool AppState::isLiveOrBecoming(const Account& account) const
{
    const OptionalAccount& live = account.provider == AIProviderType::claudeCode ? m_claude.live
                                  : account.provider == AIProviderType::codex    ? m_codex.live
                                                                                 : m_antigravity.live;
    return (live && live->id == account.id) || m_handOverTargets.contains(account.id);
}

bool AppState::handOverOwed(const QUuid& id) const
{
    const QList<AccountStore::HandOverOwed> owed = m_store.handOversOwed();
    return std::any_of(owed.cbegin(), owed.cend(),
                       [&id](const AccountStore::HandOverOwed& entry) { return entry.id == id; });
}

void AppState::writeHandOversOwed(const QList<AccountStore::HandOverOwed>& owed)
{
    m_store.writeHandOversOwed(owed);
    publishHeldIds();
}

QCoro::Task<void> AppState::finishRemoval(Account removed, bool owesHandOver)
{
    QPointer<AppState> self(this);
    auto turn = nextTurn();
    co_await turn;
    if (!self)
        co_return;
    if (owesHandOver) {
        auto handOver = handOverFromRemoved(removed);
        const bool handedOver = co_await handOver;
        if (!self || !handedOver)
            co_return;
    }
    auto deletion = deleteStoredLogin(removed.provider, removed.id, removed.email);
    co_await deletion;
}

QCoro::Task<bool> AppState::handOverFromRemoved(Account removed)
{
    QPointer<AppState> self(this);
    // A switch away from the removed login files it under the copy still stored; a sign-in
    // decides what the tool holds; an activation may make another account live.
    const std::shared_ptr<CredentialActionsWake> wake = m_credentialActionsIdle;
    if (isCredentialActionBusy())
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[removeAccount] Waiting for the running switch or sign-in to end"));
    else if (m_isNewWorkHeld)
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[removeAccount] Waiting for the session's save to end"));
    // A save that no quit follows lets the hand-over go on; a quit skips it below.
    while (self && putOffWorkWaits()) {
        // Said a turn after the flags went down or the hold ended, or once the state is gone.
        auto idle = qCoro(wake.get(), &CredentialActionsWake::idle);
        co_await idle;
    }
    if (!self)
        co_return false;
    // Another account went live meanwhile, and the copy went with that.
    if (!handOverOwed(removed.id)) {
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[removeAccount] Another account went live meanwhile; nothing to switch"));
        co_return false;
    }
    if (m_isQuitting) {
        // Not tried: the next start carries it on.
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[removeAccount] Skipped: the app is quitting; the hand-over carries on at the "
                           "next start"));
        co_return false;
    }
    const OptionalAccount target = handOverTarget(removed.provider);
    if (!target) {
        // The tool stays on it, as nothing is left to switch to.
        settleHandOverOwed(removed.id);
        co_return true;
    }
    m_handOverTargets.append(target->id);
    bool switched = false;
    switch (removed.provider) {
    case AIProviderType::claudeCode: {
        auto task = m_claudeFlows.switchTo(*target, true, removed.email);
        switched = co_await task;
        break;
    }
    case AIProviderType::codex: {
        auto task = switchCodex(*target, true);
        switched = co_await task;
        break;
    }
    case AIProviderType::antigravity: {
        auto task = switchAntigravity(*target, true);
        switched = co_await task;
        break;
    }
    }
    if (!self)
        co_return false;
    m_handOverTargets.removeOne(target->id);
    if (!handOverOwed(removed.id))
        co_return false; // settled by the switch that made another account live
    if (switched) {
        settleHandOverOwed(removed.id);
        co_return true;
    }
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[removeAccount] The tool still holds the removed login; its stored "
                                 "copy goes once another account is live"));
    // The Claude removal marked its successor live at once; the tool says otherwise, and a
    // switch to the successor must write its login rather than find it live already.
    if (removed.provider == AIProviderType::claudeCode && m_claude.live && m_claude.live->id == target->id)
        markUnstoredLive(AIProviderType::claudeCode, removed.email);
    QList<AccountStore::HandOverOwed> owed = m_store.handOversOwed();
    for (AccountStore::HandOverOwed& entry : owed) {
        if (entry.id == removed.id)
            entry.tried = true;
    }
    writeHandOversOwed(owed);
    co_return false;
}

AppState::OptionalAccount AppState::handOverTarget(AIProviderType provider) const
{
    // Chosen as things are now: the profile or the accounts may have changed while it waited.
    // The Claude removal marked its successor live at once; the others are left without one.
    const OptionalAccount& marked = provider == AIProviderType::claudeCode ? m_claude.live : std::nullopt;
    if (marked && m_store.indexOf(marked->id) >= 0)
        return marked;
    QList<Account> scoped =
        provider == AIProviderType::claudeCode ? QList<Account>() : profileAccounts(provider);
    if (scoped.isEmpty())
        scoped = accounts(provider);
    return scoped.isEmpty() ? std::nullopt : OptionalAccount(scoped.first());
}

void AppState::settleHandOverOwed(const QUuid& id)
{
    QList<AccountStore::HandOverOwed> owed = m_store.handOversOwed();
    owed.removeIf([&id](const AccountStore::HandOverOwed& entry) { return entry.id == id; });
    writeHandOversOwed(owed);
}

void AppState::deleteCopiesAwaitingHandOver(AIProviderType provider)
{
    QList<AccountStore::HandOverOwed> due;
    QList<AccountStore::HandOverOwed> owed = m_store.handOversOwed();
    owed.removeIf([&](const AccountStore::HandOverOwed& entry) {
        if (entry.provider != provider)
            return false;
        due.append(entry);
        return true;
    });
    if (due.isEmpty())
        return;
    writeHandOversOwed(owed);
    for (const AccountStore::HandOverOwed& entry : std::as_const(due))
        launch(deleteStoredLogin(entry.provider, entry.id, entry.email));
}

void AppState::resumeHandOversOwed()
{
    const state::StoredCopyRule rule = state::StoredCopyRule::now(m_defaults, m_heldIds->ids());
    for (const AccountStore::HandOverOwed& entry : m_store.handOversOwed()) {
        // A file that owes a hand-over for an account it still lists was cut short before the
        // removal's list was saved: the account stays, with its login.
        if (rule.listedOnDisk(json::uuidText(entry.id)) || m_store.indexOf(entry.id) >= 0) {
            FileLog::warn(logcat::kAppState,
                          QStringLiteral("[removeAccount] Not resuming the hand-over from %1: the account is "
                                         "still listed")
                              .arg(json::uuidText(entry.id)));
            settleHandOverOwed(entry.id);
            continue;
        }
        if (entry.tried)
            continue;
        Account removed;
        removed.id = entry.id;
        removed.email = entry.email;
        removed.provider = entry.provider;
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[removeAccount] Resuming the hand-over from removed ") +
                          json::uuidText(entry.id));
        launch(finishRemoval(removed, true));
    }
}

// ---- Stored logins of removed accounts ------------------------------------------------------

QString AppState::whyCopyStays(const state::StoredCopyRule::Copy& copy) const
{
    return state::StoredCopyRule::now(m_defaults, m_heldIds->ids()).whyKept(copy);
}

QCoro::Task<void> AppState::deleteStoredLogin(AIProviderType provider, QUuid id, QString email)
{
    QPointer<AppState> self(this);
    const auto verdict = std::make_shared<state::StoredCopyRule::Verdict>();
    auto removal = removeStoredLogin(provider, id, verdict);
    const CopyRemoval removed = co_await removal;
    if (!self)
        co_return;
    if (removed == CopyRemoval::failed) {
        FileLog::warn(logcat::kAppState, QStringLiteral("[removeAccount] Stored login of %1 not deleted; will retry")
                                             .arg(json::uuidText(id)));
        m_store.addPendingRemoval(provider, id);
        setErrorMessage([shown = shownEmail(email)] {
            return L10n::text("The stored login of %1 could not be deleted yet; Vondrel will try again.")
                .arg(shown);
        });
        co_return;
    }
    if (!settleRemoval(provider, id, removed, *verdict))
        co_return;
    // Said once the switch that hands the tool over (and its cycle, which clears the banner as
    // it starts) has ended.
    const std::shared_ptr<CredentialActionsWake> wake = m_credentialActionsIdle;
    while (self && isCredentialActionBusy()) {
        auto idle = qCoro(wake.get(), &CredentialActionsWake::idle);
        co_await idle;
    }
    if (!self)
        co_return;
    if (removed == CopyRemoval::kept && verdict->othersHold) {
        setErrorMessage([shown = shownEmail(email), folders = verdict->holderFolders] {
            if (folders.isEmpty())
                return L10n::text("The stored login of %1 stays: other settings still hold it. It is deleted "
                                  "once they remove it too.")
                    .arg(shown);
            return L10n::text("The stored login of %1 stays: the settings in %2 still hold it. It is deleted "
                              "once they remove it too.")
                .arg(shown, folders.join(QStringLiteral(", ")));
        });
    }
}

bool AppState::settleRemoval(AIProviderType provider, const QUuid& id, CopyRemoval removed,
                             const state::StoredCopyRule::Verdict& verdict)
{
    const QString idText = json::uuidText(id);
    const auto settle = [&] {
        QList<AccountStore::PendingRemoval> pending = m_store.pendingRemovals();
        if (pending.removeAll(std::pair(provider, id)) > 0)
            m_store.writePendingRemovals(pending);
        m_keptNoted->forget(idText);
        m_keptNoted->save(m_defaults);
    };
    if (removed == CopyRemoval::removed) {
        settle();
        return false;
    }
    if (verdict.othersHold) {
        // Done here: the copy is theirs now, and goes with the last removal of theirs.
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[removeAccount] Kept the stored login of %1: %2; it is theirs now")
                          .arg(idText, verdict.whyKept));
        settle();
        return true;
    }
    // Tried again at each cycle and start until the rule lets it go; said once.
    if (!m_store.pendingRemovals().contains(std::pair(provider, id)))
        m_store.addPendingRemoval(provider, id);
    if (m_keptNoted->firstTime(idText)) {
        FileLog::warn(logcat::kAppState, QStringLiteral("[removeAccount] Kept the stored login of %1 for now: %2")
                                             .arg(idText, verdict.whyKept));
        m_keptNoted->save(m_defaults);
    }
    return false;
}

QCoro::Task<bool> AppState::takeBackNewCopy(AIProviderType provider, QUuid id, bool signIn)
{
    if (const QString why = whyCopyStays({json::uuidText(id), state::StoredCopyRule::Ask::takenBack, {}, {}});
        !why.isEmpty()) {
        FileLog::warn(
            logcat::kAppState,
            QStringLiteral("[login] Kept the login stored for %1: %2").arg(json::uuidText(id), why));
        co_return false;
    }
    if (provider == AIProviderType::codex && signIn) {
        auto task = m_codexService.unstoreSignedInLogin(id);
        co_return co_await task;
    }
    auto task = terminalTool(provider).removeStoredCredentials(id);
    co_return co_await task;
}

QCoro::Task<CopyRemoval> AppState::removeStoredLogin(AIProviderType provider, QUuid id,
                                                     std::shared_ptr<state::StoredCopyRule::Verdict> verdict)
{
    // The facts now, the owners as the store holds them when it writes: a copy other settings
    // that are still there stored too stays theirs, without these settings among its owners.
    const auto rule = std::make_shared<const state::StoredCopyRule>(
        state::StoredCopyRule::now(m_defaults, m_heldIds->ids()));
    const CopyMayGo mayGo = [rule, verdict, idText = json::uuidText(id)](QString& mark) {
        *verdict = rule->judge({idText, state::StoredCopyRule::Ask::removed, mark, std::nullopt});
        if (verdict->othersHold)
            mark = verdict->markAfter;
        return verdict->whyKept.isEmpty();
    };
    switch (provider) {
    case AIProviderType::claudeCode: {
        auto task = m_claudeBackups.removeIf(id, mayGo);
        co_return co_await task;
    }
    case AIProviderType::codex:
    case AIProviderType::antigravity: {
        auto task = terminalTool(provider).removeStoredCopyIf(id, mayGo);
        co_return co_await task;
    }
    }
    co_return CopyRemoval::failed;
}

QCoro::Task<void> AppState::retryPendingRemovals()
{
    QPointer<AppState> self(this);
    const QList<AccountStore::PendingRemoval> pending = m_store.pendingRemovals();
    for (const auto& [provider, id] : pending) {
        const auto verdict = std::make_shared<state::StoredCopyRule::Verdict>();
        auto removal = removeStoredLogin(provider, id, verdict);
        const CopyRemoval removed = co_await removal;
        if (!self)
            co_return;
        if (removed == CopyRemoval::failed) {
            FileLog::warn(logcat::kAppState,
                          QStringLiteral("[removeAccount] Stored login of %1 still not deleted; will retry")
                              .arg(json::uuidText(id)));
            continue;
        }
        settleRemoval(provider, id, removed, *verdict);
        if (removed == CopyRemoval::removed)
            FileLog::info(logcat::kAppState, QStringLiteral("[removeAccount] Stored login of %1 deleted on retry")
                                                 .arg(json::uuidText(id)));
    }
}

} // namespace vondrel
