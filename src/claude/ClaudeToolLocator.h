#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace vondrel {

struct LabeledPath {
    QString path;
    QString label;
    bool operator==(const LabeledPath&) const = default;
};

// One found executable for the settings picker: the path as listed, not the resolved one.
struct DetectedClaudePath {
    QString path;
    QString label;
    bool operator==(const DetectedClaudePath&) const = default;
};

// Where the `claude` executable may be. The home-folder candidates follow HOME at call
// time; the system folders and the login shell are settable so tests never see the
// machine's own.
class ClaudeToolLocator {
public:
    struct Selection {
        QString path;   // absolute, or the bare "claude" when nothing was found
        QString source; // "PATH", "curated", "shell PATH" or "fallback"
    };
    static inline const QString fallbackName = QStringLiteral("claude");

    ClaudeToolLocator(); // the process's PATH, the fixed system folders and the user's login shell

    void setSystemCandidates(QList<LabeledPath> candidates) { m_system = std::move(candidates); }
    void setShell(QString shellPath) { m_shell = std::move(shellPath); }
    // PATH-style folders looked in before the fixed places; empty looks nowhere.
    void setSearchPath(QString searchPath) { m_searchPath = std::move(searchPath); }
    void setShellTimeoutMs(int ms) { m_shellTimeoutMs = ms; }
    QString shell() const { return m_shell; }
    int shellTimeoutMs() const { return m_shellTimeoutMs; }

    QList<LabeledPath> curatedLabeledCandidates() const;
    QList<LabeledPath> nvmLabeledCandidates() const;
    QStringList curatedPathCandidates() const; // fixed ones, then the NVM ones
    // Blocks up to the shell time-out (3 s); the service asks the shell without blocking.
    std::optional<QString> shellPathLookup() const;
    Selection autoSelectedPath() const;
    QList<DetectedClaudePath> detectedPaths() const;
    // The first fixed or NVM place that exists.
    std::optional<QString> curatedPath() const;
    // The first executable `claude` in the search path's folders.
    std::optional<QString> searchPathMatch() const;
    // What is found without asking the shell: the search path first, then the fixed places.
    std::optional<Selection> localSelection() const;
    // The search path's match, the fixed and NVM places that exist and `fromShell`, each
    // executable listed once.
    QList<DetectedClaudePath> detectedPaths(const std::optional<QString>& fromShell) const;

    static bool isExecutableFile(const QString& path);
    // The inherited environment with HOME set and PATH led by the tool's folder and the
    // usual install folders, so the tool's own `node` and helpers are found.
    static QProcessEnvironment runEnvironment(const QString& executable);

private:
    QList<LabeledPath> m_system;
    QString m_shell;
    QString m_searchPath;
    int m_shellTimeoutMs = 3000;
};

} // namespace vondrel
