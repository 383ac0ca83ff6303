/*
 * Builds a settings page that shows the app icon, name, subtitle, version, tagline and credit
 * lines as centred labels in one column. The constructor creates every label once and keeps
 * pointers to those whose text is translated. retranslate fills in all of those texts; it runs at
 * the end of construction and again whenever the language preference changes. The credit lines
 * carry HTML links built by linkLine, and clicking a link opens it outside the app.
 */
#include "settings/AboutPage.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// Creates a centred plain-text label in the given text style. A null colour keeps the palette's
// default text colour. Otherwise the adaptive colour is resolved against the label's own palette
// once, at creation.
QLabel* centredLabel(QWidget* parent, TextStyle style, const AdaptiveColor* color,
                     std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::font(style, weight));
    if (color) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color->resolve(pal));
        label->setPalette(pal);
    }
    return label;
}

// A line whose placeholders become fixed links; only our own texts go into the markup.
QString linkLine(const QString& text, const QList<std::pair<QString, QString>>& links)
{
    // Escapes the translated text first so any markup in it shows literally. Each arg call then
    // fills the lowest-numbered remaining placeholder with an anchor, so the links must be listed
    // in the order of %1, %2, %3.
    QString line = text.toHtmlEscaped();
    for (const auto& [name, url] : links)
        line = line.arg(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, name.toHtmlEscaped()));
    return line;
}

} // namespace

QString AboutPage::versionText(const QString& applicationVersion)
{
    // An empty version falls back to a fixed string, so the label never reads "Version" with
    // nothing after it.
    return applicationVersion.isEmpty() ? QStringLiteral("1.0.0") : applicationVersion;
}

AboutPage::AboutPage(SettingsContext context, QWidget* parent) : QWidget(parent), m_context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setAlignment(Qt::AlignHCenter);
    // Renders the icon at the widget's device pixel ratio so it stays sharp on high-density
    // screens.
    icon->setPixmap(QIcon(QStringLiteral(":/icons/vondrel.svg")).pixmap(QSize(64, 64), devicePixelRatioF()));
    layout->addWidget(icon);

    auto* name = centredLabel(this, TextStyle::Title2, nullptr, QFont::Bold);
    name->setText(QStringLiteral("Vondrel"));
    layout->addWidget(name);
    m_subtitle = centredLabel(this, TextStyle::Subheadline, &SystemColors::secondary());
    layout->addWidget(m_subtitle);
    m_version = centredLabel(this, TextStyle::Caption, &SystemColors::tertiary());
    layout->addWidget(m_version);
    // The stretch pushes the tagline and the credits to the bottom of the page.
    layout->addStretch(1);

    m_tagline = centredLabel(this, TextStyle::Caption, &SystemColors::secondary());
    m_tagline->setWordWrap(true);
    m_tagline->setContentsMargins(40, 0, 40, 0);
    layout->addWidget(m_tagline);
    layout->addSpacing(8);

    auto* credits = new QVBoxLayout;
    credits->setSpacing(2);
    m_creditQt = centredLabel(this, TextStyle::Caption, nullptr);
    m_creditPrices = centredLabel(this, TextStyle::Caption, nullptr);
    // Both credit labels switch to rich text so the anchors from linkLine render and open on
    // click. TextBrowserInteraction lets the links take keyboard focus as well as mouse clicks.
    for (QLabel* label : {m_creditQt, m_creditPrices}) {
        label->setTextFormat(Qt::RichText);
        label->setOpenExternalLinks(true);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        credits->addWidget(label);
    }
    credits->addSpacing(4);
    m_closing1 = centredLabel(this, TextStyle::Caption2, &SystemColors::tertiary());
    m_closing2 = centredLabel(this, TextStyle::Caption2, &SystemColors::tertiary());
    credits->addWidget(m_closing1);
    credits->addWidget(m_closing2);
    layout->addLayout(credits);

    // Only the language key matters here; other preference changes are ignored.
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
    });
    // Fills the texts once now; without this call the labels would stay empty until the language
    // changed.
    retranslate();
}

void AboutPage::retranslate()
{
    m_subtitle->setText(L10n::text("Accounts, limits and costs of your AI coding tools"));
    m_version->setText(L10n::text("Version %1").arg(versionText(QCoreApplication::applicationVersion())));
    m_tagline->setText(L10n::text("Easily switch between Claude Code accounts and monitor usage."));
    // Rebuilt on every retranslate so the translated sentence and its link placeholders always
    // match.
    m_creditQt->setText(linkLine(
        L10n::text("Built with %1, %2 and %3"),
        {{QStringLiteral("Qt"), QStringLiteral("https://www.qt.io/")},
         {QStringLiteral("QCoro"), QStringLiteral("https://github.com/qcoro/qcoro")},
         {QStringLiteral("libsecret"), QStringLiteral("https://gitlab.gnome.org/GNOME/libsecret")}}));
    m_creditPrices->setText(
        linkLine(L10n::text("Model prices from the %1 price table"),
                 {{QStringLiteral("LiteLLM"), QStringLiteral("https://github.com/BerriAI/litellm")}}));
    m_closing1->setText(L10n::text("Icons from Tabler Icons (MIT)"));
    m_closing2->setText(L10n::text("Not affiliated with the makers of the tools it manages."));
}

} // namespace vondrel
