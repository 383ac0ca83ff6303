#pragma once

#include <QObject>

class QSocketNotifier;

namespace vondrel {

// SIGTERM (a session's logout), SIGINT and SIGHUP, delivered through the event loop instead of
// ending the process where it stands. One instance at a time; the default actions come back
// when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be installed (the default actions then stay).
    bool isInstalled() const { return m_installed; }

Q_SIGNALS:
    void received(int signal);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace vondrel
