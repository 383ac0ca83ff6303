#pragma once

#include "FakeTool.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace vondrel::test {

// A `claude` that behaves like the real one on Linux: `auth status` reads the live login
// files below $HOME (exit 1 and loggedIn false without a credential) unless the test put a
// canned answer into "status"; `--version` prints the version line.
void makeFakeClaude(FakeTool& claude);

// A canned `auth status` answer and exit status.
void setFakeStatus(const FakeTool& claude, const QByteArray& output, int exitCode = 0);

// QCoro::waitFor never returns when the task throws: these catch inside a coroutine and
// hand back either the value or the error's text.
template <typename T> struct Awaited {
    std::optional<T> value;
    std::optional<QString> error;
};

template <typename T> QCoro::Task<Awaited<T>> catching(QCoro::Task<T> task)
{
    Awaited<T> out;
    try {
        out.value = co_await task;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}

inline QCoro::Task<std::optional<QString>> catchingVoid(QCoro::Task<> task)
{
    std::optional<QString> error;
    try {
        co_await task;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    co_return error;
}

template <typename T> Awaited<T> await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(catching(std::move(task)));
}

// The error's text, or nothing when the task finished.
inline std::optional<QString> awaitVoid(QCoro::Task<>&& task)
{
    return QCoro::waitFor(catchingVoid(std::move(task)));
}

} // namespace vondrel::test
