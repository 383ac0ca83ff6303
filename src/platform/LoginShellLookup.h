#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QString>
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

private:
    QString m_tool;
    QString m_category;
    Clock& m_clock;
    Options m_options;
    std::optional<QDateTime> m_failedAt;
};

} // namespace vondrel
