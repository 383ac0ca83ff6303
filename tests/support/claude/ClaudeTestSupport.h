#pragma once

#include "Await.h"
#include "FakeTool.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace vondrel::test {

// A `claude` that behaves like the real one on Linux: `auth status` reads the login files of
// CLAUDE_CONFIG_DIR, or without it the live ones below $HOME (exit 1 and loggedIn false
// without a credential) unless the test put a canned answer into "status"; `--version` prints
// the version line; `auth login` runs `login` and succeeds.
void makeFakeClaude(FakeTool& claude, const QString& login = {});

// A canned `auth status` answer and exit status.
void setFakeStatus(const FakeTool& claude, const QByteArray& output, int exitCode = 0);

// The task's value, or the text of what it threw.
template <typename T> struct Awaited {
    std::optional<T> value;
    std::optional<QString> error;
};

template <typename T> Awaited<T> await(QCoro::Task<T>&& task)
{
    auto end = awaitTask(std::move(task));
    Awaited<T> out{std::move(end.value), std::nullopt};
    if (end.threw())
        out.error = end.errorText();
    return out;
}

// The error's text, or nothing when the task finished.
inline std::optional<QString> awaitVoid(QCoro::Task<>&& task)
{
    const auto end = awaitTask(std::move(task));
    return end.threw() ? std::optional(end.errorText()) : std::nullopt;
}

} // namespace vondrel::test
