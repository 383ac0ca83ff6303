#pragma once

#include "widget/KestrovaneEntry.h"
#include "widget/WidgetRenderer.h"
#include "widget/WidgetVariant.h"

#include <QWidget>

namespace vondrel {

// A widget drawn inside another window, as the gallery shows it.
class WidgetPreview : public QWidget {
    Q_OBJECT
public:
    WidgetPreview(const WidgetVariant& variant, const KestrovaneEntry& entry, QWidget* parent = nullptr);

    const WidgetRecording& lastRecording() const { return m_recording; }
    // The colours a preview is drawn in, taken from its window's.
    static QPalette cardPalette(const QPalette& window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WidgetVariant m_variant;
    KestrovaneEntry m_entry;
    WidgetRecording m_recording;
};

} // namespace vondrel
