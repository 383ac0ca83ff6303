#include "claude/SecurityToolClaudeCredential.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/ProcessAwait.h"
#include "platform/mac/SecurityToolKeychain.h"

#include <QProcess>
#include <QStringDecoder>

namespace vondrel {

SecurityToolClaudeCredential::SecurityToolClaudeCredential(QString account, QString toolPath, int timeoutMs)
    : m_account(std::move(account)), m_tool(std::move(toolPath)), m_timeoutMs(timeoutMs)
{
}

QByteArray SecurityToolClaudeCredential::addCommand(const QString& service, const QString& account,
                                                    const QString& credential)
{
    // -X takes the value as hex: a line break inside the credential would otherwise end this
    // command and hand the rest of the credential to the tool as a command of its own.
    return "add-generic-password -U -s " + SecurityToolKeychain::quoted(service) + " -a " +
           SecurityToolKeychain::quoted(account) + " -X " + credential.toUtf8().toHex() + "\n";
}

SecurityToolClaudeCredential::Run SecurityToolClaudeCredential::run(const char* who, const QStringList& args,
                                                                    const QByteArray& input, bool readOutput)
{
    Run r;
    QProcess p;
    p.setProgram(m_tool);
    p.setArguments(args);
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!readOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    startInOwnProcessGroup(p);
    p.start();
    if (!p.waitForStarted(m_timeoutMs)) {
        FileLog::error(logcat::kKeychain,
                       QStringLiteral("[%1] Launch failed: ").arg(QLatin1String(who)) + p.errorString());
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(m_timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
    }
    const int status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (status != 0) {
        // Only the first three arguments: whatever comes later never reaches the log.
        FileLog::debug(logcat::kKeychain, QStringLiteral("[%1] Exit %2 for: security %3...")
                                              .arg(QLatin1String(who))
                                              .arg(status)
                                              .arg(args.mid(0, 3).join(QLatin1Char(' '))));
        return r;
    }
    r.ok = true;
    if (readOutput)
        r.out = p.readAllStandardOutput();
    return r;
}

std::optional<QString> SecurityToolClaudeCredential::read()
{
    const Run r = run("runSecurity",
                      {QStringLiteral("find-generic-password"), QStringLiteral("-s"), QLatin1String(service),
                       QStringLiteral("-a"), m_account, QStringLiteral("-w")},
                      {}, true);
    if (!r.ok)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(utf8(r.out)).trimmed();
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

bool SecurityToolClaudeCredential::write(const QString& credential, QString* problem,
                                         const std::optional<QString>& expected)
{
    // The item has no lock to take: looked at just before it is replaced.
    if (expected && read() != expected->trimmed()) {
        if (problem)
            *problem = QStringLiteral("the credential changed meanwhile");
        return false;
    }
    // A missing item makes the delete fail; only the add and the read-back decide.
    deleteItem();
    const Run added = run("runSecurityStatus", {QStringLiteral("-i")},
                          addCommand(QLatin1String(service), m_account, credential), false);
    return added.ok && read() == credential.trimmed();
}

bool SecurityToolClaudeCredential::deleteItem()
{
    return run("runSecurityStatus",
               {QStringLiteral("delete-generic-password"), QStringLiteral("-s"), QLatin1String(service),
                QStringLiteral("-a"), m_account},
               {}, false)
        .ok;
}

bool SecurityToolClaudeCredential::remove()
{
    return deleteItem() || !read();
}

} // namespace vondrel
