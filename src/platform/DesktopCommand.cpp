#include "platform/DesktopCommand.h"

#include "platform/BoundedFile.h"

#include <QFileInfo>

namespace vondrel::DesktopCommand {

QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case '\\':
            out.append(QLatin1Char('\\'));
            break;
        default:
            out.append(c).append(next);
        }
    }
    return out;
}

namespace {

struct ExecWord {
    QString text;
    bool quoted = false;
};

// Words of an Exec value: blanks separate them; inside double quotes a backslash keeps the
// next character as it is.
std::optional<QList<ExecWord>> splitExec(const QString& exec)
{
    QList<ExecWord> words;
    ExecWord word;
    bool inWord = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\')) {
                if (++i == exec.size())
                    return std::nullopt;
                word.text.append(exec.at(i));
            } else {
                word.text.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words.append(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            word.quoted = true;
        } else if (c == QLatin1Char('\\')) {
            if (++i == exec.size())
                return std::nullopt;
            word.text.append(exec.at(i));
        } else {
            word.text.append(c);
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

std::optional<Entry> readEntry(const QString& file)
{
    const BoundedFile::Result f = BoundedFile::read(file, BoundedFile::Limit::config);
    if (!f.ok())
        return std::nullopt;
    Entry entry;
    bool inEntry = false;
    bool hasExec = false;
    for (const QByteArray& raw : f.bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        // The first of a key counts, as in the readers of the desktops.
        if (key == QStringLiteral("Exec") && !hasExec) {
            entry.exec = value;
            hasExec = true;
        } else if (key == QStringLiteral("Name") && entry.name.isEmpty()) {
            entry.name = value;
        } else if (key == QStringLiteral("Icon") && entry.icon.isEmpty()) {
            entry.icon = value;
        }
    }
    if (!hasExec)
        return std::nullopt;
    return entry;
}

std::optional<QStringList> commandWords(const Entry& entry, const QString& file)
{
    const std::optional<QList<ExecWord>> words = splitExec(entry.exec);
    if (!words)
        return std::nullopt;
    QStringList out;
    for (const ExecWord& word : *words) {
        if (!word.quoted) {
            // Field codes that stand alone as a word.
            if (word.text == QStringLiteral("%i")) {
                if (!entry.icon.isEmpty())
                    out << QStringLiteral("--icon") << entry.icon;
                continue;
            }
        }
        QString text;
        bool dropped = false;
        for (qsizetype i = 0; i < word.text.size(); ++i) {
            const QChar c = word.text.at(i);
            if (c != QLatin1Char('%') || i + 1 == word.text.size()) {
                text.append(c);
                continue;
            }
            const QChar code = word.text.at(++i);
            switch (code.unicode()) {
            case '%':
                text.append(QLatin1Char('%'));
                break;
            case 'c':
                text.append(entry.name);
                break;
            case 'k':
                text.append(QFileInfo(file).absoluteFilePath());
                break;
            default:
                // %f %F %u %U (nothing is opened), %i inside a word and the deprecated codes:
                // the argument they stand in goes with them.
                dropped = true;
                break;
            }
        }
        if (dropped)
            continue;
        out << text;
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QList<QStringList> execLines(const QByteArray& script)
{
    QList<QStringList> out;
    QString pending;
    for (const QByteArray& raw : script.split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QLatin1Char('\\'))) {
            line.chop(1);
            pending += line;
            continue;
        }
        line = (pending + line).trimmed();
        pending.clear();
        if (!line.startsWith(QStringLiteral("exec ")) && !line.startsWith(QStringLiteral("exec\t")))
            continue;

        QStringList words;
        QString word;
        bool inWord = false;
        bool sure = true;
        bool passed = false;
        bool comment = false;
        for (qsizetype i = 4; i < line.size() && sure && !comment; ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                if (inWord)
                    words << std::exchange(word, {});
                inWord = false;
                continue;
            }
            if (passed) {
                // Only a comment may follow the passed arguments.
                comment = c == QLatin1Char('#');
                sure = comment;
                continue;
            }
            if (!inWord && line.mid(i, 4) == QStringLiteral("\"$@\"")) {
                const qsizetype after = i + 4;
                if (after < line.size() && line.at(after) != QLatin1Char(' ') &&
                    line.at(after) != QLatin1Char('\t')) {
                    sure = false;
                    continue;
                }
                words << passedArguments;
                passed = true;
                i += 3;
                continue;
            }
            if (!inWord && c == QLatin1Char('#')) {
                comment = true;
                continue;
            }
            inWord = true;
            if (c == QLatin1Char('\'')) {
                const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
                if (end < 0) {
                    sure = false;
                    continue;
                }
                word += line.mid(i + 1, end - i - 1);
                i = end;
            } else if (c == QLatin1Char('"')) {
                qsizetype j = i + 1;
                for (; j < line.size() && line.at(j) != QLatin1Char('"'); ++j) {
                    const QChar q = line.at(j);
                    if (q == QLatin1Char('$') || q == QLatin1Char('`') || q == QLatin1Char('\\'))
                        sure = false;
                    word += q;
                }
                if (j == line.size())
                    sure = false;
                i = j;
            } else if (QStringLiteral("$`\\;&|<>(){}*?[]~").contains(c)) {
                sure = false;
            } else {
                word += c;
            }
        }
        if (inWord)
            words << word;
        // `exec -a NAME` and the like change what the process shows.
        if (sure && !words.isEmpty() && !words.first().startsWith(QLatin1Char('-')) &&
            words.first() != passedArguments)
            out << words;
    }
    return out;
}

} // namespace vondrel::DesktopCommand
