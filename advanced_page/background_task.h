// Work that would block the window (a camera's whole profile, a preset's
// moves) on a thread of its own, and its result handed back to the thread of
// a context object, in the event loop. When the context goes first, its
// destruction waits for the work and the result is dropped: nothing reaches
// a window that has gone.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace quarvel {

class BackgroundTask : public QObject {
public:
    // Runs `work` on a new thread, then `done` with its result on the
    // context's thread (unless the context has gone by then).
    template <class Work, class Done>
    static void run(QObject* context, Work work, Done done) {
        using Result = decltype(work());
        auto* task = new BackgroundTask(context);
        auto result = std::make_shared<Result>();
        task->finish_ = [result, done = std::move(done)]() mutable { done(std::move(*result)); };
        task->thread_ = std::thread([task, result, work = std::move(work)]() mutable {
            *result = work();
            QMetaObject::invokeMethod(task, [task] { task->complete(); }, Qt::QueuedConnection);
        });
    }

    ~BackgroundTask() override {
        if (thread_.joinable()) thread_.join();
    }

    // Waits for the context's tasks that still run and drops their results:
    // for a context whose own members the work uses, before those go.
    static void finishAll(QObject* context) {
        for (QObject* task : context->findChildren<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) delete task;
    }

private:
    static constexpr const char* kName = "quarvelBackgroundTask";
    explicit BackgroundTask(QObject* context) : QObject(context) { setObjectName(QLatin1String(kName)); }
    void complete() {
        thread_.join();
        if (finish_) std::exchange(finish_, nullptr)();
        deleteLater();
    }

    std::function<void()> finish_;
    std::thread thread_;
};

}  // namespace quarvel
