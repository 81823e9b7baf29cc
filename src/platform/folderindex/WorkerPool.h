#pragma once
// Threads kept for the index's queries: a query splits its scan and its checks into parts that
// these threads and the asking one take in turn. Starting threads for every query cost more
// than the work they shared.

#include <cstddef>
#include <functional>

namespace folderindex::WorkerPool {

// Runs part(i) for every i in [0, count) on at most `threads` threads, the calling one among
// them, and returns when every part has run. When the pool is busy with another caller's parts,
// the calling thread runs its parts alone.
void run(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &part);

// The threads a query may use: the cores, at most eight.
unsigned queryThreads();

} // namespace folderindex::WorkerPool
