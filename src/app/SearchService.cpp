#include "app/SearchService.h"

#include "app/Log.h"
#include "cli/SearchCommand.h"
#include "platform/Dispatch.h"
#include "platform/MetadataIndex.h"
#include "platform/Services.h"
#include "search/FolderSearch.h"

#include <map>

struct SearchService::State
{
    SearchHandOver::Identity own;
    std::atomic<int> answered{0};
    std::atomic<bool> closed{false};
    // Main thread only: the searches under way, by number.
    std::map<quint64, std::unique_ptr<FolderSearch>> running;
    quint64 next = 0;
};

namespace {

void sendLater(const SearchService::Reply &reply, QByteArray answer)
{
    platform::services()
        .dispatch->global(platform::QoS::utility)
        .async([reply, answer = std::move(answer)] { reply(answer); });
}

// Runs the search on the main thread and sends its listing.
void searchFor(const std::weak_ptr<SearchService::State> &weak, const QString &text,
               const SearchService::Reply &reply)
{
    const std::shared_ptr<SearchService::State> state = weak.lock();
    if (!state || state->closed) return;
    const quint64 id = state->next++;
    auto search = std::make_unique<FolderSearch>();
    FolderSearch *raw = search.get();
    state->running.emplace(id, std::move(search));
    raw->search(text, std::nullopt, [weak, id, reply](const QList<FolderResult> &results) {
        QByteArray out;
        for (const QString &line : DebugCommands::searchOutput(results))
            out += line.toUtf8() + '\n';
        sendLater(reply, SearchHandOver::encodeAnswer({0, out}));
        const std::shared_ptr<SearchService::State> state = weak.lock();
        if (!state) return;
        ++state->answered;
        Log::write(QStringLiteral("instance: answered a command-line search (%1 results)")
                       .arg(results.size()));
        // Not from inside the search's own completion.
        platform::services().dispatch->main().async([weak, id] {
            if (const auto s = weak.lock()) s->running.erase(id);
        });
    });
}

} // namespace

SearchService::SearchService(SearchHandOver::Identity own) : d(std::make_shared<State>())
{
    d->own = std::move(own);
}

SearchService::~SearchService()
{
    d->closed = true;
}

int SearchService::answered() const
{
    return d->answered.load();
}

void SearchService::handle(const QByteArray &request, Reply reply)
{
    if (request.size() > SearchHandOver::maxRequestBytes) {
        reply(SearchHandOver::encodeDecline(QStringLiteral("request too large")));
        Log::write(QStringLiteral("instance: refused a search request of more than %1 bytes")
                       .arg(SearchHandOver::maxRequestBytes));
        return;
    }
    const std::optional<SearchHandOver::Request> parsed = SearchHandOver::parseRequest(request);
    if (!parsed) {
        reply(SearchHandOver::encodeDecline(QStringLiteral("not a search request")));
        Log::write(QStringLiteral("instance: refused a malformed search request"));
        return;
    }
    if (!(parsed->identity == d->own)) {
        reply(SearchHandOver::encodeDecline(QStringLiteral("another build, home or cache")));
        return;
    }
    std::weak_ptr<State> weak = d;
    platform::services().dispatch->main().async([weak, text = parsed->text, reply] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->closed) return;
        // While the index is being walked the command is as quick on its own, and it shows the
        // progress itself.
        platform::MetadataIndex *index = platform::services().metadataIndex;
        const platform::IndexActivity activity =
            index ? index->activity() : platform::IndexActivity{.building = true};
        if (activity.building) {
            sendLater(reply, SearchHandOver::encodeDecline(QStringLiteral("index not ready")));
            return;
        }
        // The command on its own looks at every folder, so that one made a moment ago anywhere
        // is found; the instance may answer for it only where a watch on every folder tells it
        // of every change.
        if (!activity.following) {
            sendLater(reply,
                      SearchHandOver::encodeDecline(QStringLiteral("not every folder is watched")));
            return;
        }
        // The changes reported and not read yet go in first, then the search runs.
        index->settle([weak, text, reply] {
            platform::services().dispatch->main().async(
                [weak, text, reply] { searchFor(weak, text, reply); });
        });
    });
}
