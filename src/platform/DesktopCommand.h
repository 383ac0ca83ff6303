#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vondrel::DesktopCommand {

// What the "[Desktop Entry]" group of an entry file says about starting its app.
struct Entry {
    QString exec; // the Exec value as written
    QString name; // Name, unlocalised
    QString icon;
};

// The escapes of any string value of an entry file undone: \s \n \t \r \\. Any other
// backslash stays for the value's own rules (the quoting of Exec).
QString unescapeValue(const QString& value);

// None when the file cannot be read or has no Exec key in that group.
std::optional<Entry> readEntry(const QString& file);

// The Exec value as the words of a command: escapes and quoting undone, the arguments holding
// a field code for files or URLs dropped (nothing is opened), %i, %c and %k expanded, %% a
// percent sign. None when the value is malformed (an unclosed quote, a trailing backslash).
std::optional<QStringList> commandWords(const Entry& entry, const QString& file);

// The word a shell script's `exec` line uses for the arguments it was given.
inline const QString passedArguments = QStringLiteral("\"$@\"");

// The programs a shell script hands itself over to: the words of each line of the form
// `exec PROGRAM ARG... ["$@"]` whose every word is plain text (quoted or not), "$@" at most as
// the last word (kept as `passedArguments`). A line with a variable, a substitution, a
// redirection, a glob or an option of exec itself says nothing sure and is left out.
QList<QStringList> execLines(const QByteArray& script);

} // namespace vondrel::DesktopCommand
