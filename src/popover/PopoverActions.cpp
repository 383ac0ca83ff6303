/*
 * Sits between the popover views and the app state. Each action takes a Request with the next
 * serial and emits requested. It then runs its work synchronously or as a coroutine, emits ended,
 * and returns the serial. The object also rebuilds a snapshot on every state change and broadcasts
 * it through snapshotChanged. With a null state, synchronous actions still emit both signals,
 * while asynchronous ones emit only requested.
 */
#include "popover/PopoverActions.h"

#include "base/FileLog.h"
#include "ui/OpenSettingsRequest.h"

#include <QCoreApplication>

namespace vondrel {

// Quitting defaults to ending the Qt event loop, and setQuitHandler can replace it. The snapshot
// is taken here so snapshot() is valid before the first change.
PopoverActions::PopoverActions(AppState* state, OpenSettingsRequest* settings, QObject* parent)
    : QObject(parent), m_state(state), m_settings(settings), m_quit([] { QCoreApplication::quit(); })
{
    qRegisterMetaType<Request>();
    if (state) {
        m_snapshot = PopoverSnapshot::from(*state);
        connect(state, &AppState::changed, this, &PopoverActions::takeSnapshot);
    }
}

void PopoverActions::setQuitHandler(std::function<void()> handler)
{
    m_quit = std::move(handler);
}

void PopoverActions::takeSnapshot()
{
    if (!m_state)
        return;
    m_snapshot = PopoverSnapshot::from(*m_state);
    Q_EMIT snapshotChanged(m_snapshot);
}

// The post-increment gives every request its own serial, which views can match against requested
// and ended.
PopoverActions::Request PopoverActions::make(Operation operation)
{
    Request r;
    r.serial = m_nextSerial++;
    r.operation = operation;
    return r;
}

// Emits requested, runs the work and emits ended, all before returning.
quint64 PopoverActions::runSync(Request request, const std::function<void()>& work)
{
    Q_EMIT requested(request);
    if (work)
        work();
    Q_EMIT ended(request);
    return request.serial;
}

// m_running is raised before the coroutine starts and lowered in await when it finishes. The task
// itself is not kept.
quint64 PopoverActions::runAsync(Request request, std::function<QCoro::Task<void>()> work)
{
    Q_EMIT requested(request);
    if (!m_state)
        return request.serial; // nothing runs; a view test reports the end itself
    ++m_running;
    // Not awaited: the view keeps no handle on the task; `ended` reports its end.
    await(request, std::move(work));
    return request.serial;
}

// request and work are taken by value, so they live in the coroutine frame after the caller
// returns. The QPointer guards against this object being destroyed while suspended; in that case
// neither the counter nor ended is touched. A std::exception is logged, and the request still
// ends.
QCoro::Task<void> PopoverActions::await(Request request, std::function<QCoro::Task<void>()> work)
{
    QPointer<PopoverActions> self(this);
    try {
        co_await work();
    } catch (const std::exception& e) {
        FileLog::error(QStringLiteral("Popover"),
                       QStringLiteral("An action ended with an error: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    --m_running;
    Q_EMIT ended(request);
}

quint64 PopoverActions::switchAccount(const Account& account)
{
    Request r = make(Operation::switchAccount);
    r.account = account;
    // The lambda captures the state pointer and a copy of the account rather than `this`, so its
    // body never reaches this object after suspending.
    return runAsync(r, [state = m_state, account]() -> QCoro::Task<void> {
        if (state)
            co_await state->switchAccount(account);
    });
}

quint64 PopoverActions::activateProfile(const std::optional<Profile>& profile)
{
    Request r = make(Operation::activateProfile);
    r.profile = profile;
    return runAsync(r, [state = m_state, profile]() -> QCoro::Task<void> {
        if (state)
            co_await state->activateProfile(profile);
    });
}

quint64 PopoverActions::refresh()
{
    return runAsync(make(Operation::refresh), [state = m_state]() -> QCoro::Task<void> {
        if (state)
            co_await state->refreshAndEvaluateAutoSwitch();
    });
}

quint64 PopoverActions::loginNewAccount()
{
    return runAsync(make(Operation::loginNewAccount), [state = m_state]() -> QCoro::Task<void> {
        if (state)
            co_await state->loginNewAccount();
    });
}

quint64 PopoverActions::addAccount(const std::optional<AskedLogin>& asked)
{
    Request r = make(Operation::addAccount);
    r.asked = asked;
    return runAsync(r, [state = m_state, asked]() -> QCoro::Task<void> {
        if (state)
            co_await state->addAccount(asked);
    });
}

quint64 PopoverActions::readClaudeLiveLogin()
{
    return runAsync(make(Operation::readClaudeLiveLogin), [state = m_state]() -> QCoro::Task<void> {
        if (state)
            co_await state->readClaudeLiveLogin();
    });
}

quint64 PopoverActions::reauthenticateAccount(const Account& account)
{
    Request r = make(Operation::reauthenticateAccount);
    r.account = account;
    return runAsync(r, [state = m_state, account]() -> QCoro::Task<void> {
        if (state)
            co_await state->reauthenticateAccount(account);
    });
}

quint64 PopoverActions::loginNewCodexAccount()
{
    return runAsync(make(Operation::loginNewCodexAccount), [state = m_state]() -> QCoro::Task<void> {
        if (state)
            co_await state->loginNewCodexAccount();
    });
}

quint64 PopoverActions::importCurrentCodexLogin(const std::optional<AskedLogin>& asked)
{
    Request r = make(Operation::importCurrentCodexLogin);
    r.asked = asked;
    return runAsync(r, [state = m_state, asked]() -> QCoro::Task<void> {
        if (state)
            co_await state->importCurrentCodexLogin(asked);
    });
}

quint64 PopoverActions::loginNewAntigravityAccount()
{
    return runAsync(make(Operation::loginNewAntigravityAccount), [state = m_state]() -> QCoro::Task<void> {
        if (state)
            co_await state->loginNewAntigravityAccount();
    });
}

quint64 PopoverActions::importCurrentAntigravityLogin(const std::optional<AskedLogin>& asked)
{
    Request r = make(Operation::importCurrentAntigravityLogin);
    r.asked = asked;
    return runAsync(r, [state = m_state, asked]() -> QCoro::Task<void> {
        if (state)
            co_await state->importCurrentAntigravityLogin(asked);
    });
}

quint64 PopoverActions::cancelCodexLogin()
{
    // Cancelling runs synchronously, so ended follows before this returns.
    return runSync(make(Operation::cancelCodexLogin), [this] {
        if (m_state)
            m_state->cancelCodexLogin();
    });
}

quint64 PopoverActions::cancelAntigravityLogin()
{
    return runSync(make(Operation::cancelAntigravityLogin), [this] {
        if (m_state)
            m_state->cancelAntigravityLogin();
    });
}

quint64 PopoverActions::openClaudeDesktop(const Account& account)
{
    Request r = make(Operation::openClaudeDesktop);
    r.account = account;
    return runAsync(r, [state = m_state, account]() -> QCoro::Task<void> {
        if (state)
            co_await state->openClaudeDesktop(account);
    });
}

quint64 PopoverActions::removeAccount(const Account& account)
{
    Request r = make(Operation::removeAccount);
    r.account = account;
    return runSync(r, [this, account] {
        if (m_state)
            m_state->removeAccount(account);
    });
}

quint64 PopoverActions::updateAccountLabel(const Account& account, const std::optional<QString>& label)
{
    Request r = make(Operation::updateAccountLabel);
    r.account = account;
    r.text = label;
    return runSync(r, [this, account, label] {
        if (m_state)
            m_state->updateAccountLabel(account, label);
    });
}

quint64 PopoverActions::setExcludedFromAutoSwitch(const Account& account, bool excluded)
{
    Request r = make(Operation::setExcludedFromAutoSwitch);
    r.account = account;
    r.flag = excluded;
    return runSync(r, [this, account, excluded] {
        if (m_state)
            m_state->setExcludedFromAutoSwitch(account, excluded);
    });
}

quint64 PopoverActions::setAccountInProfile(const Account& account, const Profile& profile, bool included)
{
    Request r = make(Operation::setAccountInProfile);
    r.account = account;
    r.profile = profile;
    r.flag = included;
    // The request records the flag, so listeners can tell adding from removing.
    return runSync(r, [this, account, profile, included] {
        if (m_state)
            m_state->setAccount(account, profile, included);
    });
}

quint64 PopoverActions::dismissError()
{
    return runSync(make(Operation::dismissError), [this] {
        if (m_state)
            m_state->dismissError();
    });
}

// Uses the settings request rather than the app state, so it still works without a state.
quint64 PopoverActions::openSettings(const QString& section)
{
    Request r = make(Operation::openSettings);
    r.text = section;
    return runSync(r, [this, section] {
        if (m_settings)
            m_settings->request(section);
    });
}

// The handler is checked because setQuitHandler may set an empty function.
quint64 PopoverActions::quit()
{
    return runSync(make(Operation::quit), [this] {
        if (m_quit)
            m_quit();
    });
}

} // namespace vondrel
