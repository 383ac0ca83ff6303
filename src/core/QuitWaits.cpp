/*
 * Keeps a map of running work keyed by an ever-growing ticket number and hands out move-only
 * tickets whose destruction removes their entry and emits runningChanged. begin() gives no ticket
 * after refuseNew(), or between holdNew() and allowNew(); tickets already out are not touched by
 * either.
 */
#include "core/QuitWaits.h"

#include <utility>

namespace vondrel {

QuitWaits::Ticket::Ticket(QuitWaits* owner, quint64 number) : m_owner(owner), m_number(number) {}

// The source loses its owner, so its later end() does nothing and only one ticket removes the
// entry.
QuitWaits::Ticket::Ticket(Ticket&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_number(other.m_number)
{
}

QuitWaits::Ticket& QuitWaits::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        // Ends this ticket's own work first; overwriting without it would leave that entry listed
        // for good.
        end();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_number = other.m_number;
    }
    return *this;
}

QuitWaits::Ticket::~Ticket()
{
    end();
}

void QuitWaits::Ticket::rename(const QString& what)
{
    if (QuitWaits* owner = m_owner.data(); owner && owner->m_running.value(m_number) != what) {
        owner->m_running.insert(m_number, what);
        Q_EMIT owner->runningChanged();
    }
}

void QuitWaits::Ticket::end()
{
    // The owner may be gone first: a suspended flow's frame can outlive it.
    if (QuitWaits* owner = std::exchange(m_owner, nullptr)) {
        owner->m_running.remove(m_number);
        Q_EMIT owner->runningChanged();
    }
}

QuitWaits::QuitWaits(QObject* parent) : QObject(parent) {}

std::optional<QuitWaits::Ticket> QuitWaits::begin(const QString& what)
{
    if (m_refusing || m_holding)
        return std::nullopt;
    const quint64 number = ++m_issued;
    m_running.insert(number, what);
    Q_EMIT runningChanged();
    return Ticket(this, number);
}

void QuitWaits::refuseNew()
{
    m_refusing = true;
}

void QuitWaits::holdNew()
{
    m_holding = true;
}

void QuitWaits::allowNew()
{
    m_holding = false;
}

} // namespace vondrel
