#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel::test {

// What a task ended with: its value, or the exception it threw (QCoro::waitFor alone never
// returns from a task that throws).
template <typename T> struct TaskEnd {
    std::optional<T> value;
    std::exception_ptr error;

    bool threw() const { return bool(error); }
    // The error as `E`, or nothing when the task finished or threw something else.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    QString errorText() const
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("unknown error");
    }
};

struct Done {};

namespace detail {
template <typename T> QCoro::Task<TaskEnd<T>> catchEnd(QCoro::Task<T> task)
{
    TaskEnd<T> end;
    try {
        end.value = co_await task;
    } catch (...) {
        end.error = std::current_exception();
    }
    co_return end;
}
inline QCoro::Task<TaskEnd<Done>> catchEndVoid(QCoro::Task<> task)
{
    TaskEnd<Done> end;
    try {
        co_await task;
        end.value = Done{};
    } catch (...) {
        end.error = std::current_exception();
    }
    co_return end;
}
} // namespace detail

// Runs the task to its end on a nested event loop.
template <typename T> TaskEnd<T> awaitTask(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(detail::catchEnd(std::move(task)));
}
inline TaskEnd<Done> awaitTask(QCoro::Task<>&& task)
{
    return QCoro::waitFor(detail::catchEndVoid(std::move(task)));
}

} // namespace vondrel::test
