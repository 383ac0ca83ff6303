// Which co_await expressions keep their temporaries sound on this compiler and QCoro.
// Every shape below suspends at the await under test while temporaries of the same
// full-expression are alive; an instrumented value records each construction, use and
// destruction, so a temporary destroyed twice, destroyed without having been built, used
// after its end or never destroyed fails the counter check, with or without sanitizers.

#include "Await.h"

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <functional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <set>
#include <stdexcept>
#include <string>

using vondrel::test::awaitTask;

namespace {

// Every live instrumented value by address; the faults say what went wrong and where.
class Ledger {
public:
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_live.clear();
        m_faults.clear();
        m_built = 0;
    }
    void built(const void* at)
    {
        QMutexLocker lock(&m_mutex);
        ++m_built;
        if (!m_live.insert(at).second)
            m_faults << QStringLiteral("built over a live value");
    }
    void destroyed(const void* at)
    {
        QMutexLocker lock(&m_mutex);
        if (m_live.erase(at) == 0)
            m_faults << QStringLiteral("destroyed a value that is not alive (twice, or never built)");
    }
    bool used(const void* at)
    {
        QMutexLocker lock(&m_mutex);
        if (m_live.count(at) != 0)
            return true;
        m_faults << QStringLiteral("used a value that is not alive");
        return false;
    }
    int built() const
    {
        QMutexLocker lock(&m_mutex);
        return m_built;
    }
    // What is wrong once everything has ended: the faults seen, and values never destroyed.
    QStringList faultsAtEnd() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList faults = m_faults;
        if (!m_live.empty())
            faults << QStringLiteral("%1 value(s) never destroyed").arg(m_live.size());
        return faults;
    }

private:
    mutable QMutex m_mutex;
    std::set<const void*> m_live;
    QStringList m_faults;
    int m_built = 0;
};

Ledger& ledger()
{
    static Ledger instance;
    return instance;
}

class Tracked {
public:
    Tracked() : Tracked(0) {}
    explicit Tracked(int value) : m_value(value) { ledger().built(this); }
    Tracked(const Tracked& other) : m_value(other.value()) { ledger().built(this); }
    Tracked(Tracked&& other) noexcept : m_value(other.value()) { ledger().built(this); }
    Tracked& operator=(const Tracked& other)
    {
        if (ledger().used(this))
            m_value = other.value();
        return *this;
    }
    ~Tracked() { ledger().destroyed(this); }

    // A dead value is not read: its storage may be gone.
    int value() const { return ledger().used(this) ? m_value : -1000000; }

private:
    int m_value;
};

// Resumes on the next turn of the event loop, so the awaiting coroutine really suspends.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

QCoro::Task<int> valueAfterTurn(Tracked t)
{
    NextTurn turn;
    co_await turn;
    co_return t.value();
}

QCoro::Task<Tracked> trackedAfterTurn(Tracked t)
{
    NextTurn turn;
    co_await turn;
    co_return t;
}

QCoro::Task<int> throwAfterTurn(Tracked t)
{
    NextTurn turn;
    co_await turn;
    throw std::runtime_error(std::to_string(t.value()));
}

struct Payload {
    QString text;
    Tracked tracked;
};

QCoro::Task<int> payloadAfterTurn(Payload payload, QString suffix)
{
    NextTurn turn;
    co_await turn;
    co_return payload.tracked.value() + int((payload.text + suffix).size());
}

struct Box {
    Tracked tracked;
};

int boxValue(const Box& box)
{
    return box.tracked.value();
}

QCoro::Task<int> boxAfterTurn(Box box)
{
    NextTurn turn;
    co_await turn;
    co_return box.tracked.value();
}

// The same as Payload, but built by a constructor.
class Labelled {
public:
    Labelled(QString text, int value) : m_text(std::move(text)), m_tracked(value) {}
    int value() const { return m_tracked.value() + int(m_text.size()); }

private:
    QString m_text;
    Tracked m_tracked;
};

QCoro::Task<int> labelledAfterTurn(Labelled labelled, QString suffix)
{
    NextTurn turn;
    co_await turn;
    co_return labelled.value() + int(suffix.size());
}

// A plain function that takes copies and hands back another coroutine's task.
QCoro::Task<int> forwardCopy(Tracked t)
{
    return valueAfterTurn(t);
}

// The shape of a service runner: the job arrives as a std::function copy.
QCoro::Task<void> runJobAfterTurn(std::function<void()> job)
{
    NextTurn turn;
    co_await turn;
    job();
}

// An awaiter that owns a value, as an aggregate and as a class with a constructor.
struct OwningAwaiter {
    Tracked tracked;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    int await_resume() const { return tracked.value(); }
};

class OwningAwaiterClass {
public:
    explicit OwningAwaiterClass(int value) : m_tracked(value) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    int await_resume() const { return m_tracked.value(); }

private:
    Tracked m_tracked;
};

class Holder {
public:
    QCoro::Task<int> memberAfterTurn(Tracked extra)
    {
        NextTurn turn;
        co_await turn;
        co_return m_member.value() + extra.value();
    }

private:
    Tracked m_member{100};
};

int sum(const Tracked& a, int b)
{
    return a.value() + b;
}

struct Pair {
    Tracked first;
    int second;
};

// Worker jobs wait for the gate, which opens once the awaiting coroutine has suspended.
QThreadPool& workers()
{
    static QThreadPool pool;
    return pool;
}

QSemaphore& gate()
{
    static QSemaphore semaphore;
    return semaphore;
}

void openGateNextTurn()
{
    QTimer::singleShot(0, [] { gate().release(); });
}

// ---- Named first, then awaited: holds for every kind of operand.

QCoro::Task<int> namedTask()
{
    Tracked t(1);
    auto task = valueAfterTurn(t);
    const int v = co_await task;
    co_return v;
}

QCoro::Task<int> namedAggregateAwaiter()
{
    OwningAwaiter awaiter{Tracked(2)};
    const int v = co_await awaiter;
    co_return v;
}

QCoro::Task<int> namedFuture()
{
    openGateNextTurn();
    const auto job = [t = Tracked(3)] {
        gate().acquire();
        return t.value();
    };
    QFuture<int> future = QtConcurrent::run(&workers(), job);
    const int v = co_await future;
    co_return v;
}

QCoro::Task<int> namedFutureOfNamedLambda()
{
    openGateNextTurn();
    const auto job = [t = Tracked(4)] {
        gate().acquire();
        return t.value();
    };
    const int v = co_await QtConcurrent::run(&workers(), job);
    co_return v;
}

QCoro::Task<int> namedLambdaAsStdFunctionArgument()
{
    int seen = 0;
    const auto job = [t = Tracked(5), &seen] {
        seen = t.value();
    };
    co_await runJobAfterTurn(job);
    co_return seen;
}

QCoro::Task<int> namedCoroutineLambdaCalled()
{
    const auto read = [t = Tracked(6)]() -> QCoro::Task<int> {
        NextTurn turn;
        co_await turn;
        co_return t.value();
    };
    const int v = co_await read();
    co_return v;
}

QCoro::Task<int> namedAggregateArgument()
{
    const Payload payload{QString::number(123456), Tracked(7)};
    const int v = co_await payloadAfterTurn(payload, QStringLiteral("xyz").repeated(2) + "!");
    co_return v; // 7 + 6 + 7
}

QCoro::Task<int> namedTasksAsConditionalOperand(bool first)
{
    auto a = valueAfterTurn(Tracked(8));
    auto b = valueAfterTurn(Tracked(9));
    const int v = co_await (first ? a : b);
    co_return v;
}

QCoro::Task<int> movedNamedTask()
{
    auto task = valueAfterTurn(Tracked(10));
    const int v = co_await std::move(task);
    co_return v;
}

// ---- Temporaries in the co_await expression that hold.

QCoro::Task<int> taskWithTemporaryArgument()
{
    const int v = co_await valueAfterTurn(Tracked(11));
    co_return v;
}

QCoro::Task<int> taskWithCopiedArgument()
{
    const Tracked t(12);
    const int v = co_await valueAfterTurn(t);
    co_return v;
}

QCoro::Task<int> taskWithConstructedArguments()
{
    const int v = co_await labelledAfterTurn(Labelled(QString::number(12345), 13), QString::number(1) + "x");
    co_return v; // 13 + 5 + 2
}

QCoro::Task<int> taskFromPlainFunctionTakingCopies()
{
    const int v = co_await forwardCopy(Tracked(14));
    co_return v;
}

QCoro::Task<int> taskReturningOwningValue()
{
    const Tracked t = co_await trackedAfterTurn(Tracked(15));
    co_return t.value();
}

QCoro::Task<int> classAwaiterTemporary()
{
    const int v = co_await OwningAwaiterClass(16);
    co_return v;
}

QCoro::Task<int> futureOfCapturelessLambda()
{
    openGateNextTurn();
    const Tracked t = co_await QtConcurrent::run(&workers(), [] {
        gate().acquire();
        return Tracked(17);
    });
    co_return t.value();
}

QCoro::Task<int> memberCoroutineTemporaryTask()
{
    Holder holder;
    const int v = co_await holder.memberAfterTurn(Tracked(18));
    co_return v; // 100 + 18
}

QCoro::Task<int> returnAwaitTaskWithTemporary()
{
    co_return co_await valueAfterTurn(Tracked(19));
}

QCoro::Task<Tracked> returnAwaitTracked()
{
    co_return co_await trackedAfterTurn(Tracked(20));
}

QCoro::Task<int> returnAwaitOwningValue()
{
    auto task = returnAwaitTracked();
    const Tracked t = co_await task;
    co_return t.value();
}

QCoro::Task<int> returnAwaitFutureOfNamedLambda()
{
    openGateNextTurn();
    const auto job = [t = Tracked(21)] {
        gate().acquire();
        return t.value();
    };
    co_return co_await QtConcurrent::run(&workers(), job);
}

QCoro::Task<int> awaitInConditionalArms(bool first)
{
    const int v = first ? co_await valueAfterTurn(Tracked(22)) : co_await valueAfterTurn(Tracked(23));
    co_return v;
}

// These coroutines have a local of their own; without one, GCC 12 loses the frame (see the README).
QCoro::Task<int> awaitInIfCondition(bool first)
{
    const int wanted = first ? 24 : 0;
    if (co_await valueAfterTurn(Tracked(wanted)))
        co_return wanted;
    co_return 0;
}

QCoro::Task<int> awaitInNegatedIfCondition(bool first)
{
    const int wanted = first ? 25 : 0;
    if (!co_await valueAfterTurn(Tracked(wanted)))
        co_return 0;
    co_return wanted;
}

QCoro::Task<int> awaitAfterShortCircuit(bool first)
{
    // Suspends once first, so the skipped case suspends too.
    NextTurn turn;
    co_await turn;
    const Tracked before(26);
    if (first && co_await valueAfterTurn(Tracked(26)) == before.value())
        co_return 26;
    co_return 0;
}

QCoro::Task<int> awaitInLoopCondition()
{
    int rounds = 0;
    while (co_await valueAfterTurn(Tracked(rounds)) < 3)
        ++rounds;
    co_return rounds;
}

QCoro::Task<int> awaitAsArgumentBesideTemporary()
{
    const int v = sum(Tracked(27), co_await valueAfterTurn(Tracked(1)));
    co_return v; // 28
}

QCoro::Task<int> twoAwaitsInOneExpression()
{
    const int v = co_await valueAfterTurn(Tracked(14)) + co_await OwningAwaiterClass(15);
    co_return v; // 29
}

QCoro::Task<int> awaitInStringExpression()
{
    const QString text = QString::number(3) + QString::number(co_await valueAfterTurn(Tracked(0)));
    co_return text.toInt(); // 30
}

QCoro::Task<int> exceptionThroughTemporaryTask()
{
    try {
        const int v = co_await throwAfterTurn(Tracked(31));
        co_return v;
    } catch (const std::runtime_error& e) {
        co_return std::stoi(e.what());
    }
}

QCoro::Task<int> exceptionBesideTemporary()
{
    try {
        const int v = sum(Tracked(1), co_await throwAfterTurn(Tracked(32)));
        co_return v;
    } catch (const std::runtime_error& e) {
        co_return std::stoi(e.what());
    }
}

QCoro::Task<int> exceptionThroughReturnAwait()
{
    co_return co_await throwAfterTurn(Tracked(33));
}

QCoro::Task<int> exceptionCaughtAroundReturnAwait()
{
    auto task = exceptionThroughReturnAwait();
    try {
        const int v = co_await task;
        co_return v;
    } catch (const std::runtime_error& e) {
        co_return std::stoi(e.what());
    }
}

// ---- What GCC 12 breaks: an aggregate or a lambda closure initialised inside an expression
// that suspends has its members destroyed at the suspension and again at the end.

// These own nothing on the heap, so the fault stays within the counts (a QString member
// would be freed twice and corrupt the heap).
QCoro::Task<int> aggregateArgument()
{
    const int v = co_await boxAfterTurn(Box{Tracked(40)});
    co_return v;
}

QCoro::Task<int> aggregateBesideTheAwait()
{
    const int v = boxValue(Box{Tracked(41)}) + co_await valueAfterTurn(Tracked(0));
    co_return v;
}

QCoro::Task<int> aggregateAwaiterTemporary()
{
    const int v = co_await OwningAwaiter{Tracked(42)};
    co_return v;
}

QCoro::Task<int> returnAwaitAggregateAwaiter()
{
    co_return co_await OwningAwaiter{Tracked(43)};
}

QCoro::Task<int> awaitInAggregateInitialiser()
{
    const Pair pair{Tracked(40), co_await valueAfterTurn(Tracked(4))};
    co_return pair.first.value() + pair.second; // 44
}

QCoro::Task<int> coroutineLambdaWithCaptures()
{
    const int v = co_await [t = Tracked(45)]() -> QCoro::Task<int> {
        NextTurn turn;
        co_await turn;
        co_return t.value();
    }();
    co_return v;
}

QCoro::Task<int> plainLambdaWithCapturesReturningTask()
{
    const int v = co_await [t = Tracked(46)] {
        return valueAfterTurn(t);
    }();
    co_return v;
}

QCoro::Task<int> lambdaWithCapturesAsStdFunctionArgument()
{
    int seen = 0;
    co_await runJobAfterTurn([t = Tracked(47), &seen] { seen = t.value(); });
    co_return seen;
}

QCoro::Task<int> futureOfConcurrentLambdaWithCaptures()
{
    openGateNextTurn();
    const int v = co_await QtConcurrent::run(&workers(), [t = Tracked(48)] {
        gate().acquire();
        return t.value();
    });
    co_return v;
}

QCoro::Task<int> returnAwaitFutureOfLambdaWithCaptures()
{
    openGateNextTurn();
    co_return co_await QtConcurrent::run(&workers(), [t = Tracked(49)] {
        gate().acquire();
        return t.value();
    });
}

// ---- What GCC 12 crashes on: the awaited task resumes a coroutine whose frame is gone. Run
// only in a child process.

// No local variable of its own, and the await in a condition.
QCoro::Task<int> awaitInConditionWithoutLocal()
{
    if (co_await valueAfterTurn(Tracked(50)))
        co_return 50;
    co_return 0;
}

QCoro::Task<int> taskTemporariesAsConditionalOperand()
{
    const bool first = true;
    const int v = co_await (first ? valueAfterTurn(Tracked(51)) : valueAfterTurn(Tracked(52)));
    co_return v;
}

} // namespace

using Shape = std::function<QCoro::Task<int>()>;
Q_DECLARE_METATYPE(Shape)

// Names the shape a child process runs instead of the tests.
constexpr char kShapeVariable[] = "VONDREL_COROUTINE_SHAPE";

namespace {

// Runs the shape to its end and says what the ledger saw; a wrong result counts as a fault.
QStringList runShape(const Shape& shape, int expected)
{
    QCoro::Task<int> task = shape();
    if (task.isReady())
        return {QStringLiteral("the shape did not suspend, so it proves nothing")};
    const auto end = awaitTask(std::move(task));

    // Worker copies of a job end on the worker thread after the future has finished, and
    // the future's watcher is deleted later: both must be gone before the count.
    if (!workers().waitForDone(10000))
        return {QStringLiteral("a worker job did not end")};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QStringList faults = ledger().faultsAtEnd();
    if (ledger().built() == 0)
        faults << QStringLiteral("nothing was built, so the shape proves nothing");
    if (end.threw())
        faults << QStringLiteral("threw: ") + end.errorText();
    else if (*end.value != expected)
        faults << QStringLiteral("result %1 instead of %2").arg(*end.value).arg(expected);
    return faults;
}

} // namespace

class TestCoroutineTemporaries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { ledger().reset(); }

    void everyTemporaryEndsOnce_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("expected");

        QTest::newRow("named task") << Shape(namedTask) << 1;
        QTest::newRow("named aggregate awaiter") << Shape(namedAggregateAwaiter) << 2;
        QTest::newRow("named future") << Shape(namedFuture) << 3;
        QTest::newRow("future of a named lambda") << Shape(namedFutureOfNamedLambda) << 4;
        QTest::newRow("named lambda as std::function argument")
            << Shape(namedLambdaAsStdFunctionArgument) << 5;
        QTest::newRow("named coroutine lambda, called") << Shape(namedCoroutineLambdaCalled) << 6;
        QTest::newRow("named aggregate argument") << Shape(namedAggregateArgument) << 20;
        QTest::newRow("named tasks as conditional operand, first")
            << Shape([] { return namedTasksAsConditionalOperand(true); }) << 8;
        QTest::newRow("named tasks as conditional operand, second")
            << Shape([] { return namedTasksAsConditionalOperand(false); }) << 9;
        QTest::newRow("moved named task") << Shape(movedNamedTask) << 10;

        QTest::newRow("task, temporary argument") << Shape(taskWithTemporaryArgument) << 11;
        QTest::newRow("task, copied argument") << Shape(taskWithCopiedArgument) << 12;
        QTest::newRow("task, constructed class and string arguments")
            << Shape(taskWithConstructedArguments) << 20;
        QTest::newRow("task from plain function taking copies")
            << Shape(taskFromPlainFunctionTakingCopies) << 14;
        QTest::newRow("task returning an owning value") << Shape(taskReturningOwningValue) << 15;
        QTest::newRow("class awaiter temporary") << Shape(classAwaiterTemporary) << 16;
        QTest::newRow("future of captureless lambda temporary") << Shape(futureOfCapturelessLambda) << 17;
        QTest::newRow("member coroutine temporary task") << Shape(memberCoroutineTemporaryTask) << 118;
        QTest::newRow("co_return co_await task") << Shape(returnAwaitTaskWithTemporary) << 19;
        QTest::newRow("co_return co_await owning value") << Shape(returnAwaitOwningValue) << 20;
        QTest::newRow("co_return co_await future of named lambda")
            << Shape(returnAwaitFutureOfNamedLambda) << 21;

        QTest::newRow("await in conditional arms, first")
            << Shape([] { return awaitInConditionalArms(true); }) << 22;
        QTest::newRow("await in conditional arms, second")
            << Shape([] { return awaitInConditionalArms(false); }) << 23;
        QTest::newRow("await in if condition, true") << Shape([] { return awaitInIfCondition(true); }) << 24;
        QTest::newRow("await in if condition, false") << Shape([] { return awaitInIfCondition(false); }) << 0;
        QTest::newRow("await in negated if condition, true")
            << Shape([] { return awaitInNegatedIfCondition(true); }) << 25;
        QTest::newRow("await in negated if condition, false")
            << Shape([] { return awaitInNegatedIfCondition(false); }) << 0;
        QTest::newRow("await after short circuit, taken")
            << Shape([] { return awaitAfterShortCircuit(true); }) << 26;
        QTest::newRow("await after short circuit, skipped")
            << Shape([] { return awaitAfterShortCircuit(false); }) << 0;
        QTest::newRow("await in loop condition") << Shape(awaitInLoopCondition) << 3;
        QTest::newRow("await as argument beside a temporary") << Shape(awaitAsArgumentBesideTemporary) << 28;
        QTest::newRow("two awaits in one expression") << Shape(twoAwaitsInOneExpression) << 29;
        QTest::newRow("await in string expression") << Shape(awaitInStringExpression) << 30;

        QTest::newRow("exception through temporary task") << Shape(exceptionThroughTemporaryTask) << 31;
        QTest::newRow("exception beside a temporary") << Shape(exceptionBesideTemporary) << 32;
        QTest::newRow("exception through co_return co_await")
            << Shape(exceptionCaughtAroundReturnAwait) << 33;
    }

    void everyTemporaryEndsOnce()
    {
        QFETCH(Shape, shape);
        QFETCH(int, expected);

        const QStringList faults = runShape(shape, expected);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The shapes the README forbids, kept to show the fault is still there: once a compiler
    // gets them right these rows pass unexpectedly, and the rule can be relaxed.
    void brokenShapes_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("expected");

        QTest::newRow("aggregate argument") << Shape(aggregateArgument) << 40;
        QTest::newRow("aggregate beside the await") << Shape(aggregateBesideTheAwait) << 41;
        QTest::newRow("aggregate awaiter temporary") << Shape(aggregateAwaiterTemporary) << 42;
        QTest::newRow("co_return co_await aggregate awaiter") << Shape(returnAwaitAggregateAwaiter) << 43;
        QTest::newRow("await in aggregate initialiser") << Shape(awaitInAggregateInitialiser) << 44;
        QTest::newRow("coroutine lambda with captures") << Shape(coroutineLambdaWithCaptures) << 45;
        QTest::newRow("plain lambda with captures returning a task")
            << Shape(plainLambdaWithCapturesReturningTask) << 46;
        QTest::newRow("lambda with captures as std::function argument")
            << Shape(lambdaWithCapturesAsStdFunctionArgument) << 47;
        QTest::newRow("future of concurrent lambda with captures")
            << Shape(futureOfConcurrentLambdaWithCaptures) << 48;
        QTest::newRow("co_return co_await future of lambda with captures")
            << Shape(returnAwaitFutureOfLambdaWithCaptures) << 49;
    }

    void brokenShapes()
    {
        QFETCH(Shape, shape);
        QFETCH(int, expected);

        const QStringList faults = runShape(shape, expected);
        QEXPECT_FAIL("", "GCC 12 ends the members of an aggregate or closure at the suspension, then again",
                     Abort);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void crashingShapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("crashes");
        // The child itself must be able to come through: the same await, named.
        QTest::newRow("named, as a check of the child") << QStringLiteral("namedTask") << false;
        QTest::newRow("await in a condition, no local")
            << QStringLiteral("awaitInConditionWithoutLocal") << true;
        QTest::newRow("task temporaries as conditional operand")
            << QStringLiteral("taskTemporariesAsConditionalOperand") << true;
    }

    // Each runs in a child process, which ends cleanly only if the shape came through sound.
    void crashingShapes()
    {
        QFETCH(QString, shape);
        QFETCH(bool, crashes);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kShapeVariable), shape);
        child.setProcessEnvironment(environment);
        // What the crash prints (a sanitizer report, too) is expected, and kept out of the log.
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        const bool clean = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        if (crashes)
            QEXPECT_FAIL("", "GCC 12 loses the frame of a coroutine that awaits here", Abort);
        QVERIFY(clean);
    }

    // The check itself must catch what it is there to catch.
    void ledgerCatchesFaults()
    {
        int a = 0;
        int b = 0;
        ledger().built(&a);
        ledger().destroyed(&a);
        QVERIFY(!ledger().used(&a));
        ledger().destroyed(&a);
        ledger().destroyed(&b);
        ledger().built(&b);
        QCOMPARE(ledger().faultsAtEnd(),
                 QStringList({"used a value that is not alive",
                              "destroyed a value that is not alive (twice, or never built)",
                              "destroyed a value that is not alive (twice, or never built)",
                              "1 value(s) never destroyed"}));
        ledger().reset();
    }
};

// A child started by crashingShapes runs one shape and says whether it came through sound.
int runShapeInChild(const QString& name)
{
    const QHash<QString, Shape> shapes{
        {QStringLiteral("namedTask"), namedTask},
        {QStringLiteral("awaitInConditionWithoutLocal"), awaitInConditionWithoutLocal},
        {QStringLiteral("taskTemporariesAsConditionalOperand"), taskTemporariesAsConditionalOperand},
    };
    const auto found = shapes.find(name);
    if (found == shapes.end())
        return 2;
    const int expected = name == QStringLiteral("namedTask")                      ? 1
                         : name == QStringLiteral("awaitInConditionWithoutLocal") ? 50
                                                                                  : 51;
    const QStringList faults = runShape(found.value(), expected);
    return faults.isEmpty() ? 0 : 1;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString shape = qEnvironmentVariable(kShapeVariable);
    if (!shape.isEmpty())
        return runShapeInChild(shape);
    TestCoroutineTemporaries test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestCoroutineTemporaries.moc"
