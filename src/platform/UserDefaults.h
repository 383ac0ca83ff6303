#pragma once

#include "platform/PrivateFile.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace vondrel {

// The app's preference and application-data store: one JSON document whose values keep
// their JSON kind, saved atomically (0600) after every change. Safe to read from any thread.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // Why saves stopped in the middle of a run.
    enum class Stop {
        none,
        fileReplaced,  // the file (or the one kept beside it) is not what this run read or wrote
        fileAppeared,  // one came where this run found none and wrote none
        otherInstance, // another run of the app took these settings
    };

    explicit UserDefaults(QString path, QObject* parent = nullptr);

    QString path() const { return m_path; }

    bool contains(const QString& key) const;
    QJsonValue value(const QString& key) const; // Undefined when absent
    void setValue(const QString& key, const QJsonValue& value);
    // Saved now when the file takes it; a save that fails logs and signals nothing, and the
    // value goes with the next save: a value the app keeps for itself never shows a banner.
    void setValueWithNextSave(const QString& key, const QJsonValue& value);
    void remove(const QString& key);
    // Several values in one save, so no file ever holds some of them without the others; an
    // undefined value removes its key.
    void setValues(const QHash<QString, QJsonValue>& values);

    // Typed reads: the fallback when the key is absent or holds another kind.
    QString string(const QString& key, const QString& fallback = {}) const;
    std::optional<QString> optionalString(const QString& key) const;
    bool boolean(const QString& key, bool fallback) const;
    double number(const QString& key, double fallback) const;
    qint64 integer(const QString& key, qint64 fallback) const;

    // Set when the file existed but its values could not be loaded. Content that does not
    // decode is moved aside under a name of its own; a file that cannot be read at all (or
    // undecodable content that cannot be moved) is left untouched (see savesSuspended()).
    QString loadProblem() const;
    // True when the load found no file at the path (none there, or a link to nothing): the
    // values are not what any file held.
    bool foundNoFile() const;
    // True when the file is left untouched: nothing is saved over it (nor made through a link
    // to nothing), and values live in memory for this run. readProblem() then says why, naming
    // the file.
    bool savesSuspended() const;
    QString readProblem() const;
    // The link to nothing on the way to the file, or to the file kept beside it, when the load
    // or keepBeside() found one: saves are suspended, so no file is made through it.
    std::optional<PrivateFile::DanglingLink> danglingLink() const;
    // Set when saves stopped after the start (see stopSaves()); none otherwise.
    Stop stop() const;
    // The file that saves stopped over; empty while they go on.
    QString stoppedOver() const;
    // Nothing is saved from now on: `file` belongs to someone else. Says so once by saveFailed().
    void stopSaves(Stop why, const QString& file);

    // A file beside this one, rewritten after each save with what `content` makes, under the
    // same rule as the file: never over one this run neither read nor wrote. `read` is what the
    // caller found there (none: no file), `unread` when it could not read it. Written after the
    // file; one that fails makes the save count as failed.
    struct Beside {
        QString fileName;
        std::optional<QByteArray> read;
        bool unread = false;
        std::function<QByteArray()> content;
    };
    void keepBeside(Beside beside);
    // Writes the file beside now; false (with why) when it is not.
    bool writeBeside(QString* why = nullptr);
    // Where this load moved undecodable content aside; empty when it moved nothing.
    QString movedAsidePath() const;
    // Every file beside this one that a load moved aside, at this start or an earlier one,
    // still there: until the user removes them they may hold values this document lacks.
    // Nothing when the folder cannot be listed, as then none can be ruled out.
    std::optional<QStringList> movedAsideFiles() const;
    // False when the last save failed (the in-memory values are kept, and the next change
    // saves them all again); lastSaveError() says why.
    bool lastSaveSucceeded() const;
    QString lastSaveError() const;
    // Saves that succeeded so far. Every save writes every value, so a change is in the file
    // once this has grown after it.
    quint64 successfulSaves() const;

Q_SIGNALS:
    void changed(const QString& key);
    // A save failed (logged as an ERROR); not sent while saves are suspended.
    void saveFailed(const QString& reason);
    // A save went through after one that failed.
    void savedAgain();

private:
    void load();
    // True when the file took it; `failure` then says whether the file beside did not.
    bool save(const QJsonObject& snapshot, QString& failure);
    // Why a file is not this run's to write over: none when `path` holds nothing, or exactly
    // `seen`.
    struct Held {
        Stop kind = Stop::none;
        QString why;
    };
    static Held notOurs(const QString& path, const std::optional<QByteArray>& seen, bool unread);
    void suspendForLink(const PrivateFile::DanglingLink& link);
    QString besidePath() const;
    bool writeBesideLocked(QString& failure);
    // Stops saves under the held lock; true when they had not stopped yet.
    bool stopLocked(Stop why, const QString& file, const QString& reason);
    // Saves under the held lock and releases it before logging and signalling.
    void saveLocked(std::unique_lock<std::mutex>& lock);

    QString m_path;
    mutable std::mutex m_mutex;
    QJsonObject m_values;
    QString m_loadProblem;
    QString m_readProblem;
    QString m_movedAsidePath;
    QString m_lastSaveError;
    bool m_lastSaveOk = true;
    quint64 m_successfulSaves = 0;
    bool m_savesSuspended = false;
    bool m_foundNoFile = false;
    // What this run read from the file or last wrote there; none while it holds nothing of ours.
    std::optional<QByteArray> m_onDisk;
    Stop m_stop = Stop::none;
    QString m_stoppedOver;
    std::optional<Beside> m_beside;
    std::optional<PrivateFile::DanglingLink> m_danglingLink;
};

} // namespace vondrel
