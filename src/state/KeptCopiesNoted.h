#pragma once

#include <QSet>
#include <QString>
#include <mutex>

namespace vondrel {

class UserDefaults;

namespace state {

// The stored copies whose staying is in the log already, kept in the settings so a copy that
// stays for good is logged once, not at every cycle or start. Read and saved on the main
// thread; asked from the stores' jobs too.
class KeptCopiesNoted {
public:
    static inline const QString key = QStringLiteral("com.kestrovane.keptCopiesLogged");

    void load(const UserDefaults& defaults);
    // True the first time the copy of `id` is found staying.
    bool firstTime(const QString& id);
    // The copy went (or is noted no more): a later stay is news again.
    void forget(const QString& id);
    // Saved quietly with the settings when it changed.
    void save(UserDefaults& defaults);

private:
    std::mutex m_lock;
    QSet<QString> m_ids;
    bool m_changed = false;
};

} // namespace state
} // namespace vondrel
