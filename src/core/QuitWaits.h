#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace vondrel {

// Work a quit waits for because cutting it short loses something: a token renewal whose
// grant is out (the vendor spends the old refresh token, so its answer must be stored), the
// desktop app asked to quit so that it starts again on another folder. Each piece runs under
// a ticket; once the quit was asked no new piece gets one, and the work does not start.
// Main thread only.
class QuitWaits : public QObject {
    Q_OBJECT
public:
    // Held while the work runs; its end lets a waiting quit go on.
    class Ticket {
    public:
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        // The work goes on as `what` (its next step).
        void rename(const QString& what);

    private:
        friend class QuitWaits;
        Ticket(QuitWaits* owner, quint64 number);
        void end();
        QPointer<QuitWaits> m_owner;
        quint64 m_number = 0;
    };

    explicit QuitWaits(QObject* parent = nullptr);

    // `what` names the work in the quit's log line. None once the quit was asked, nor while a
    // session's save holds new work back.
    std::optional<Ticket> begin(const QString& what);
    // The quit was asked: no ticket from now on; those out stay until their work ends.
    void refuseNew();
    // A session's save: no ticket until allowNew(), unless the quit comes first.
    void holdNew();
    void allowNew();
    // None is given only because of a save's hold: the work can go once it ends.
    bool isHolding() const { return m_holding && !m_refusing; }
    // What holds a ticket now, oldest first.
    QStringList running() const { return m_running.values(); }
    bool isEmpty() const { return m_running.isEmpty(); }

Q_SIGNALS:
    void runningChanged();

private:
    QMap<quint64, QString> m_running;
    quint64 m_issued = 0;
    bool m_refusing = false;
    bool m_holding = false;
};

} // namespace vondrel
