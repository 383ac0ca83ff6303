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
#include <QCoroTimer>
#include <QJsonArray>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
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
    forgetAntigravityUsage(account.id);

    bool wasLive = false;
    OptionalId claudeSuccessor;
    const auto isLive = [&](const OptionalAccount& live) {
        return live && live->id == account.id;
    };
    switch (account.provider) {
    case AIProviderType::claudeCode: {
        m_store.rememberRemovedClaudeLogin(account.email);
        if (!account.isActive && !isLive(m_claude.live))
            break;
        wasLive = true;
        const QList<Account> remaining = accounts(AIProviderType::claudeCode);
        if (remaining.isEmpty()) {
            setActiveAccount(std::nullopt);
            break;
        }
        const Account first = remaining.first();
        markClaudeLive(first.id);
        claudeSuccessor = first.id;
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
        if (!account.isActive && !isLive(codex ? m_codex.live : m_antigravity.live))
            break;
        wasLive = true;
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
    launch(finishRemoval(account, wasLive, claudeSuccessor));

    saveAccounts(false);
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

class AppState::UntilIdle {
public:
    explicit UntilIdle(AppState& state) : m_state(state) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { m_state.m_idleWaiters.push_back(waiter); }
    void await_resume() const noexcept {}

private:
    AppState& m_state;
};

void AppState::wakeIdleWaiters()
{
    if (m_idleWaiters.empty() || m_idleWakeQueued || isCredentialActionBusy())
        return;
    // Not inside the flow that just lowered its flag: it may still be on its way out.
    m_idleWakeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_idleWakeQueued = false;
        resumeIdleWaiters();
    });
}

void AppState::resumeIdleWaiters()
{
    // Each looks again and waits anew when a flow started meanwhile (an earlier one's switch).
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_idleWaiters, {});
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<void> AppState::finishRemoval(Account removed, bool wasLive, OptionalId claudeSuccessor)
{
    QPointer<AppState> self(this);
    auto turn = nextTurn();
    co_await turn;
    // A switch away from the removed login files it under the copy still stored; a sign-in
    // decides what the tool holds; an activation may make another account live. The Claude
    // switch needs no copy to write over a removed login: it goes, or is refused, at once.
    const bool waits = wasLive && removed.provider != AIProviderType::claudeCode;
    if (waits && self && !m_ending && isCredentialActionBusy())
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[removeAccount] Waiting for the running switch or sign-in to end"));
    while (waits && self && !m_ending && isCredentialActionBusy()) {
        UntilIdle idle(*this);
        co_await idle;
    }
    if (!self || m_ending)
        co_return;
    if (wasLive) {
        auto handOver = handOverFromRemoved(removed, claudeSuccessor);
        const bool handedOver = co_await handOver;
        if (!self)
            co_return;
        if (!handedOver) {
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[removeAccount] The tool still holds the removed login; its stored "
                                         "copy goes once another account is live"));
            m_copiesAwaitingHandOver.append(removed);
            co_return;
        }
    }
    auto deletion = deleteStoredLogin(removed.provider, removed.id, removed.email);
    co_await deletion;
}

QCoro::Task<bool> AppState::handOverFromRemoved(Account removed, OptionalId claudeSuccessor)
{
    // The Claude switch writes over a removed login without its copy.
    if (removed.provider == AIProviderType::claudeCode) {
        // The successor the removal marked, unless a flow meanwhile made another account live.
        if (!claudeSuccessor || !m_claude.live || m_claude.live->id != *claudeSuccessor)
            co_return true;
        auto task = m_claudeFlows.switchTo(*m_claude.live, true, removed.email);
        co_await task;
        co_return true;
    }
    const bool codex = removed.provider == AIProviderType::codex;
    if (codex ? m_codex.live : m_antigravity.live) {
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[removeAccount] Another account went live meanwhile; nothing to switch"));
        co_return true;
    }
    // Chosen as things are now: the profile or the accounts may have changed while it waited.
    QList<Account> scoped = profileAccounts(removed.provider);
    if (scoped.isEmpty())
        scoped = accounts(removed.provider);
    if (scoped.isEmpty())
        co_return true; // the tool stays on it, as nothing is left to switch to
    bool switched = false;
    if (codex) {
        auto task = switchCodex(scoped.first(), true);
        switched = co_await task;
    } else {
        auto task = switchAntigravity(scoped.first(), true);
        switched = co_await task;
    }
    co_return switched;
}

void AppState::deleteCopiesAwaitingHandOver(AIProviderType provider)
{
    QList<Account> due;
    m_copiesAwaitingHandOver.removeIf([&](const Account& removed) {
        if (removed.provider != provider)
            return false;
        due.append(removed);
        return true;
    });
    for (const Account& removed : std::as_const(due))
        launch(deleteStoredLogin(removed.provider, removed.id, removed.email));
}

// ---- Stored logins of removed accounts ------------------------------------------------------

QCoro::Task<void> AppState::deleteStoredLogin(AIProviderType provider, QUuid id, QString email)
{
    QPointer<AppState> self(this);
    auto removal = removeStoredLogin(provider, id);
    const bool gone = co_await removal;
    if (!self || gone)
        co_return;
    FileLog::warn(
        logcat::kAppState,
        QStringLiteral("[removeAccount] Stored login of %1 not deleted; will retry").arg(json::uuidText(id)));
    m_store.addPendingRemoval(provider, id);
    setErrorMessage([shown = shownEmail(email)] {
        return L10n::text("The stored login of %1 could not be deleted yet; Vondrel will try again.")
            .arg(shown);
    });
}

QCoro::Task<bool> AppState::removeStoredLogin(AIProviderType provider, QUuid id)
{
    switch (provider) {
    case AIProviderType::claudeCode: {
        auto task = m_claudeBackups.remove(id);
        co_return co_await task;
    }
    case AIProviderType::codex:
    case AIProviderType::antigravity: {
        auto task = terminalTool(provider).removeStoredCredentials(id);
        co_return co_await task;
    }
    }
    co_return false;
}

QCoro::Task<void> AppState::retryPendingRemovals()
{
    const QList<AccountStore::PendingRemoval> pending = m_store.pendingRemovals();
    for (const auto& [provider, id] : pending) {
        auto removal = removeStoredLogin(provider, id);
        const bool gone = co_await removal;
        if (!gone) {
            FileLog::warn(logcat::kAppState,
                          QStringLiteral("[removeAccount] Stored login of %1 still not deleted; will retry")
                              .arg(json::uuidText(id)));
            continue;
        }
        // Read again: a removal may have added an entry while this one ran.
        QList<AccountStore::PendingRemoval> now = m_store.pendingRemovals();
        now.removeAll(std::pair(provider, id));
        m_store.writePendingRemovals(now);
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[removeAccount] Stored login of %1 deleted on retry").arg(json::uuidText(id)));
    }
}

} // namespace vondrel
