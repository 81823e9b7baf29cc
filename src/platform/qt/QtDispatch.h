#pragma once
// Dispatch over the Qt event loop (main queue), QThreadPool (global queues) and one thread
// per serial queue; delayed work from one timer thread. Portable wherever Qt runs.

#include "platform/Dispatch.h"

#include <memory>

namespace platform {

class QtDispatch final : public Dispatch
{
public:
    // Must be constructed on the main thread.
    QtDispatch();
    ~QtDispatch() override;
    Queue &main() override;
    Queue &global(QoS qos) override;
    std::shared_ptr<Queue> makeSerial(const QString &label, QoS qos) override;
    WorkItem after(double seconds, Queue &queue, Task task) override;
    bool isMainThread() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// A serial queue on its own thread, usable without any event loop (the activity log's queue).
std::shared_ptr<Queue> makeThreadQueue(const QString &label);

} // namespace platform
