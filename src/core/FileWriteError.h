#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QString>

namespace vondrel {

// A file the app had to write (a tool's login file, its lock, a switch note) could not be
// written: the banner names the file and the system's reason, such as a full disk (the common
// reasons translated); what() keeps the reason as the system gave it, for the log.
class FileWriteError : public UserFacingError {
public:
    FileWriteError(QString path, QString reason);

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }
    QString userFacingText() const override;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_path, m_reason;
    QByteArray m_what;
};

} // namespace vondrel
