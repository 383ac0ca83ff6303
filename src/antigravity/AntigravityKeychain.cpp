#include "antigravity/AntigravityKeychain.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/Keychain.h"
#include "platform/ProcessAwait.h"

#include <QProcess>

namespace vondrel {

namespace {

constexpr int ExitItemNotFound = 44;

// Keeps the value one word of the `security -i` command line.
bool safeForCommandLine(const QString& value)
{
    if (value.isEmpty())
        return false;
    for (const char32_t c : value.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            continue;
        if (c < 128 && QByteArrayView("+/=:_-").contains(char(c)))
            continue;
        return false;
    }
    return true;
}

// The item exactly as the Go tool writes it, so that its own writes replace ours.
KeychainItem goItem(const QString& service, const QString& account)
{
    KeychainItem item{service, account, QStringLiteral("username")};
    item.taggedWithSchema = false;
    return item;
}

} // namespace

AntigravityKeychain::AntigravityKeychain(Keychain& keychain, QString service, QString account)
    : AntigravityKeychain(&keychain, {}, std::move(service), std::move(account))
{
}

AntigravityKeychain::AntigravityKeychain(Keychain* keychain, QString toolPath, QString service,
                                         QString account)
    : m_keychain(keychain), m_toolPath(std::move(toolPath)), m_service(std::move(service)),
      m_account(std::move(account))
{
}

AntigravityKeychain AntigravityKeychain::securityTool(QString toolPath, QString service, QString account)
{
    return AntigravityKeychain(nullptr, std::move(toolPath), std::move(service), std::move(account));
}

AntigravityKeychain::Run AntigravityKeychain::run(const QStringList& arguments,
                                                  const std::optional<QString>& input) const
{
    QProcess p;
    p.setProgram(m_toolPath);
    p.setArguments(arguments);
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!input)
        p.setStandardInputFile(QProcess::nullDevice());
    startInOwnProcessGroup(p);
    p.start();
    if (!p.waitForStarted(-1)) {
        FileLog::error(logcat::kAntigravityService,
                       QStringLiteral("[keychain] launch failed: ") + p.errorString());
        return {};
    }
    if (input) {
        p.write(input->toUtf8());
        p.closeWriteChannel();
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit)
        return {};
    const QByteArray out = p.readAllStandardOutput();
    QString text = QString::fromUtf8(out);
    if (text.toUtf8() != out)
        text.clear(); // not valid UTF-8
    return {p.exitCode(), text};
}

AntigravityKeychain::Read AntigravityKeychain::read() const
{
    if (m_keychain) {
        const KeychainRead r = m_keychain->read(goItem(m_service, m_account));
        if (r.unavailable()) {
            FileLog::error(logcat::kAntigravityService,
                           QStringLiteral("[keychain] read failed: ") + r.reason);
            return {LookupStatus::unavailable, {}};
        }
        const QString value = r.found() ? QString::fromUtf8(r.secret).trimmed() : QString();
        return value.isEmpty() ? Read{LookupStatus::notFound, {}} : Read{LookupStatus::found, value};
    }
    const Run r = run({QStringLiteral("find-generic-password"), QStringLiteral("-s"), m_service,
                       QStringLiteral("-a"), m_account, QStringLiteral("-w")},
                      std::nullopt);
    if (r.status == 0) {
        const QString value = r.output.trimmed();
        return value.isEmpty() ? Read{LookupStatus::notFound, {}} : Read{LookupStatus::found, value};
    }
    if (r.status == ExitItemNotFound)
        return {LookupStatus::notFound, {}};
    FileLog::error(logcat::kAntigravityService, QStringLiteral("[keychain] read exited %1").arg(r.status));
    return {LookupStatus::unavailable, {}};
}

bool AntigravityKeychain::write(const QString& value) const
{
    if (m_keychain) {
        // No command line here: the value is stored exactly as the tool wrote it.
        const KeychainWrite w = m_keychain->write(goItem(m_service, m_account), value.toUtf8());
        if (!w.ok)
            FileLog::error(logcat::kAntigravityService,
                           QStringLiteral("[keychain] write failed: ") + w.reason);
    } else {
        if (!safeForCommandLine(value)) {
            FileLog::error(logcat::kAntigravityService,
                           QStringLiteral("[keychain] refusing to write a value in an unexpected format"));
            return false;
        }
        // Only on standard input, never among the process arguments.
        run({QStringLiteral("-i")}, QStringLiteral("add-generic-password -U -s ") + m_service +
                                        QStringLiteral(" -a ") + m_account + QStringLiteral(" -w ") + value +
                                        QLatin1Char('\n'));
    }
    const Read back = read();
    if (back.status == LookupStatus::found && back.value == value)
        return true;
    FileLog::error(logcat::kAntigravityService, QStringLiteral("[keychain] write did not stick"));
    return false;
}

bool AntigravityKeychain::remove() const
{
    if (m_keychain) {
        const KeychainWrite w = m_keychain->remove(goItem(m_service, m_account));
        if (!w.ok)
            FileLog::error(logcat::kAntigravityService,
                           QStringLiteral("[keychain] delete failed: ") + w.reason);
        return w.ok;
    }
    const Run r = run({QStringLiteral("delete-generic-password"), QStringLiteral("-s"), m_service,
                       QStringLiteral("-a"), m_account},
                      std::nullopt);
    return r.status == 0 || r.status == ExitItemNotFound;
}

} // namespace vondrel
