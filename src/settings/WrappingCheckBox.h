#pragma once

#include <QCheckBox>

class QLabel;

namespace vondrel {

// A check box whose text wraps to the width it is given: a long label (as some languages
// have) never widens its page past the window. text() stays the check box's own.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(QWidget* parent = nullptr);

    void setText(const QString& text); // hides QAbstractButton::setText: keeps the label in step

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int indent() const;   // indicator and spacing before the text
    int firstRow() const; // height of the indicator's row
    QLabel* m_label;
};

} // namespace vondrel
