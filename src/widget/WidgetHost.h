#pragma once

#include "widget/KestrovaneProvider.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace vondrel {

class WidgetGallery;
class WidgetWindow;

// The host's windows: the widgets it shows and the gallery.
class WidgetHost : public QObject {
    Q_OBJECT
public:
    WidgetHost(WidgetChannel channel, KestrovaneProvider::Now now, QObject* parent = nullptr);
    ~WidgetHost() override;

    // Shows `widget` under `id`, a new id when empty; nothing when the id is refused, another
    // host shows it, or its folder cannot be written (failure() then says why).
    WidgetWindow* open(const QString& widget, const QString& id = {});
    // Reopens every remembered widget that no other host shows; how many were opened.
    int restore();
    // Why the last widget that could not be shown was not, when no other host shows it; empty
    // when none failed so.
    const QString& failure() const { return m_failure; }
    // Removes what a host killed while it wrote left in the widgets folder: the temporary
    // files of placements no live host shows.
    static int sweepTemporaries();
    WidgetGallery* showGallery();
    QList<WidgetWindow*> windows() const;

signals:
    // No widget and no gallery is left open.
    void allClosed();

private:
    QString freshId(const QString& widget) const;
    void checkAllClosed();

    WidgetChannel m_channel;
    KestrovaneProvider::Now m_now;
    QList<QPointer<WidgetWindow>> m_windows;
    QPointer<WidgetGallery> m_gallery;
    QString m_failure;
};

} // namespace vondrel
