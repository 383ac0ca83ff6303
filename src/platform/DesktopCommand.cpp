/*
 * Reads the main group of a desktop launcher file, turns its Exec value into an argument list, and
 * reads a shell launcher script far enough to learn which program it finally hands itself to with
 * exec. readEntry feeds commandWords, which splits the Exec value with splitExec and then replaces
 * or drops the field codes. handOver runs ShellLexer to get tokens and topCommands to group them
 * into top-level commands. It then walks those commands in order, tracking the variables the
 * script sets and the folder it changes to, and returns either the words of the exec or a Doubt
 * that describe turns into text. findProgram resolves a program word to a runnable file, against a
 * given folder and PATH.
 */
#include "platform/DesktopCommand.h"

#include "platform/BoundedFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace vondrel::DesktopCommand {

QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash as the last character has nothing to escape and is copied as it is.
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
        // Any other escape is kept whole, backslash included, so "\;" stays "\;" for splitExec to
        // read.
        default:
            out.append(c).append(next);
        }
    }
    return out;
}

namespace {

// One word of an Exec value; quoted is set once any part of it stood in double quotes, which stops
// commandWords from reading it as the lone field code %i.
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
                // A backslash at the very end leaves the escape unfinished, so the whole value is
                // refused.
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
        // A word starts here even for an empty pair of quotes, so "" yields a word with empty
        // text.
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
    // A quote still open at the end refuses the value instead of closing it silently.
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

// Returns the Exec, Name, Icon and Path of the [Desktop Entry] group, or none when the file cannot
// be read within the config bound or that group has no Exec key.
std::optional<Entry> readEntry(const QString& file)
{
    const BoundedFile::Result f = BoundedFile::read(file, BoundedFile::Limit::config);
    if (!f.ok())
        return std::nullopt;
    Entry entry;
    bool inEntry = false;
    bool hasExec = false;
    // Lines are split on '\n' alone; trimming each line also drops a '\r' before it.
    for (const QByteArray& raw : f.bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header switches reading on or off, so keys before the first header and
            // keys of any other group are ignored.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no '=' or one starting with '=' has no key and is skipped.
        if (!inEntry || eq <= 0)
            continue;
        // Keys are compared exactly, so a localized key such as Name[fr] does not take the place
        // of Name.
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
        } else if (key == QStringLiteral("Path") && entry.path.isEmpty()) {
            entry.path = value;
        }
    }
    // An Exec that is present but empty still counts here; commandWords then finds no words and
    // refuses it.
    if (!hasExec)
        return std::nullopt;
    return entry;
}

// Builds the argument list: the value is split into words, an unquoted lone %i becomes "--icon"
// and the icon when there is one, %% %c %k are replaced inside words, and a word holding any other
// field code is dropped. For example Exec=app --open=%f -x gives ["app", "-x"]. None when the
// value cannot be split or no word is left.
std::optional<QStringList> commandWords(const Entry& entry, const QString& file)
{
    const std::optional<QList<ExecWord>> words = splitExec(entry.exec);
    if (!words)
        return std::nullopt;
    QStringList out;
    for (const ExecWord& word : *words) {
        // A quoted "%i" is not a lone field code; it reaches the loop below, where %i inside a
        // word drops it.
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
            // A '%' at the end of a word has no code after it and is kept literally.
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
                // %k is the launcher file's own location, made absolute against the current folder
                // when file is relative.
                text.append(QFileInfo(file).absoluteFilePath());
                break;
            default:
                // %f %F %u %U (nothing is opened), %i inside a word and the deprecated codes:
                // the argument they stand in goes with them.
                dropped = true;
                break;
            }
        }
        // The whole word goes, not just the code, so "--file=%f" disappears rather than leaving
        // "--file=".
        if (dropped)
            continue;
        out << text;
    }
    // Nothing left, for example from Exec=%f, means there is no program to run.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Gives a sentence for a doubt; Doubt::none gives an empty string.
QString describe(Doubt doubt)
{
    switch (doubt) {
    case Doubt::none:
        break;
    case Doubt::noHandOver:
        return QStringLiteral("the script hands itself over to no program");
    case Doubt::conditional:
        return QStringLiteral("the script hands itself over only in a branch, a loop or a list");
    case Doubt::unknownValue:
        return QStringLiteral("the hand-over uses a value the script does not set plainly");
    case Doubt::substitution:
        return QStringLiteral("the hand-over runs a command for a value");
    case Doubt::notPlain:
        return QStringLiteral("the hand-over has a redirection, a pattern or an option of exec");
    case Doubt::readsOtherCode:
        return QStringLiteral("the script runs other code before the hand-over");
    case Doubt::unbalanced:
        return QStringLiteral("the script could not be read to its end");
    case Doubt::toldWhatToRun:
        return QStringLiteral("a shell is told what to run rather than given a script");
    case Doubt::unknownFolder:
        return QStringLiteral("the script changes to a folder not known for sure before a relative word");
    }
    return {};
}

namespace {

// One token of a shell script: a word as written (quotes kept), an operator, or a line end.
struct ShellToken {
    // word keeps the text exactly as written, quotes and escapes included; redirection is an
    // operator holding '<' or '>'; newline marks a line end that may finish a command.
    enum class Kind { word, op, redirection, newline };
    Kind kind = Kind::word;
    QString text;
};

// Only ASCII letters and '_' may start a name, so a word beginning with any other character is not
// read as an assignment.
bool isNameStart(QChar c)
{
    return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter());
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c.unicode() < 128 && c.isDigit());
}

// The name a word `NAME=...` assigns, empty when it is no assignment.
QString assignedName(const QString& word)
{
    // For example "A_1=x" gives "A_1", while "x", "=x", "1A=x" and "a-b=x" give an empty name.
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    if (eq <= 0 || !isNameStart(word.at(0)))
        return {};
    for (qsizetype i = 1; i < eq; ++i) {
        if (!isNameChar(word.at(i)))
            return {};
    }
    return word.left(eq);
}

// Splits a script into tokens, one pass, each character looked at a bounded number of times;
// here-document bodies are skipped. False when something is left open.
class ShellLexer {
public:
    explicit ShellLexer(QString text) : m_text(std::move(text)) {}

    // Appends tokens to out. A << or <<- operator sets delimiterNext so that the next word becomes
    // the here-document's delimiter; the bodies are skipped at the next newline, once the whole
    // line holding the operators has been read.
    bool run(QList<ShellToken>& out)
    {
        bool delimiterNext = false;
        bool stripTabs = false;
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')) {
                ++m_at;
            } else if (c == QLatin1Char('\\') && peek(1) == QLatin1Char('\n')) {
                m_at += 2;
            } else if (c == QLatin1Char('#')) {
                while (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char('\n'))
                    ++m_at;
            } else if (c == QLatin1Char('\n')) {
                ++m_at;
                out.append({ShellToken::Kind::newline, {}});
                // Here-document bodies start on the line after the one that announced them, so
                // they are skipped right after its newline token.
                if (!skipHereDocuments())
                    return false;
            } else if (const qsizetype n = operatorLength(); n > 0) {
                const QString op = m_text.mid(m_at, n);
                m_at += n;
                // "&>" and "2>&" both contain '>' and so become redirections, which makes
                // topCommands take the next word as their target.
                const bool redirection = op.contains(QLatin1Char('<')) || op.contains(QLatin1Char('>'));
                out.append({redirection ? ShellToken::Kind::redirection : ShellToken::Kind::op, op});
                if (op.endsWith(QStringLiteral("<<")) || op.endsWith(QStringLiteral("<<-"))) {
                    delimiterNext = true;
                    // stripTabs comes from the latest here-document operator and is stored with
                    // its delimiter when that word arrives.
                    stripTabs = op.endsWith(QLatin1Char('-'));
                }
            } else {
                const qsizetype begin = m_at;
                if (!word())
                    return false;
                const QString text = m_text.mid(begin, m_at - begin);
                out.append({ShellToken::Kind::word, text});
                if (std::exchange(delimiterNext, false))
                    m_pending.append({unquoted(text), stripTabs});
            }
        }
        // Fails when a here-document body never ended or a << had no delimiter word after it.
        return m_pending.isEmpty() && !delimiterNext;
    }

private:
    struct HereDocument {
        QString delimiter;
        bool stripTabs = false;
    };

    // A null QChar past the end keeps lookahead inside the text.
    QChar peek(qsizetype ahead) const
    {
        return m_at + ahead < m_text.size() ? m_text.at(m_at + ahead) : QChar();
    }

    // Drops every quote and backslash without interpreting them, so 'EOF', "EOF" and \EOF all give
    // EOF.
    static QString unquoted(const QString& word)
    {
        QString out;
        for (const QChar c : word) {
            if (c != QLatin1Char('\'') && c != QLatin1Char('"') && c != QLatin1Char('\\'))
                out.append(c);
        }
        return out;
    }

    // The operator at the position, with the digits of a redirection's descriptor before it.
    qsizetype operatorLength() const
    {
        // Leading digits belong to a redirection's descriptor: for "2>&1" the digits count 1, ">&"
        // matches, and the operator is "2>&" of length 3, leaving "1" as the next word.
        qsizetype digits = 0;
        while (m_at + digits < m_text.size() && m_text.at(m_at + digits).isDigit())
            ++digits;
        const QStringView rest = QStringView(m_text).mid(m_at + digits);
        // Longer operators come first so that "<<-" is not taken as "<<" followed by a word
        // starting with '-'.
        static const char* const redirections[] = {"<<-", "<<", ">>", ">&", "<&", "<>", ">|", "<", ">"};
        for (const char* r : redirections) {
            if (rest.startsWith(QLatin1String(r)))
                return digits + qsizetype(qstrlen(r));
        }
        // Digits with no redirection after them start an ordinary word such as "2x".
        if (digits > 0)
            return 0;
        // Two-character operators again precede their one-character prefixes, so "&&" is not read
        // as two "&".
        static const char* const operators[] = {"&&", "||", ";;", "&>", "|&", ";", "&", "|", "(", ")"};
        for (const char* o : operators) {
            if (rest.startsWith(QLatin1String(o)))
                return qsizetype(qstrlen(o));
        }
        return 0;
    }

    // Skips the bodies of the pending here-documents in the order they were announced, each up to
    // and including the line equal to its delimiter; false when the text ends first.
    bool skipHereDocuments()
    {
        for (const HereDocument& doc : std::exchange(m_pending, {})) {
            bool ended = false;
            while (m_at < m_text.size() && !ended) {
                qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_at);
                if (end < 0)
                    end = m_text.size();
                QStringView line = QStringView(m_text).mid(m_at, end - m_at);
                while (doc.stripTabs && line.startsWith(QLatin1Char('\t')))
                    line = line.mid(1);
                // The line must equal the delimiter exactly, after leading tabs are removed for
                // <<-.
                ended = line == doc.delimiter;
                // On a last line without a newline this steps one past the end, which the loop
                // conditions here and in run stop at.
                m_at = end + 1;
            }
            if (!ended)
                return false;
        }
        return true;
    }

    // Past a quoted part, a substitution or a parameter: their ends are found by nesting.
    bool skipSingleQuoted()
    {
        // Single quotes allow no escapes, so the next quote closes them.
        const qsizetype end = m_text.indexOf(QLatin1Char('\''), m_at + 1);
        if (end < 0)
            return false;
        m_at = end + 1;
        return true;
    }

    bool skipDoubleQuoted()
    {
        ++m_at;
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at);
            if (c == QLatin1Char('"')) {
                ++m_at;
                return true;
            }
            if (c == QLatin1Char('\\')) {
                // A backslash skips itself and the character after it, so \" does not close the
                // quotes.
                m_at += 2;
            } else if (c == QLatin1Char('$') || c == QLatin1Char('`')) {
                if (!skipDollarOrBacktick())
                    return false;
            } else {
                ++m_at;
            }
        }
        return false;
    }

    // Moves past a backtick substitution, $( ), ${ } or a plain '$'; false when it is not closed
    // before the end.
    bool skipDollarOrBacktick()
    {
        const QChar c = m_text.at(m_at);
        if (c == QLatin1Char('`')) {
            for (++m_at; m_at < m_text.size(); ++m_at) {
                if (m_text.at(m_at) == QLatin1Char('\\'))
                    ++m_at;
                else if (m_text.at(m_at) == QLatin1Char('`'))
                    break;
            }
            if (m_at >= m_text.size())
                return false;
            ++m_at;
            return true;
        }
        const QChar next = peek(1);
        // A '$' not followed by '(' or '{' is consumed alone; the name after it is read afterwards
        // as ordinary characters.
        if (next != QLatin1Char('(') && next != QLatin1Char('{')) {
            ++m_at;
            return true;
        }
        const QChar close = next == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('}');
        m_at += 2;
        // depth counts only this expansion's own opening character, so in "$(a (b) c)" the inner
        // parentheses balance out, while quotes and nested expansions inside are skipped whole by
        // the recursive call.
        int depth = 1;
        while (m_at < m_text.size()) {
            const QChar d = m_text.at(m_at);
            if (const std::optional<bool> skipped = skipQuotedOrExpansion(d)) {
                if (!*skipped)
                    return false;
            } else if (d == QLatin1Char('\\')) {
                // An escaped character can neither open nor close the expansion.
                m_at += 2;
            } else {
                if (d == next)
                    ++depth;
                else if (d == close && --depth == 0) {
                    ++m_at;
                    return true;
                }
                ++m_at;
            }
        }
        return false;
    }

    // Skips the quoted part or expansion `c` starts: whether it closes; none when `c` starts none.
    std::optional<bool> skipQuotedOrExpansion(QChar c)
    {
        if (c == QLatin1Char('\''))
            return skipSingleQuoted();
        if (c == QLatin1Char('"'))
            return skipDoubleQuoted();
        if (c == QLatin1Char('$') || c == QLatin1Char('`'))
            return skipDollarOrBacktick();
        return std::nullopt;
    }

    // Moves past one word, stopping before a blank, a line end or an operator character; false
    // when a quote or expansion inside it is left open.
    bool word()
    {
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at);
            if (QStringLiteral(" \t\r\n;&|()<>").contains(c))
                return true;
            if (const std::optional<bool> skipped = skipQuotedOrExpansion(c)) {
                if (!*skipped)
                    return false;
            } else if (c == QLatin1Char('\\')) {
                // The word ends before a backslash-newline so that run removes the pair as a line
                // continuation.
                if (peek(1) == QLatin1Char('\n'))
                    return true;
                m_at += 2;
            } else {
                ++m_at;
            }
        }
        // A backslash as the last character moves two places, one past the text; the position is
        // brought back to its end.
        m_at = std::min(m_at, m_text.size());
        return true;
    }

    QString m_text;
    qsizetype m_at = 0;
    // Here-documents announced on the current line whose bodies have not been skipped yet.
    QList<HereDocument> m_pending;
};

// A command at the top of the script, with everything it holds when it is compound.
struct TopCommand {
    QStringList words;     // words, redirection targets left out
    bool compound = false; // a branch, a loop, a group, a subshell or a list with && || | &
    // Set when the command had a redirection anywhere in it, which handOver refuses for an exec.
    bool redirected = false;
    QString defines; // the function it defines
};

// Groups tokens into the commands the script runs at its top, in order. False when a
// compound command is left open.
bool topCommands(const QList<ShellToken>& tokens, QList<TopCommand>& out)
{
    // Innermost last; a closing keyword must match the kind on top, so "if ... done" fails.
    QList<QChar> open; // 'i' if, 'c' case, 'd' do, '{', '('
    TopCommand current;
    bool commandStart = true;
    bool continues = false; // a list operator asks for more
    bool redirectionTarget = false;
    bool functionName = false;
    // Ends the current command and starts an empty one; an empty non-compound command, such as
    // from a blank line, is not added.
    const auto finish = [&] {
        if (!current.words.isEmpty() || current.compound)
            out.append(std::exchange(current, {}));
        current = {};
    };
    for (const ShellToken& t : tokens) {
        const bool inCase = !open.isEmpty() && open.last() == QLatin1Char('c');
        switch (t.kind) {
        case ShellToken::Kind::newline:
            // A newline ends the command only at top level and not after &&, || or |, so "a &&"
            // followed by a line "exec b" stays one compound command.
            if (open.isEmpty() && !continues)
                finish();
            commandStart = true;
            continue;
        case ShellToken::Kind::redirection:
            current.redirected = true;
            // The next word is the redirection's target and is left out of the words.
            redirectionTarget = true;
            continue;
        case ShellToken::Kind::op:
            if (t.text == QStringLiteral("(") || t.text == QStringLiteral(")")) {
                // Inside case, parentheses only delimit patterns, as in "a)" or "(a)", and what
                // follows a pattern starts a new command.
                if (inCase) {
                    commandStart = true;
                    continue;
                }
                // `name ( )` defines a function.
                if (t.text == QStringLiteral("(") && open.isEmpty() && current.words.size() == 1 &&
                    !current.compound)
                    current.defines = current.words.first();
                if (t.text == QStringLiteral("("))
                    open.append(QLatin1Char('('));
                else if (open.isEmpty() || open.takeLast() != QLatin1Char('('))
                    return false;
                current.compound = true;
                commandStart = true;
                continue;
            }
            if (t.text == QStringLiteral(";;")) {
                commandStart = true;
                continue;
            }
            // At top level ';' ends a command, and so does '&', which also marks it compound
            // because it runs in the background.
            if ((t.text == QStringLiteral(";") || t.text == QStringLiteral("&")) && open.isEmpty()) {
                current.compound = current.compound || t.text == QStringLiteral("&");
                continues = false;
                finish();
                commandStart = true;
                continue;
            }
            // ';' or '&' arriving here is inside an open compound; &&, ||, | and |& make the
            // command compound and let a following newline continue it.
            if (t.text != QStringLiteral(";"))
                current.compound = true;
            continues = t.text != QStringLiteral(";") && t.text != QStringLiteral("&");
            commandStart = true;
            continue;
        case ShellToken::Kind::word:
            break;
        }
        continues = false;
        // A word after a redirection is its target, not a word of the command.
        if (std::exchange(redirectionTarget, false))
            continue;
        current.words.append(t.text);
        // The word after the function keyword is the name being defined.
        if (std::exchange(functionName, false)) {
            if (open.isEmpty())
                current.defines = t.text;
            commandStart = true;
            continue;
        }
        // Keywords count only at a command's start, so "echo if" opens nothing.
        if (!commandStart)
            continue;
        const QString& w = t.text;
        // while, until and for push nothing; their do pushes and done closes it.
        if (w == QStringLiteral("if") || w == QStringLiteral("case") || w == QStringLiteral("do") ||
            w == QStringLiteral("{")) {
            open.append(w == QStringLiteral("{") ? QLatin1Char('{') : w.at(0));
            current.compound = true;
            // After case the next word is the subject, not a command, so keywords are not looked
            // for until a pattern's ')' restarts a command.
            commandStart = w != QStringLiteral("case");
        } else if (w == QStringLiteral("fi") || w == QStringLiteral("esac") || w == QStringLiteral("done") ||
                   w == QStringLiteral("}")) {
            const QChar wanted = w == QStringLiteral("fi")     ? QLatin1Char('i')
                                 : w == QStringLiteral("esac") ? QLatin1Char('c')
                                 : w == QStringLiteral("done") ? QLatin1Char('d')
                                                               : QLatin1Char('{');
            if (open.isEmpty() || open.takeLast() != wanted)
                return false;
            // Words right after a closing keyword are not commands until an operator or newline.
            commandStart = false;
        } else if (w == QStringLiteral("then") || w == QStringLiteral("else") ||
                   w == QStringLiteral("elif") || w == QStringLiteral("while") ||
                   w == QStringLiteral("until") || w == QStringLiteral("!")) {
            current.compound = true;
        } else if (w == QStringLiteral("for") || w == QStringLiteral("select")) {
            current.compound = true;
            commandStart = false;
        } else if (w == QStringLiteral("function")) {
            current.compound = true;
            functionName = true;
        } else if (assignedName(w).isEmpty()) {
            commandStart = false;
        }
    }
    // A compound command still open at the end makes the script unbalanced.
    if (!open.isEmpty())
        return false;
    finish();
    return true;
}

using ShellVariables = QHash<QString, std::optional<QString>>; // none: not known for sure

// A word's value as the shell gives it. `inAssignment`: no field splitting and no patterns, as
// on the right of `NAME=`.
struct WordValue {
    // text is the value with quotes removed and known variables put in; doubt is the first reason
    // the value is not sure, after which text is incomplete.
    QString text;
    bool vanishes = false; // unquoted expansions alone that came to nothing: no word at all
    Doubt doubt = Doubt::none;
};

// Works out a word's value left to right and stops at the first doubt. It accepts $NAME and
// ${NAME} of variables the script set plainly, and $HOME, which falls back to Paths::home() when
// the script did not set it.
WordValue valueOf(const QString& raw, const ShellVariables& variables, bool inAssignment)
{
    WordValue out;
    bool quotedOrLiteral = false;
    qsizetype i = 0;
    // A leading ~ alone or before '/' is the home folder; "~user" is kept as literal text.
    if (raw.startsWith(QLatin1Char('~')) && (raw.size() == 1 || raw.at(1) == QLatin1Char('/'))) {
        out.text = Paths::home();
        quotedOrLiteral = true;
        i = 1;
    }
    const auto expand = [&](bool quoted) {
        // At a '$': a plain variable the script set, or $HOME.
        ++i;
        QString name;
        // Example: "${APP}" takes APP, while "${APP:-x}" keeps ":-x" in the name, which then fails
        // the name check below and gives unknownValue.
        if (i < raw.size() && raw.at(i) == QLatin1Char('{')) {
            const qsizetype end = raw.indexOf(QLatin1Char('}'), i);
            name = end < 0 ? QString() : raw.mid(i + 1, end - i - 1);
            i = end < 0 ? raw.size() : end + 1;
        } else if (i < raw.size() && raw.at(i) == QLatin1Char('(')) {
            out.doubt = Doubt::substitution;
            return;
        } else {
            while (i < raw.size() && isNameChar(raw.at(i)))
                name.append(raw.at(i++));
            // A '$' before a blank, a double quote or the end is a literal '$'; before another
            // non-name character, as in $@ or $?, it is a special parameter of unknown value.
            if (name.isEmpty()) {
                if (i < raw.size() && !QStringLiteral(" \t\"").contains(raw.at(i)))
                    out.doubt = Doubt::unknownValue;
                else
                    out.text.append(QLatin1Char('$'));
                return;
            }
        }
        // Positional parameters such as $1 have a name starting with a digit and end up here as
        // unknown.
        if (name.isEmpty() || !isNameStart(name.at(0)) ||
            std::any_of(name.cbegin(), name.cend(), [](QChar c) { return !isNameChar(c); })) {
            out.doubt = Doubt::unknownValue;
            return;
        }
        std::optional<QString> value;
        // A name the script made unknown maps to none and stays unknown, even HOME.
        if (const auto it = variables.constFind(name); it != variables.cend())
            value = *it;
        else if (name == QStringLiteral("HOME"))
            value = Paths::home();
        if (!value) {
            out.doubt = Doubt::unknownValue;
            return;
        }
        // Unquoted, a value is split at blanks and taken as a pattern.
        if (!quoted && !inAssignment &&
            QRegularExpression(QStringLiteral("[\\s*?\\[]")).match(*value).hasMatch()) {
            out.doubt = Doubt::notPlain;
            return;
        }
        out.text.append(*value);
    };
    while (i < raw.size() && out.doubt == Doubt::none) {
        const QChar c = raw.at(i);
        // Inside single quotes every character is literal.
        if (c == QLatin1Char('\'')) {
            const qsizetype end = raw.indexOf(QLatin1Char('\''), i + 1);
            out.text.append(raw.mid(i + 1, end - i - 1));
            quotedOrLiteral = true;
            i = end + 1;
        } else if (c == QLatin1Char('"')) {
            quotedOrLiteral = true;
            for (++i; i < raw.size() && raw.at(i) != QLatin1Char('"') && out.doubt == Doubt::none;) {
                const QChar q = raw.at(i);
                if (q == QLatin1Char('\\') && i + 1 < raw.size() &&
                    QStringLiteral("$`\"\\\n").contains(raw.at(i + 1))) {
                    if (raw.at(i + 1) != QLatin1Char('\n'))
                        out.text.append(raw.at(i + 1));
                    i += 2;
                } else if (q == QLatin1Char('$')) {
                    expand(true);
                } else if (q == QLatin1Char('`')) {
                    out.doubt = Doubt::substitution;
                } else {
                    out.text.append(q);
                    ++i;
                }
            }
            // Steps past the closing quote.
            ++i;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < raw.size())
                out.text.append(raw.at(i + 1));
            quotedOrLiteral = true;
            i += 2;
        } else if (c == QLatin1Char('$')) {
            expand(false);
        } else if (c == QLatin1Char('`')) {
            out.doubt = Doubt::substitution;
        } else if (!inAssignment &&
                   (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))) {
            out.doubt = Doubt::notPlain;
        } else {
            out.text.append(c);
            quotedOrLiteral = true;
            ++i;
        }
    }
    // Example: with EMPTY set to an empty string, $EMPTY vanishes and exec leaves it out, while
    // "$EMPTY" is quoted and gives an empty word.
    out.vanishes = !quotedOrLiteral && out.text.isEmpty();
    return out;
}

// Compares the word as written with passedArguments, with no expansion.
bool isPassedArguments(const QString& raw)
{
    return raw == passedArguments;
}

// The folder a `cd WORD` goes to, as far as it is sure: the ways scripts name their own folder.
HandOver::Folder folderOfCd(QString word)
{
    // Quotes are removed first, so cd "$(dirname "$0")" matches "$(dirname $0)" and gives the
    // script's folder; the readlink -f and realpath spellings give the resolved script's folder,
    // and anything else is unknown.
    word.remove(QLatin1Char('"'));
    static const QSet<QString> own{QStringLiteral("$(dirname $0)"), QStringLiteral("$(dirname -- $0)"),
                                   QStringLiteral("`dirname $0`"), QStringLiteral("${0%/*}")};
    static const QSet<QString> resolved{
        QStringLiteral("$(dirname $(readlink -f $0))"), QStringLiteral("$(dirname -- $(readlink -f -- $0))"),
        QStringLiteral("$(dirname $(realpath $0))"), QStringLiteral("$(dirname -- $(realpath -- $0))")};
    if (own.contains(word))
        return HandOver::Folder::script;
    if (resolved.contains(word))
        return HandOver::Folder::resolvedScript;
    return HandOver::Folder::unknown;
}

} // namespace

// Returns the words of the first top-level exec with arguments, with the folder the script changed
// to, or the doubt that stopped the search. Function definitions are recorded, compound and
// ordinary commands forget what they may change, assignments and export-like builtins set
// variables, cd updates the folder, set tracks the arguments, and exit or return ends with no
// hand-over.
HandOver handOver(const QByteArray& script)
{
    HandOver out;
    QList<ShellToken> tokens;
    QList<TopCommand> commands;
    // Both passes must succeed; an unclosed quote, here-document or compound command stops the
    // analysis at once.
    if (!ShellLexer(QString::fromUtf8(script)).run(tokens) || !topCommands(tokens, commands)) {
        out.doubt = Doubt::unbalanced;
        return out;
    }
    ShellVariables variables;
    QSet<QString> functions;
    bool argumentsChanged = false;
    bool otherCode = false;
    bool handsOverInBranch = false;
    // Marks a name as set to an unknown value; an empty name, from a word that is no assignment,
    // is ignored.
    const auto forget = [&](const QString& name) {
        if (!name.isEmpty())
            variables.insert(name, std::nullopt);
    };
    // Evaluates the right side with the variables known so far, so "A=1" then "B=$A/x" makes B
    // "1/x"; a doubtful value makes the name unknown.
    const auto assign = [&](const QString& word) {
        const QString name = assignedName(word);
        const WordValue value = valueOf(word.mid(name.size() + 1), variables, true);
        variables.insert(name, value.doubt == Doubt::none ? std::optional(value.text) : std::nullopt);
    };
    // What a command the script may or may not run changes: every name it could set.
    const auto forgetAllIn = [&](const QStringList& words, bool branch) {
        // previous lets the word after for, read, select or unset be forgotten as the variable
        // they set or remove.
        QString previous;
        for (const QString& w : words) {
            forget(assignedName(w));
            if (previous == QStringLiteral("for") || previous == QStringLiteral("read") ||
                previous == QStringLiteral("select") || previous == QStringLiteral("unset"))
                forget(w);
            if (w == QStringLiteral("cd") || w == QStringLiteral("pushd") || w == QStringLiteral("popd"))
                out.folder = HandOver::Folder::unknown;
            if (w == QStringLiteral("set") || w == QStringLiteral("shift"))
                argumentsChanged = true;
            if (w == QStringLiteral("eval") || w == QStringLiteral(".") || w == QStringLiteral("source") ||
                functions.contains(w))
                otherCode = true;
            // An exec inside a branch or list may or may not run, which later turns noHandOver
            // into conditional.
            if (branch && w == QStringLiteral("exec"))
                handsOverInBranch = true;
            previous = w;
        }
    };

    for (const TopCommand& command : commands) {
        // A definition only records the name; calling the function afterwards counts as other
        // code.
        if (!command.defines.isEmpty()) {
            functions.insert(command.defines);
            continue;
        }
        // A compound command may run any part of its body, so everything in it is forgotten rather
        // than evaluated.
        if (command.compound) {
            forgetAllIn(command.words, true);
            continue;
        }
        qsizetype first = 0;
        while (first < command.words.size() && !assignedName(command.words.at(first)).isEmpty())
            ++first;
        // Example: "A=1 B=2" is all assignments and sets both in order, so B=$A would see the new
        // A; in "A=1 run", first is 1 and A is not recorded.
        if (first == command.words.size()) {
            for (const QString& w : command.words)
                assign(w);
            continue;
        }
        // Assignments before a command hold for that command alone.
        const QString& name = command.words.at(first);
        const QStringList arguments = command.words.mid(first + 1);
        if (name == QStringLiteral("exec")) {
            if (arguments.isEmpty())
                continue; // redirections of the script itself
            // Code run earlier by eval, source or a function call could have changed anything, so
            // the exec's words cannot be worked out.
            if (otherCode) {
                out.doubt = Doubt::readsOtherCode;
                return out;
            }
            // "exec -a name prog" or "exec prog >log" does more than hand over the plain words.
            if (command.redirected || arguments.first().startsWith(QLatin1Char('-'))) {
                out.doubt = Doubt::notPlain;
                return out;
            }
            QStringList words;
            for (qsizetype i = 0; i < arguments.size(); ++i) {
                // The passed-arguments word may stand only last, and only while set and shift have
                // not changed the script's arguments.
                if (isPassedArguments(arguments.at(i))) {
                    if (i + 1 != arguments.size()) {
                        out.doubt = Doubt::notPlain;
                        return out;
                    }
                    if (argumentsChanged) {
                        out.doubt = Doubt::unknownValue;
                        return out;
                    }
                    words << passedArguments;
                    continue;
                }
                const WordValue value = valueOf(arguments.at(i), variables, false);
                if (value.doubt != Doubt::none) {
                    out.doubt = value.doubt;
                    return out;
                }
                // A word that vanished is dropped, as the shell would drop it.
                if (!value.vanishes)
                    words << value.text;
            }
            // With no program word left, or with passed arguments where the program should be, the
            // target cannot be known.
            if (words.isEmpty() || words.first() == passedArguments) {
                out.doubt = Doubt::unknownValue;
                return out;
            }
            out.words = words;
            return out;
        }
        // cd with one argument updates the folder; other forms of cd fall through to forgetAllIn,
        // which makes the folder unknown.
        if (name == QStringLiteral("cd") && arguments.size() == 1) {
            // A later `cd` starts from wherever the one before went.
            out.folder = out.folder == HandOver::Folder::unchanged ? folderOfCd(arguments.first())
                                                                   : HandOver::Folder::unknown;
            continue;
        }
        // The script ends here before any top-level exec; an earlier exec in a branch makes this
        // conditional.
        if (name == QStringLiteral("exit") || name == QStringLiteral("return")) {
            out.doubt = handsOverInBranch ? Doubt::conditional : Doubt::noHandOver;
            return out;
        }
        // Only the assignment arguments are evaluated; bare names and options are left as they
        // were.
        if (name == QStringLiteral("export") || name == QStringLiteral("readonly") ||
            name == QStringLiteral("declare") || name == QStringLiteral("typeset") ||
            name == QStringLiteral("local")) {
            for (const QString& w : arguments) {
                if (!assignedName(w).isEmpty())
                    assign(w);
            }
            continue;
        }
        if (name == QStringLiteral("set")) {
            // Options alone leave the arguments as they were.
            for (qsizetype i = 0; i < arguments.size(); ++i) {
                const QString& w = arguments.at(i);
                // "set -o pipefail" skips its option name and "set -e" changes nothing, while "set
                // -- a b" or "set a" replace the arguments.
                if (w == QStringLiteral("-o") || w == QStringLiteral("+o"))
                    ++i;
                else if (w == QStringLiteral("--") ||
                         !(w.startsWith(QLatin1Char('-')) || w.startsWith(QLatin1Char('+'))))
                    argumentsChanged = true;
            }
            continue;
        }
        // Any other command, prefix assignments left out, may set variables, change folder or
        // arguments, or run other code.
        forgetAllIn(command.words.mid(first), false);
    }
    // The end of the script was reached with no exec at top level.
    out.doubt = handsOverInBranch ? Doubt::conditional : Doubt::noHandOver;
    return out;
}

// Resolves a program word to an executable file path, or none. A word with a slash is a path,
// relative ones resolved against dir; a bare name is searched in PATH.
std::optional<QString> findProgram(const QString& word, const QString& dir)
{
    if (word.isEmpty())
        return std::nullopt;
    // isFile refuses folders, which can carry the executable bit too.
    const auto runnable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    if (word.contains(QLatin1Char('/'))) {
        const QString path =
            QDir::cleanPath(QFileInfo(word).isAbsolute() ? word : dir + QLatin1Char('/') + word);
        return runnable(path) ? std::optional(path) : std::nullopt;
    }
    QByteArray path = qgetenv("PATH");
    // An unset PATH falls back to a fixed list of common folders.
    if (path.isNull())
        path = "/usr/local/bin:/usr/bin:/bin";
    for (const QByteArray& folder : path.split(':')) {
        // An empty entry is the current folder.
        const QString base = folder.isEmpty() ? dir : QFile::decodeName(folder);
        // Relative PATH entries are skipped, and so is an empty entry when dir is empty too.
        if (base.isEmpty() || !QFileInfo(base).isAbsolute())
            continue;
        const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + word);
        // The first folder holding a runnable file wins, in PATH order.
        if (runnable(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace vondrel::DesktopCommand
