#pragma once
// Asks the desktop's thumbnailer (org.freedesktop.thumbnails.Thumbnailer1 on the session bus)
// to write a file's preview into the thumbnail cache. The D-Bus traffic runs on a thread of
// its own; callers on worker threads wait a bounded time for the answer.

#include <QString>
#include <memory>

namespace platform {

class Thumbnailer1Client
{
public:
    // `busAddress` empty: the session bus.
    explicit Thumbnailer1Client(const QString &busAddress = {});
    ~Thumbnailer1Client();

    // True when the service reported the preview written within `timeout` seconds. False at
    // once when the service is absent or does not handle the MIME type. Never on the main
    // thread.
    bool generate(const QString &uri, const QString &mimeType, const QString &flavour,
                  double timeout);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
