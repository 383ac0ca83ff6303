#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

class QWidget;

namespace vondrel {

class Clock;

// The window that holds the popover's content: a frameless opaque Qt::Popup placed at the
// tray icon, or an ordinary window where a parentless popup cannot be placed (no tray,
// Wayland).
class PopoverHost : public QObject {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*()>;
    static constexpr int reopenGuardMilliseconds = 300;

    PopoverHost(const Clock& clock, ContentFactory factory, bool ordinaryWindow, QObject* parent = nullptr);
    ~PopoverHost() override;

    bool isOrdinaryWindow() const { return m_ordinaryWindow; }
    bool isOpen() const;
    QWidget* window() const { return m_window; }
    QWidget* content() const { return m_content; }

    // The tray's activation: closes an open popover, opens a closed one, except right after a
    // close (the click on the icon that closed the popup must not reopen it).
    void toggle(const QRect& anchor);
    void open(const QRect& anchor);
    void close();
    // A new content from the factory (language change); an open popover stays open.
    void rebuildContent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Clock& m_clock;
    ContentFactory m_factory;
    bool m_ordinaryWindow;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    QDateTime m_lastClosedAt;
};

} // namespace vondrel
