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

    // Shows `widget` under `id`, a new id when empty; nothing when the id is refused or
    // another host shows it.
    WidgetWindow* open(const QString& widget, const QString& id = {});
    // Reopens every remembered widget that no other host shows; how many were opened.
    int restore();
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
};

} // namespace vondrel
