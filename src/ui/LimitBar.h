#pragma once

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <optional>

namespace vondrel {

// The popover's usage bar: a rounded track filled to the used share, with the percentage
// beside it. Updated in place through setValues().
class LimitBar : public QWidget {
public:
    enum class Style { regular, compact };

    struct Values {
        QString label = {};
        std::optional<double> utilization = std::nullopt;
        QColor color = {};
        Style style = Style::regular;
        std::optional<QString> reset = std::nullopt;
        double labelWidth = 22;
        double compactTrackWidth = 56;

        bool operator==(const Values&) const = default;
    };

    explicit LimitBar(Values values, QWidget* parent = nullptr);

    const Values& values() const { return m_values; }
    void setValues(const Values& values);

    // A reading is usable when present and finite.
    static bool isUsable(std::optional<double> utilization);
    // 0...1; 0 for an unusable reading.
    static double fraction(std::optional<double> utilization);
    // The whole part of max(utilization, 0) and "%", not capped; "—" when unusable.
    static QString percentText(std::optional<double> utilization);
    // Width of the fill on a track of the given size; nothing when no fill is drawn. A small
    // share still shows as a dot as wide as the track is tall.
    static std::optional<double> fillWidth(std::optional<double> utilization, double trackWidth,
                                           double trackHeight);
    // 1 when something is used, 0 otherwise (0 % and below show an empty track).
    static double fillOpacity(std::optional<double> utilization);

    QColor percentColor() const;
    // Geometry of the current layout, in widget coordinates (for tests and hit checks).
    QRectF trackRect() const;
    QRectF percentRect() const;
    QRectF resetRect() const;
    QRectF labelRect() const;
    bool showsReset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double trackHeight() const;

    Values m_values;
};

// The localised countdown to a reset: "now", minutes, hours and minutes, or from 25 hours on
// the weekday and time in `zone` and the interface language.
QString resetCountdownString(const QDateTime& until, const QDateTime& now, const QTimeZone& zone);

// The short label of a usage window from its length in minutes ("5h", "7d" or whole hours);
// `fallback` when the length is unknown.
QString limitLabel(std::optional<int> windowMinutes, const QString& fallback);

} // namespace vondrel
