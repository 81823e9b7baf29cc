#pragma once
// The running instance's answer to a command-line search: the same search the command would
// run, over the index this instance already holds and keeps up to date, printed as the command
// prints it. Requests arrive on the socket's thread; the search starts on the main queue, as
// every FolderSearch does, and the answer is sent from a global queue, so a slow or absent
// client never holds up the main thread.

#include "cli/SearchHandOver.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>

class SearchService
{
public:
    using Reply = std::function<void(const QByteArray &answer)>;

    // `own`: this instance's identity; a request from another build or over another home,
    // settings or cache is declined.
    explicit SearchService(SearchHandOver::Identity own);
    ~SearchService(); // searches still running then answer nothing (the client falls back)

    // Callable from any thread; `reply` is called once (or dropped, which ends the connection).
    void handle(const QByteArray &request, Reply reply);

    // Requests answered with a listing, for the logs and tests.
    int answered() const;

    struct State;

private:
    std::shared_ptr<State> d;
};
