#pragma once

#include "widget/KestrovaneProvider.h"

#include <QWidget>

namespace vondrel {

// Every widget with its name, description and a preview of the sample, and a button that
// puts it on the desktop.
class WidgetGallery : public QWidget {
    Q_OBJECT
public:
    explicit WidgetGallery(const KestrovaneProvider& provider, QWidget* parent = nullptr);

signals:
    void addRequested(const QString& widget);
};

} // namespace vondrel
