#pragma once

#include "settings/SettingsContext.h"
#include "ui/LimitBarColors.h"
#include "ui/MenuBarModule.h"
#include "ui/MenuBarModuleView.h"
#include "ui/MenuBarState.h"

#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <utility>

class QLabel;
class QListWidget;

namespace vondrel {

class Clock;
class ModulePreview;

// The editor of the menu-bar strip: which modules it shows and in which order, each row
// drawing its module as the strip does, and a live preview of the strip. Rows are rebuilt
// from the configuration each time the editor is shown; every check and completed move is
// stored at once.
class ModuleEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickMilliseconds = 60 * 1000;
    static constexpr qreal labelRowHeight = 9;
    static constexpr qreal valueRowHeight = 13;
    static constexpr qreal disabledOpacity = 0.35;

    ModuleEditor(SettingsContext context, const Clock& clock, QWidget* parent = nullptr);

    // Configured modules enabled in their order, then the others disabled in declaration order.
    static QList<std::pair<MenuBarModule, bool>> rowsFor(const QList<MenuBarModule>& configured);

    QList<std::pair<MenuBarModule, bool>> rows() const;
    QList<MenuBarModule> enabledModules() const;
    // The module as the strip draws it, for the current values and tick.
    MenuBarModuleView moduleView(MenuBarModule module) const;
    const MenuBarConfigValues& configValues() const;
    QDateTime tick() const { return m_tick; }
    bool isTicking() const { return m_timer.isActive(); }

    void load();
    void retranslate();

    QListWidget* list() const { return m_list; }
    ModulePreview* preview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void persistIfChanged();
    void readState();
    void redraw();
    void onTick();

    SettingsContext m_context;
    const Clock& m_clock;
    MenuBarState m_state;
    QDateTime m_tick;
    QTimer m_timer;
    bool m_loading = false;
    QList<std::pair<MenuBarModule, bool>> m_lastRows;

    QLabel* m_title;
    QLabel* m_hint;
    QListWidget* m_list;
    QLabel* m_infoIcon;
    QLabel* m_info;
    QLabel* m_previewLabel;
    ModulePreview* m_preview;
};

} // namespace vondrel
