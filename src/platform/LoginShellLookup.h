#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel {

// Asks the user's login shell where one of our tools is (`-ilc "command -v <tool>"`), as
// the tools' installers put them on the login PATH only. A miss is remembered: the shell
// is not asked again until `retryAfter` has passed. Use it from one thread (the main one).
class LoginShellLookup {
public:
    struct Options {
        QString shell; // empty: the user's login shell
        double timeoutSeconds = 3;
        std::chrono::seconds retryAfter{600};
    };

    // `tool` is one of our fixed names, never outside input; the log lines go to `category`.
    LoginShellLookup(QString tool, QString category, Clock& clock, Options options);

    // The first line the shell printed when it is an absolute path to an executable file.
    QCoro::Task<std::optional<QString>> find();
    // True while a miss keeps the shell from being asked.
    bool backingOff() const;
    // The first of `candidates` that is an executable file, else the shell's answer. What is
    // found (or a fresh miss) goes into `cache` and the log; while backing off with no
    // candidate, `cache` stays as it was. `cache` must outlive the call.
    QCoro::Task<std::optional<QString>> locate(QStringList candidates, std::optional<QString>& cache);

private:
    QString m_tool;
    QString m_category;
    Clock& m_clock;
    Options m_options;
    std::optional<QDateTime> m_failedAt;
};

} // namespace vondrel
