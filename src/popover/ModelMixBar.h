#pragma once

#include "core/ActivityStats.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QWidget>

namespace vondrel {

// The thin bar that splits today's activity by model, one coloured segment per model.
class ModelMixBar : public QWidget {
    Q_OBJECT
public:
    explicit ModelMixBar(QWidget* parent = nullptr);

    void setModels(const QList<ModelUseCount>& models);
    const QList<ModelUseCount>& models() const { return m_models; }

    // Exact, case-sensitive family names; any other name is gray.
    static QColor modelColor(const QString& name, const QPalette& palette);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ModelUseCount> m_models;
};

} // namespace vondrel
