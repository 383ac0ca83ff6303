#pragma once

#include "widget/KestrovaneProvider.h"
#include "widget/WidgetRenderer.h"
#include "widget/WidgetTimeline.h"
#include "widget/WidgetVariant.h"

#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class QMenu;

namespace vondrel {

// One widget on the desktop: frameless, below other windows, out of the taskbar; dragged
// anywhere to move it; it remembers where it stands under its id.
class WidgetWindow : public QWidget {
    Q_OBJECT
public:
    // `lock` is this id's lock, already held (see acquireLock).
    WidgetWindow(const QString& id, const WidgetVariant& variant, std::unique_ptr<QLockFile> lock,
                 const WidgetChannel& channel, KestrovaneProvider::Now now, QWidget* parent = nullptr);
    ~WidgetWindow() override;

    // Why a widget's lock could not be taken at all.
    struct LockFailure {
        QString folder;
        QString reason; // the system's words
        QString text() const;
    };
    // The lock that keeps a second host from showing the same id. None when another live host
    // holds it, and none with `failure` set when it cannot be taken.
    static std::unique_ptr<QLockFile> acquireLock(const QString& id,
                                                  std::optional<LockFailure>* failure = nullptr);
    // Where a new widget goes: the first place inside `available` that covers none of
    // `taken`, trying from the top-right corner down, then column by column to the left;
    // the top-right corner when the screen is full.
    static QPoint defaultPosition(const QRect& available, const QSize& size, const QList<QRect>& taken);
    // A remembered position, pulled back onto the primary screen when it is off every screen.
    static QPoint onScreen(const QPoint& position, const QSize& size);

    const QString& id() const { return m_id; }
    const WidgetVariant& variant() const { return m_variant; }
    WidgetTimeline& timeline() { return m_timeline; }
    const WidgetRecording& lastRecording() const { return m_recording; }
    QMenu* contextMenu();
    // Restores the remembered position, or places a new one clear of `taken` (the host's
    // other windows).
    void place(const QList<QRect>& taken);
    // Without a compositing manager a translucent window shows black where it is see-through:
    // the rounded shape is then cut out with a window mask.
    void setCompositing(bool compositing);
    bool usesShapeMask() const { return !mask().isEmpty(); }
    static bool compositingActive();

public slots:
    // Closes the widget and forgets it.
    void removeWidget();

signals:
    void closed(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void savePlacement();
    static bool placesItself();

    QString m_id;
    WidgetVariant m_variant;
    std::unique_ptr<QLockFile> m_lock;
    KestrovaneProvider::Now m_now;
    WidgetTimeline m_timeline;
    WidgetRecording m_recording;
    QTimer m_ageTimer;
    QTimer m_saveTimer;
    QPointer<QMenu> m_menu;
    std::optional<QPoint> m_dragOffset;
    bool m_removed = false;
    bool m_placed = false;
};

} // namespace vondrel
