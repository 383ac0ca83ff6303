#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

namespace vondrel {

class TextLabel;

// Tells that the campaign's doubled limits apply off-peak, with those hours in the user's
// own zone.
class PromoCard : public QWidget {
    Q_OBJECT
public:
    explicit PromoCard(QWidget* parent = nullptr);

    void refresh(const QDateTime& now, const QTimeZone& zone, const QLocale& locale);

    QString titleText() const;
    QString windowText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* m_title;
    TextLabel* m_window;
};

} // namespace vondrel
