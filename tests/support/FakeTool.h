#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vondrel::test {

// An executable shell script standing in for an outside tool (claude, codex, agy, security,
// ps, ...). Every run records its arguments (and, when asked, its standard input), then
// answers with the configured output and exit status, or runs a custom shell body.
class FakeTool {
public:
    FakeTool(const QString& dir, const QString& name);

    QString path() const { return m_path; }

    void respond(const QByteArray& stdoutText, int exitCode = 0, const QByteArray& stderrText = {});
    // Shell code run after the recording, in place of the canned answer; "$@" holds the
    // arguments and $FAKE_DIR the tool's private folder.
    void setBody(const QString& shellBody);
    void setCapturesStdin(bool capture);
    void setDelaySeconds(double seconds);

    int callCount() const;
    QList<QStringList> invocations() const; // oldest first
    QList<QByteArray> stdins() const;       // oldest first, when captured
    QString stateDir() const { return m_stateDir; }

private:
    void rewrite();

    QString m_path;
    QString m_stateDir;
    QString m_body;
    bool m_captureStdin = false;
    double m_delay = 0;
};

} // namespace vondrel::test
