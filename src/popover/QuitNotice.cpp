/*
 * Draws the quit notice as a rounded card with a small spinner beside a title and a column of wait
 * lines. setSaving switches the title between the quitting and the saving wording. setWaitsFor
 * rebuilds the line texts and grows or trims a pool of labels to match them, and lines() reads the
 * texts back from those labels. The card paints its own fill, so the layout margins set how far
 * the text sits from the rounded edge.
 */
#include "popover/QuitNotice.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "shared/TextStyles.h"
#include "ui/Spinner.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vondrel {

namespace {
constexpr double kNoticeRadius = 10;
} // namespace

QuitNotice::QuitNotice(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    // The spinner gets its own column with a stretch below it, so it stays at the top beside a
    // title that may wrap. The 2-pixel top margin moves it down a little.
    auto* spinnerBox = new QVBoxLayout;
    spinnerBox->setContentsMargins(0, 2, 0, 0);
    spinnerBox->addWidget(new Spinner(12, this));
    spinnerBox->addStretch();
    row->addLayout(spinnerBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new TextLabel(L10n::text("Quitting…"), this);
    m_title->setFont(TextStyles::font(TextStyle::Caption, QFont::DemiBold));
    m_title->setColor(Colors::textPrimary());
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(2);
    texts->addLayout(m_lines);
    // Stretch 1 gives the text column all the width the spinner leaves.
    row->addLayout(texts, 1);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void QuitNotice::setSaving(bool saving)
{
    m_title->setText(
        saving ? L10n::text("The desktop session is being saved; switching and logging in are unavailable "
                            "until it is done.")
               : L10n::text("Quitting…"));
}

void QuitNotice::setWaitsFor(const QStringList& waitsFor)
{
    QStringList texts;
    // The heading appears only when something is waited for, so an empty list leaves just the
    // title. Two pieces give three texts: the heading and two bulleted lines.
    if (!waitsFor.isEmpty())
        texts.append(L10n::text("Waiting for:"));
    for (const QString& piece : waitsFor)
        texts.append(QStringLiteral("· ") + piece);
    // Labels are reused: only the shortfall is created and extra ones are deleted from the end, so
    // the remaining labels keep their place in m_lines.
    while (m_lineLabels.size() < texts.size()) {
        auto* label = new TextLabel(QString(), this);
        label->setFont(TextStyles::font(TextStyle::Caption));
        label->setColor(Colors::textSecondary());
        label->setMaxLines(2);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_lines->addWidget(label);
        m_lineLabels.append(label);
    }
    while (m_lineLabels.size() > texts.size())
        delete m_lineLabels.takeLast();
    for (int i = 0; i < texts.size(); ++i)
        m_lineLabels.at(i)->setText(texts.at(i));
    // The line count changes the preferred height, so the parent layout must be told.
    updateGeometry();
}

QStringList QuitNotice::lines() const
{
    QStringList texts;
    for (const TextLabel* label : m_lineLabels)
        texts.append(label->text());
    return texts;
}

void QuitNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::cardFill().resolve(palette()));
    p.drawRoundedRect(QRectF(rect()), kNoticeRadius, kNoticeRadius);
}

} // namespace vondrel
