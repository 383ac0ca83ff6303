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
    QString path; // Path: the folder the command runs in; empty when the entry names none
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

// Why a script's hand-over is not known for sure.
enum class Doubt {
    none,
    noHandOver,     // the script reaches no `exec PROGRAM` of its own
    conditional,    // its hand-overs are all in a branch, a loop or a list with && or ||
    unknownValue,   // a word takes a value the script does not set plainly
    substitution,   // a word runs a command for its value
    notPlain,       // a redirection, a glob, an option of exec, "$@" not as the last word
    readsOtherCode, // eval, `.`, source or a function of its own runs before the hand-over
    unbalanced,     // quotes, a here-document or a compound command left open
    toldWhatToRun,  // a shell given its commands (`sh -c`) rather than a script
    unknownFolder,  // a relative word after a `cd` to a folder that is not known for sure
};

// The plain English of a doubt, for the diagnostic log.
QString describe(Doubt doubt);

// What a shell script hands itself over to, when that is sure: the words of the first `exec
// PROGRAM ARG...` the script reaches on its normal path (not one in a branch, a loop, a list
// with && or ||, a here-document or a function). Variables the script sets before with plain
// `NAME=value` words are filled in, "$@" (last word only) is kept as `passedArguments`, and `~`
// and $HOME stand for the user's home. Anything less sure gives no words and the doubt.
struct HandOver {
    std::optional<QStringList> words;
    Doubt doubt = Doubt::none;
    // Where relative words of the hand-over are taken from once a `cd` ran before it: the
    // script's own folder (`cd "$(dirname "$0")"`), the folder of the file a link to it names,
    // or one not known for sure.
    enum class Folder { unchanged, script, resolvedScript, unknown };
    Folder folder = Folder::unchanged;
};
HandOver handOver(const QByteArray& script);

// The program a command word names, looked up as a shell does: a name with a slash relative to
// `dir`, a bare name in the folders of PATH (the first executable file). None when not found.
std::optional<QString> findProgram(const QString& word, const QString& dir);

} // namespace vondrel::DesktopCommand
