#include "widget/WidgetCommandLine.h"

#include "widget/WidgetVariant.h"

#include <QRegularExpression>
#include <cmath>

namespace vondrel {

namespace {

WidgetCommandLine invalid(const QString& why)
{
    WidgetCommandLine c;
    c.mode = WidgetCommandLine::Mode::Invalid;
    c.error = why;
    return c;
}

} // namespace

bool WidgetCommandLine::isValidId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

QString WidgetCommandLine::usage()
{
    return QStringLiteral(
        "Usage: vondrel-widget [--gallery | --widget W [--id ID] |\n"
        "       --render W --out FILE.png [--data FILE] [--now ISO-8601] [--preview] [--scale N]]\n"
        "W is small, medium, large or ring.\n");
}

WidgetCommandLine WidgetCommandLine::parse(const QStringList& args)
{
    WidgetCommandLine c;
    bool gallery = false;
    bool haveWidget = false;
    bool haveRender = false;
    bool haveId = false;
    bool haveNow = false;
    bool haveScale = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto value = [&](QString& out) {
            if (i + 1 >= args.size())
                return false;
            out = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            c.mode = Mode::Help;
            return c;
        } else if (a == QLatin1String("--gallery")) {
            gallery = true;
        } else if (a == QLatin1String("--widget") || a == QLatin1String("--render")) {
            if (haveWidget || haveRender)
                return invalid(QStringLiteral("only one widget may be named"));
            if (!value(v))
                return invalid(QStringLiteral("%1 needs a widget name").arg(a));
            if (!WidgetVariant::fromName(v))
                return invalid(QStringLiteral("unknown widget: %1").arg(v));
            c.widget = v;
            (a == QLatin1String("--widget") ? haveWidget : haveRender) = true;
        } else if (a == QLatin1String("--id")) {
            if (!value(v) || !isValidId(v))
                return invalid(QStringLiteral("--id needs 1-64 of A-Z, a-z, 0-9, _ and -"));
            c.id = v;
            haveId = true;
        } else if (a == QLatin1String("--out")) {
            if (!value(c.out) || c.out.isEmpty())
                return invalid(QStringLiteral("--out needs a file name"));
        } else if (a == QLatin1String("--data")) {
            if (!value(c.dataFile) || c.dataFile.isEmpty())
                return invalid(QStringLiteral("--data needs a file name"));
        } else if (a == QLatin1String("--now")) {
            if (!value(v))
                return invalid(QStringLiteral("--now needs a time"));
            c.now = QDateTime::fromString(v, Qt::ISODateWithMs);
            if (!c.now.isValid())
                return invalid(QStringLiteral("--now needs an ISO-8601 time: %1").arg(v));
            haveNow = true;
        } else if (a == QLatin1String("--preview")) {
            c.preview = true;
        } else if (a == QLatin1String("--scale")) {
            bool ok = false;
            c.scale = value(v) ? v.toDouble(&ok) : 0;
            if (!ok || !std::isfinite(c.scale) || c.scale <= 0 || c.scale > 8)
                return invalid(QStringLiteral("--scale needs a number above 0 and at most 8"));
            haveScale = true;
        } else {
            return invalid(QStringLiteral("unknown argument: %1").arg(a));
        }
    }

    const bool renderOptions = !c.out.isEmpty() || !c.dataFile.isEmpty() || haveNow || c.preview || haveScale;
    if (haveRender) {
        if (gallery || haveId)
            return invalid(QStringLiteral("--render takes no --gallery or --id"));
        if (c.out.isEmpty())
            return invalid(QStringLiteral("--render needs --out FILE.png"));
        if (c.preview && !c.dataFile.isEmpty())
            return invalid(QStringLiteral("--preview draws the sample; it takes no --data"));
        c.mode = Mode::Render;
        return c;
    }
    if (renderOptions)
        return invalid(QStringLiteral("--out, --data, --now, --preview and --scale belong to --render"));
    if (haveWidget) {
        if (gallery)
            return invalid(QStringLiteral("--widget and --gallery exclude each other"));
        c.mode = Mode::Widget;
        return c;
    }
    if (haveId)
        return invalid(QStringLiteral("--id belongs to --widget"));
    c.mode = gallery ? Mode::Gallery : Mode::Restore;
    return c;
}

} // namespace vondrel
