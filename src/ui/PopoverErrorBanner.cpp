/*
 * Builds the warning strip: an orange triangle, the message cut to a few lines, a "Details…" link
 * and a dismiss button, all over a tinted rounded background. The label's line limit comes from
 * linesFor, so setMessage resets it together with the text. showDetails builds its popup on first
 * use and deletes it when it closes. The QPointer members then read null, so the next call builds
 * a fresh popup. The dismiss button only emits dismissRequested.
 */
#include "ui/PopoverErrorBanner.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/EscapedToolTip.h"
#include "ui/PopoverButton.h"
#include "ui/PopupFrame.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace vondrel {

namespace {
constexpr double kBannerRadius = 10;
constexpr int kPadding = 12;

// Two lines, and two more for each further part of a message that tells a few things at once,
// one per line (what a switch left undone): each part then shows what to do. A longer text (a
// tool's report) keeps the two.
int linesFor(const QString& message)
{
    constexpr qsizetype kMostParts = 3;
    const qsizetype parts = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    // Blank lines are skipped, so "a\n\nb" counts 2 parts and gets 4 lines, and three parts get 6.
    // One part, empty text, or four or more parts all keep 2.
    return parts > 1 && parts <= kMostParts ? int(2 * parts) : 2;
}

// A child popup, not a dialog: a modal window would close the popover at once.
class DetailsPopup : public QWidget {
public:
    // Qt::Popup gives the details a window of their own that Qt closes on a click outside it. It
    // is frameless because PopupFrame::paint draws the edge.
    explicit DetailsPopup(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PopupFrame::paint(p, rect(), palette());
    }
};

} // namespace

PopoverErrorBanner::PopoverErrorBanner(const QString& message, QWidget* parent)
    : QWidget(parent), m_message(message)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    const QFont caption = TextStyles::font(TextStyle::Caption);
    auto* icon = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), SystemColors::orange(),
                                Symbols::sideFor(caption), this);
    icon->setContentsMargins(0, 1, 0, 0);
    auto* iconBox = new QVBoxLayout;
    // The 1-pixel top offset and the stretch below keep the icon pinned to the top, level with the
    // label's first line however many lines it wraps to.
    iconBox->setContentsMargins(0, 1, 0, 0);
    iconBox->addWidget(icon);
    iconBox->addStretch();
    row->addLayout(iconBox);

    m_label = new TextLabel(message, this);
    m_label->setFont(caption);
    // Any limit other than 1 makes the label's height follow its width, so the banner grows with
    // the wrapped lines up to this count.
    m_label->setMaxLines(linesFor(message));
    m_label->setColor(Colors::textPrimary());
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch 1 gives the label all the width the two buttons leave free.
    row->addWidget(m_label, 1, Qt::AlignTop);

    m_details = new PopoverButton(PopoverButton::Kind::link, L10n::text("Details…"), this);
    m_details->setFont(caption);
    m_details->setTint(Colors::brand());
    connect(m_details, &QAbstractButton::clicked, this, &PopoverErrorBanner::showDetails);
    row->addWidget(m_details, 0, Qt::AlignTop);

    m_dismiss = new PopoverButton(PopoverButton::Kind::plain, QString(), this);
    m_dismiss->setFont(TextStyles::font(TextStyle::Caption, QFont::DemiBold));
    m_dismiss->setSymbol(QStringLiteral("xmark"));
    m_dismiss->setTint(Colors::textSecondary());
    // A fixed 18-pixel square keeps the icon-only button from sizing to its symbol.
    m_dismiss->setSquare(18);
    m_dismiss->setToolTip(escapedToolTip(L10n::text("Dismiss")));
    // Forwarded signal to signal: the banner only reports the click, and whoever holds it decides
    // what to remove.
    connect(m_dismiss, &QAbstractButton::clicked, this, &PopoverErrorBanner::dismissRequested);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PopoverErrorBanner::setMessage(const QString& message)
{
    // Equal text returns early, so the label, the open popup and the layout are left alone.
    if (message == m_message)
        return;
    m_message = message;
    // The limit is set before the text, so the relayout that setText triggers already uses the new
    // line count.
    m_label->setMaxLines(linesFor(message));
    m_label->setText(message);
    // An open popup shows the new text at once; its size is only worked out again on the next
    // showDetails.
    if (m_text)
        m_text->setPlainText(message);
    updateGeometry();
}

bool PopoverErrorBanner::isShowingDetails() const
{
    // Both a popup that was never built and one deleted on close read as not showing.
    return m_popup && m_popup->isVisible();
}

void PopoverErrorBanner::showDetails()
{
    if (!m_popup) {
        auto* popup = new DetailsPopup(this);
        // Closing deletes the popup and its text edit, which clears both QPointers.
        popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(1, 1, 1, 1); // the frame stays visible around the text
        m_text = new QPlainTextEdit(popup);
        m_text->setReadOnly(true);
        // The text can be selected and copied but not edited.
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_text->setFont(TextStyles::font(TextStyle::Caption));
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setFrameShape(QFrame::NoFrame);
        // This margin is the 2 * kPadding counted into the wanted height below.
        m_text->document()->setDocumentMargin(kPadding);
        layout->addWidget(m_text);
        m_popup = popup;
    }
    // Locale and palette are set on every call, so a reused popup follows changes made since it
    // was built.
    m_popup->setLocale(locale());
    // A window of its own takes no palette from its parent: light or dark as the popover.
    m_popup->setPalette(palette());
    m_text->setPlainText(m_message);

    // As tall as the text needs, at most 240; a longer text scrolls.
    QTextDocument* doc = m_text->document();
    // Wrapping at the width less a scroll bar keeps the line count true once the bar shows for
    // long text.
    doc->setTextWidth(kDetailsWidth - m_text->verticalScrollBar()->sizeHint().width());
    const QFontMetricsF fm(m_text->font());
    const int lines = [&] {
        int n = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            n += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        return n;
    }();
    // For example, 5 lines at a line spacing of 15 give 75 + 24 + 4 = 103 pixels. 20 lines give
    // 328, which is capped at kDetailsMaxHeight (240), and the text scrolls.
    const int wanted = int(std::ceil(lines * fm.lineSpacing() + 2 * kPadding + 4));
    m_popup->resize(kDetailsWidth, std::min(kDetailsMaxHeight, wanted));

    // The anchor is the Details button in global coordinates, since the popup is a top-level
    // window.
    const QRect anchor(m_details->mapToGlobal(QPoint(0, 0)), m_details->size());
    const QScreen* screen = this->screen();
    m_popup->move(
        PopupFrame::position(anchor, m_popup->size(), screen ? screen->availableGeometry() : QRect()));
    m_popup->show();
}

void PopoverErrorBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::orange().resolve(palette());
    // The orange at 12% strength gives a light wash that is resolved against the current palette
    // on each paint.
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kBannerRadius, kBannerRadius);
}

} // namespace vondrel
