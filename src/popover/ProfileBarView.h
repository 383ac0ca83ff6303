#pragma once

#include "core/Profile.h"
#include "popover/PopoverEnvironment.h"
#include "popover/PopoverSnapshot.h"

#include <QColor>
#include <QDateTime>
#include <QKeySequence>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QShortcut;

namespace vondrel {

class PopoverButton;
class ProfilePill;
class Spinner;
class TextLabel;

// The popover's top row: "All" and one pill per profile (Ctrl+0 to Ctrl+9), the new-profile
// button, how long ago usage was refreshed, and the refresh button (Ctrl+R).
class ProfileBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPillSpacing = 6;
    static constexpr std::chrono::seconds kLabelRedraw{30};

    explicit ProfileBarView(const PopoverEnvironment& environment, QWidget* parent = nullptr);

    void setSnapshot(const PopoverSnapshot& snapshot);

    // Black or white content for a pill filled with `tint` (white on equal contrast).
    static QColor contentColor(const QColor& tint);
    // A profile's colour, or the brand colour when it has none that reads as a colour.
    static QColor tint(const Profile& profile);
    // Ctrl+digit for the first ten pills ("All" is 0), none for later ones.
    static std::optional<QKeySequence> shortcut(int index);
    // "Updated " and the relative time; a refresh time in the future reads as now.
    static QString updatedText(const QDateTime& since, const QDateTime& now, const QTimeZone& zone);
    static bool isRefreshing(const PopoverSnapshot& snapshot);

    // For tests and the root: the pills in order ("All" first), the buttons, the label.
    QList<ProfilePill*> pills() const;
    QAbstractButton* newProfileButton() const;
    QAbstractButton* refreshButton() const;
    TextLabel* updatedLabel() const { return m_updated; }
    Spinner* spinner() const { return m_spinner; }
    QTimer* labelTimer() { return &m_labelTimer; }
    // Whether Ctrl+`index` currently reacts.
    bool isShortcutEnabled(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate(const std::optional<Profile>& profile);
    void activatePill(int index);
    void updateLabel(bool restart);
    void syncPills();

    PopoverEnvironment m_environment;
    PopoverSnapshot m_snapshot;
    QScrollArea* m_strip;
    QHBoxLayout* m_pillLayout;
    QList<ProfilePill*> m_pills;
    QAbstractButton* m_newProfile;
    TextLabel* m_updated;
    QAbstractButton* m_refresh;
    Spinner* m_spinner;
    std::array<QShortcut*, 10> m_pillShortcuts{};
    QShortcut* m_refreshShortcut;
    QTimer m_labelTimer;
};

} // namespace vondrel
