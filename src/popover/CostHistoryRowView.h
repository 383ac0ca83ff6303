#pragma once

#include "popover/CostHistoryModel.h"

#include <QRectF>
#include <QWidget>

namespace vondrel {

// One day of the "Last 14 days" card: date, a bar scaled to the dearest day, the cost.
class CostHistoryRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 15;
    static constexpr int kSpacing = 6;
    static constexpr int kLabelWidth = 30;
    static constexpr int kCostWidth = 48;
    static constexpr int kBarHeight = 8;

    CostHistoryRowView(const CostHistoryRow& row, double maxCost, const QLocale& locale,
                       const QTimeZone& zone, QWidget* parent = nullptr);

    const CostHistoryRow& row() const { return m_row; }
    QString label() const { return m_label; }
    QString costText() const { return m_costText; }
    QString callout() const { return m_callout; }
    // The filled part of the bar area, in this widget's coordinates.
    QRectF barRect() const;
    QColor barColor() const;
    QColor costColor() const;

    // The date column: at least kLabelWidth, as wide as the card's widest date, so a longer
    // date form (15.12.) is not cut and every row's bar starts at one place.
    int labelWidth() const { return m_labelWidth; }
    void setLabelWidth(int width);
    int naturalLabelWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF barArea() const;
    static QFont labelFont();

    CostHistoryRow m_row;
    double m_maxCost;
    int m_labelWidth = kLabelWidth;
    QString m_label;
    QString m_costText;
    QString m_callout;
};

} // namespace vondrel
