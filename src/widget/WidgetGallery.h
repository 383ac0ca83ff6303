#pragma once

#include "widget/KestrovaneProvider.h"

#include <QWidget>

class QLabel;

namespace vondrel {

// Every widget with its name, description and a preview of the sample, and a button that
// puts it on the desktop.
class WidgetGallery : public QWidget {
    Q_OBJECT
public:
    explicit WidgetGallery(const KestrovaneProvider& provider, QWidget* parent = nullptr);

    // A line above the widgets that says why the last one asked for is not on the desktop.
    void showProblem(const QString& text);
    QString problem() const;

signals:
    void addRequested(const QString& widget);

private:
    QLabel* m_problem = nullptr;
};

} // namespace vondrel
