/*
 * Turns the program's arguments into a WidgetCommandLine with a mode and the values the options
 * gave. parse walks the arguments once through ArgumentCursor, sending each option to a reader.
 * Each reader checks the option's value, stores it and marks the option in Named. The first
 * refusal ends parsing with an Invalid result and its reason. Once all arguments are read, settle
 * checks the combination and picks Render, Widget, Gallery or Restore.
 */
#include "widget/WidgetCommandLine.h"

#include "widget/WidgetVariant.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace vondrel {

namespace {

using Mode = WidgetCommandLine::Mode;

// Builds a fresh result, so values parsed before the refusal are dropped.
WidgetCommandLine invalid(const QString& why)
{
    WidgetCommandLine c;
    c.mode = Mode::Invalid;
    c.error = why;
    return c;
}

// The arguments in turn; an option that has a value takes the argument after it.
class ArgumentCursor {
public:
    explicit ArgumentCursor(const QStringList& args) : m_args(args) {}

    bool atEnd() const { return m_at >= m_args.size(); }
    // Has no bounds check of its own. Callers test atEnd first, as parse's loop and value do.
    const QString& next() { return m_args.at(m_at++); }
    // Takes the next argument whatever it looks like. "--out --data" makes "--data" the output
    // file name.
    bool value(QString& out)
    {
        if (atEnd())
            return false;
        out = next();
        return true;
    }

private:
    const QStringList& m_args;
    int m_at = 0;
};

// What the arguments named, for the checks of their combination once all are read.
struct Named {
    bool gallery = false;
    bool widget = false;
    bool render = false;
    bool id = false;
    bool now = false;
    bool scale = false;
};

// Each reader returns why the option was refused, or an empty text.

QString readWidget(const QString& option, ArgumentCursor& cursor, WidgetCommandLine& c, Named& named)
{
    // --widget and --render share one name slot, so naming either a second time is refused.
    if (named.widget || named.render)
        return QStringLiteral("only one widget may be named");
    QString name;
    if (!cursor.value(name))
        return QStringLiteral("%1 needs a widget name").arg(option);
    if (!WidgetVariant::fromName(name))
        return QStringLiteral("unknown widget: %1").arg(name);
    c.widget = name;
    (option == QLatin1String("--widget") ? named.widget : named.render) = true;
    return {};
}

QString readId(ArgumentCursor& cursor, WidgetCommandLine& c, Named& named)
{
    QString id;
    // A missing value and a malformed id get the same message. A repeated --id replaces the
    // earlier one.
    if (!cursor.value(id) || !WidgetCommandLine::isValidId(id))
        return QStringLiteral("--id needs 1-64 of A-Z, a-z, 0-9, _ and -");
    c.id = id;
    named.id = true;
    return {};
}

QString readNow(ArgumentCursor& cursor, WidgetCommandLine& c, Named& named)
{
    QString time;
    if (!cursor.value(time))
        return QStringLiteral("--now needs a time");
    // An unparsable time yields an invalid QDateTime, which is refused below.
    c.now = QDateTime::fromString(time, Qt::ISODateWithMs);
    if (!c.now.isValid())
        return QStringLiteral("--now needs an ISO-8601 time: %1").arg(time);
    named.now = true;
    return {};
}

QString readScale(ArgumentCursor& cursor, WidgetCommandLine& c, Named& named)
{
    QString number;
    bool ok = false;
    // A missing value leaves `ok` false, so it is refused like a non-number. isfinite rejects
    // infinity and NaN. For example, "0" is refused and "8" is accepted.
    c.scale = cursor.value(number) ? number.toDouble(&ok) : 0;
    if (!ok || !std::isfinite(c.scale) || c.scale <= 0 || c.scale > 8)
        return QStringLiteral("--scale needs a number above 0 and at most 8");
    named.scale = true;
    return {};
}

// --out, --data, --now, --preview and --scale; none when `option` is none of them.
std::optional<QString> readRenderOption(const QString& option, ArgumentCursor& cursor, WidgetCommandLine& c,
                                        Named& named)
{
    if (option == QLatin1String("--out")) {
        // Refuses both a missing and an empty file name. --preview below is a flag and consumes no
        // argument.
        if (!cursor.value(c.out) || c.out.isEmpty())
            return QStringLiteral("--out needs a file name");
        return QString();
    }
    if (option == QLatin1String("--data")) {
        if (!cursor.value(c.dataFile) || c.dataFile.isEmpty())
            return QStringLiteral("--data needs a file name");
        return QString();
    }
    if (option == QLatin1String("--now"))
        return readNow(cursor, c, named);
    if (option == QLatin1String("--preview")) {
        c.preview = true;
        return QString();
    }
    if (option == QLatin1String("--scale"))
        return readScale(cursor, c, named);
    // An empty optional means the option is not one of these, so parse can report it as unknown.
    // An empty string means it was accepted.
    return std::nullopt;
}

WidgetCommandLine settleRender(WidgetCommandLine c, const Named& named)
{
    // Render mode also requires an output file, and --preview draws the sample, so it cannot be
    // combined with --data.
    if (named.gallery || named.id)
        return invalid(QStringLiteral("--render takes no --gallery or --id"));
    if (c.out.isEmpty())
        return invalid(QStringLiteral("--render needs --out FILE.png"));
    if (c.preview && !c.dataFile.isEmpty())
        return invalid(QStringLiteral("--preview draws the sample; it takes no --data"));
    c.mode = Mode::Render;
    return c;
}

// The mode the named options make together, or why they do not go together.
WidgetCommandLine settle(WidgetCommandLine c, const Named& named)
{
    if (named.render)
        return settleRender(std::move(c), named);
    // Without --render, any render-only option makes the whole command line invalid, even though
    // each was read without error.
    if (!c.out.isEmpty() || !c.dataFile.isEmpty() || named.now || c.preview || named.scale)
        return invalid(QStringLiteral("--out, --data, --now, --preview and --scale belong to --render"));
    if (named.widget) {
        if (named.gallery)
            return invalid(QStringLiteral("--widget and --gallery exclude each other"));
        c.mode = Mode::Widget;
        return c;
    }
    if (named.id)
        return invalid(QStringLiteral("--id belongs to --widget"));
    // With nothing named, the mode is Restore.
    c.mode = named.gallery ? Mode::Gallery : Mode::Restore;
    return c;
}

} // namespace

bool WidgetCommandLine::isValidId(const QString& id)
{
    // Compiled once. The anchors make the whole id match, so 1 to 64 characters from the set, and
    // nothing else.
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
    Named named;
    ArgumentCursor cursor(args);
    while (!cursor.atEnd()) {
        const QString option = cursor.next();
        // Help returns at once, so later arguments are not read and no combination checks run.
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            c.mode = Mode::Help;
            return c;
        }
        QString refused;
        if (option == QLatin1String("--gallery"))
            named.gallery = true;
        else if (option == QLatin1String("--widget") || option == QLatin1String("--render"))
            refused = readWidget(option, cursor, c, named);
        else if (option == QLatin1String("--id"))
            refused = readId(cursor, c, named);
        else if (std::optional<QString> renderRefusal = readRenderOption(option, cursor, c, named))
            refused = *renderRefusal;
        else
            refused = QStringLiteral("unknown argument: %1").arg(option);
        if (!refused.isEmpty())
            return invalid(refused);
    }
    return settle(std::move(c), named);
}

} // namespace vondrel
