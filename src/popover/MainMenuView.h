#pragma once

#include "popover/PopoverEnvironment.h"
#include "popover/PopoverSnapshot.h"
#include "popover/QuitNotice.h"
#include "ui/PopoverErrorBanner.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace vondrel {

class AccountsColumnView;
class PopoverButton;
class ProfileBarView;
class StatsColumnView;

// The popover's content: the profile bar, the accounts and statistics columns (one
// scrolling column below 680 wide, two side by side from 680), the error banner while there
// is a banner text, what the quit waits for while the app quits, and the footer with
// "Settings" (Ctrl+,) and "Quit" (Ctrl+Q). It draws
// from snapshots and updates in place, so scroll positions and view-local flags survive.
class MainMenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPadding = 14;
    static constexpr double kSpacing = 12;
    static constexpr double kBreakpoint = 680;
    static constexpr double kLeftShare = 0.6;

    struct Columns {
        bool twoColumns = false;
        double left = 0;  // the accounts column (or the single column)
        double right = 0; // the statistics column; 0 in one column
        bool operator==(const Columns&) const = default;
    };
    // The arrangement for a popover `width` wide.
    static Columns columnWidths(double width);

    // Follows the actions object's snapshots from then on; while hidden, only the latest is
    // taken up, when shown.
    explicit MainMenuView(const PopoverEnvironment& environment, QWidget* parent = nullptr);

    void setSnapshot(const PopoverSnapshot& snapshot);
    const PopoverSnapshot& snapshot() const { return m_snapshot; }

    // For tests and the host.
    ProfileBarView* profileBar() const { return m_profileBar; }
    AccountsColumnView* accountsColumn() const { return m_accounts; }
    StatsColumnView* statsColumn() const { return m_stats; }
    PopoverErrorBanner* banner() const { return m_banner; }
    PopoverButton* settingsButton() const { return m_settingsButton; }
    PopoverButton* quitButton() const { return m_quitButton; }
    // While the app quits; null otherwise.
    QuitNotice* quitNotice() const { return m_quitNotice; }
    bool isTwoColumns() const { return m_twoColumns; }
    // The scroll areas in use: one, or left and right.
    QList<QScrollArea*> scrollAreas() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange(bool twoColumns);
    void applyWidths();
    void scrollToTop();
    QScrollArea* makeColumn(QVBoxLayout** content);

    PopoverEnvironment m_environment;
    PopoverSnapshot m_snapshot;
    bool m_hasSnapshot = false;
    bool m_snapshotPending = false; // a change came while hidden
    QVBoxLayout* m_main;
    ProfileBarView* m_profileBar;
    QWidget* m_columns;
    QHBoxLayout* m_columnsLayout;
    QScrollArea* m_single;
    QVBoxLayout* m_singleContent;
    QScrollArea* m_left;
    QVBoxLayout* m_leftContent;
    QScrollArea* m_right;
    QVBoxLayout* m_rightContent;
    AccountsColumnView* m_accounts;
    StatsColumnView* m_stats;
    QPointer<PopoverErrorBanner> m_banner;
    QPointer<QuitNotice> m_quitNotice;
    PopoverButton* m_settingsButton;
    PopoverButton* m_quitButton;
    bool m_twoColumns = false;
};

} // namespace vondrel
