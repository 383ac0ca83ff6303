/*
 * An event filter on the watched view shows the tip on Enter and hides it on Leave, Hide or
 * WindowDeactivate, always passing the event on. The tip window is built on the first show and
 * kept hidden for reuse; because it deletes itself on close, m_window is a QPointer that becomes
 * null once it is gone. Each show copies the view's locale and palette, sets the text, sizes the
 * label to the text's height at the fixed width, and places the window below the view.
 */
#include "ui/HoverTip.h"

#include "core/Colors.h"
#include "shared/TextStyles.h"
#include "ui/PopupFrame.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace vondrel {

namespace {

// The tip's own window: the palette's window colour in the pop-up frame.
class TipWindow : public QWidget {
public:
    TipWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        // Along with the ToolTip window flag, the window never takes focus or mouse input, and
        // close() deletes it.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PopupFrame::paint(p, rect(), palette());
    }
};

} // namespace

// Parented to the watched view, so the filter is destroyed together with it.
HoverTip::HoverTip(QWidget* content, const QString& tip) : QObject(content), m_content(content), m_tip(tip)
{
    content->setAttribute(Qt::WA_Hover);
    content->installEventFilter(this);
}

HoverTip::~HoverTip()
{
    if (m_window)
        m_window->close();
}

void HoverTip::setTip(const QString& tip)
{
    if (tip == m_tip)
        return;
    m_tip = tip;
    // A new text re-lays out a tip that is showing; a hidden tip stays hidden until the next
    // Enter.
    if (m_window && m_window->isVisible())
        show();
}

bool HoverTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::Enter:
            m_hovering = true;
            show();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            m_hovering = false;
            hide();
            break;
        default:
            break;
        }
    }
    // The filter only observes: it never consumes an event, so the view still receives all of
    // them.
    return QObject::eventFilter(watched, event);
}

void HoverTip::show()
{
    if (!m_window) {
        auto* window = new TipWindow;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        m_label = new TextLabel(QString(), window);
        m_label->setMaxLines(0);
        m_label->setFont(TextStyles::font(TextStyle::Caption));
        m_label->setColor(Colors::textPrimary());
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_label->setFixedWidth(kTextWidth);
        layout->addWidget(m_label);
        m_window = window;
    }
    m_window->setLocale(m_content->locale());
    m_window->setPalette(m_content->palette());
    m_label->setText(m_tip);
    // The label's height is fixed to what the text needs at 240 px, so the window's size hint
    // follows the text.
    m_label->setFixedHeight(m_label->heightForWidth(kTextWidth));
    m_window->adjustSize();
    // Example: the window is 240 + 2 * 10 = 260 px wide, with a height taken from the layout.
    m_window->resize(kTextWidth + 2 * kPadding, m_window->sizeHint().height());

    // Below the hovered view, centred on it, kept inside its screen.
    const QRect anchor(m_content->mapToGlobal(QPoint(0, 0)), m_content->size());
    const QScreen* screen = m_content->screen();
    m_window->move(
        PopupFrame::position(anchor, m_window->size(), screen ? screen->availableGeometry() : QRect()));
    m_window->show();
}

void HoverTip::hide()
{
    if (m_window)
        m_window->hide();
}

} // namespace vondrel
