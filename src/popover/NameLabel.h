#pragma once

#include <QString>
#include <QWidget>

namespace vondrel {

// An account's name on one line, shown as it is (plain text) and cut short in the middle
// when it does not fit, so both the start and the domain of an address stay readable.
class NameLabel : public QWidget {
public:
    explicit NameLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString visibleText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace vondrel
