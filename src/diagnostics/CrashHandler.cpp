/*
 * Writes a report when the process meets a fatal signal, an uncaught exception or a Qt fatal
 * message. install first fills the globals with the version, folder and module table, then
 * registers onSignal, onTerminate and onMessage, which all go through writeReport. That function
 * opens the file and prints header, frames and modules with plain writes from the prepared data.
 * g_handling guards entry to the report, and g_reported keeps the abort that follows an exception
 * or fatal message from producing another. Control then passes to the previous handler or to the
 * signal's default action.
 */
#include "diagnostics/CrashHandler.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

namespace CrashHandler {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// addModule stops at this limit. Frames in modules beyond it are printed as "?" with their
// absolute address.
constexpr std::size_t kMaxModules = 512;
constexpr std::size_t kMaxFrames = 64;
constexpr std::size_t kAltStackSize = 128 * 1024;

// One loaded file, as moduleOf and the report need it. name points into the entry's own path, so a
// copied entry would still refer to the old one's buffer. The address range includes start and
// excludes end.
struct Module
{
    char path[256];
    const char *name;         // the last component of path
    unsigned long long base;  // load bias: offsets are relative to it, as in the ELF file
    unsigned long long start; // lowest and highest address of its loaded segments
    unsigned long long end;
    // Room for 20 bytes as 40 hex digits and the NUL; empty when the module carries no GNU build
    // id.
    char buildId[41];
};

// Everything below is written before the handlers are installed (or while the modules are read
// again, on the main thread before the application starts) and only read in the handlers.
char g_folder[1024];
char g_version[64];
char g_build[64];
Module g_modules[kMaxModules];
std::size_t g_moduleCount = 0;
alignas(16) char g_altStack[kAltStackSize];
// Whoever raises it from 0 writes the report. A different fatal signal that arrives during the
// writing finds it above 0 and goes straight to dieWith.
std::atomic<int> g_handling{0};
// Set once a report was written for a fatal event that aborts next (an uncaught exception, a
// Qt fatal message): the abort that follows writes no second report.
std::atomic<bool> g_reported{false};
std::terminate_handler g_previousTerminate = nullptr;
QtMessageHandler g_previousMessages = nullptr;

// --- Writing without allocation ---------------------------------------------------------------

struct Out
{
    int fd;
    void text(const char *s) const { bytes(s, std::strlen(s)); }
    void bytes(const char *s, std::size_t n) const
    {
        // write may take only part of the bytes, so the loop goes on with the rest. It gives up on
        // an error, and the report then lacks that piece.
        while (n > 0) {
            const ssize_t w = ::write(fd, s, n);
            if (w <= 0) return;
            s += w;
            n -= std::size_t(w);
        }
    }
    void number(unsigned long long v) const
    {
        char buf[24];
        std::size_t i = sizeof buf;
        // Digits come out lowest first, so the buffer is filled from its end. The loop runs at
        // least once, which makes 0 print as "0".
        do {
            buf[--i] = char('0' + v % 10);
            v /= 10;
        } while (v && i);
        bytes(buf + i, sizeof buf - i);
    }
    void address(unsigned long long v) const
    {
        char buf[24];
        bytes(buf, hex(buf, sizeof buf, v));
    }
};

// Copies what fits of s to position at, keeps a byte for the NUL and returns the new length, so
// that calls can be chained. Longer text is cut silently: with size 8 and at 5, two characters go
// in. size must be at least 1.
std::size_t append(char *out, std::size_t size, std::size_t at, const char *s)
{
    while (*s && at + 1 < size)
        out[at++] = *s++;
    out[at < size ? at : size - 1] = '\0';
    return at;
}

// Collects the digits in reverse, pads them with zeros up to width and writes them back to front:
// 7 with width 2 becomes "07". width is a minimum, so a longer number stays whole, and it must not
// exceed the 12 characters of buf.
std::size_t appendNumber(char *out, std::size_t size, std::size_t at, unsigned v, int width)
{
    char buf[12];
    int i = 0;
    do {
        buf[i++] = char('0' + v % 10);
        v /= 10;
    } while (v && i < 11);
    while (i < width)
        buf[i++] = '0';
    while (i > 0 && at + 1 < size)
        out[at++] = buf[--i];
    out[at < size ? at : size - 1] = '\0';
    return at;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(long long days, int &y, unsigned &m, unsigned &d)
{
    // Counts from 1 March of year 0, which puts the leap day at the end of each counted year. Day
    // 0 becomes 719468: era 4, day 135080 of the era, year 369 in it, day 306 of that year. This
    // yields month 10 after March, so 1 January, and 369 + 1600 + 1 = 1970.
    days += 719468;
    // An era is 400 years, or 146097 days, after which the calendar repeats. The subtraction makes
    // negative counts round down instead of toward zero.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February. They belong to the next
    // civil year, which is why y gains one for them.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yoe + era * 400 + (m <= 2));
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

const Module *moduleOf(unsigned long long address)
{
    for (std::size_t i = 0; i < g_moduleCount; ++i)
        if (address >= g_modules[i].start && address < g_modules[i].end) return &g_modules[i];
    return nullptr;
}

// mkdir -p over the prepared folder, in place (each separator briefly becomes the end).
void makeFolder()
{
    // Starting after the leading slash avoids a mkdir on an empty path. Results are ignored, since
    // the folders usually exist already; a real failure shows when the report is opened.
    for (char *p = g_folder + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        ::mkdir(g_folder, 0700);
        *p = '/';
    }
    ::mkdir(g_folder, 0700);
}

int openReport()
{
    // The folder is empty when install found no absolute path to build it from; no report is
    // written then.
    if (!g_folder[0]) return -1;
    makeFolder();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char path[1200];
    std::size_t at = append(path, sizeof path, 0, g_folder);
    at = append(path, sizeof path, at, "/");
    char name[64];
    fileName(name, sizeof name, now.tv_sec);
    // Two reports in one second (two processes): the second gets its process id in its name.
    const std::size_t stem = at;
    append(path, sizeof path, stem, name);
    // O_EXCL makes the open fail when the name is taken, so an existing report is never
    // overwritten.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Writing again from stem replaces the first name: "Kestrin-2024-03-05-140709.crash"
        // becomes "Kestrin-2024-03-05-140709-4321.crash" for process 4321. Other open failures
        // also come here, and the second attempt then normally fails as well.
        name[std::strlen(name) - 6] = '\0'; // without ".crash"
        at = append(path, sizeof path, stem, name);
        at = append(path, sizeof path, at, "-");
        at = appendNumber(path, sizeof path, at, unsigned(::getpid()), 1);
        append(path, sizeof path, at, ".crash");
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    return fd;
}

// The report: the header, the reason, the crashing thread's frames and the modules.
// `reason` is a line of text (the signal or the exception); `pc` the faulting instruction when
// known, so that the handler's own frames are left out.
void writeReport(const char *reason, int sig, const void *faultAddress, bool hasFault,
                 unsigned long long pc, const char *detail)
{
    const int fd = openReport();
    if (fd < 0) return;
    const Out out{fd};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char stamp[40];
    {
        int y;
        unsigned m, d;
        civil(now.tv_sec / 86400, y, m, d);
        // Seconds since midnight UTC, split below: 50829 gives 14 hours, 847 % 60 = 7 minutes and
        // 9 seconds.
        const unsigned s = unsigned(now.tv_sec % 86400);
        std::size_t at = appendNumber(stamp, sizeof stamp, 0, unsigned(y), 4);
        at = append(stamp, sizeof stamp, at, "-");
        at = appendNumber(stamp, sizeof stamp, at, m, 2);
        at = append(stamp, sizeof stamp, at, "-");
        at = appendNumber(stamp, sizeof stamp, at, d, 2);
        at = append(stamp, sizeof stamp, at, " ");
        at = appendNumber(stamp, sizeof stamp, at, s / 3600, 2);
        at = append(stamp, sizeof stamp, at, ":");
        at = appendNumber(stamp, sizeof stamp, at, s / 60 % 60, 2);
        at = append(stamp, sizeof stamp, at, ":");
        at = appendNumber(stamp, sizeof stamp, at, s % 60, 2);
        append(stamp, sizeof stamp, at, " UTC");
    }
    out.text("Process: Kestrin [");
    out.number(unsigned(::getpid()));
    out.text("]\nPath: ");
    // Entry 0 is the executable, because dl_iterate_phdr visits the main program first.
    out.text(g_moduleCount ? g_modules[0].path : "?");
    out.text("\nVersion: ");
    out.text(g_version);
    out.text(" (");
    out.text(g_build);
    out.text(")\nBuild ID: ");
    out.text(g_moduleCount && g_modules[0].buildId[0] ? g_modules[0].buildId : "unknown");
    out.text("\nDate: ");
    out.text(stamp);
    out.text("\n\nReason: ");
    out.text(reason);
    // Exceptions and Qt messages pass 0, as no signal is involved.
    if (sig) {
        out.text(" (signal ");
        out.number(unsigned(sig));
        out.text(")");
    }
    // A flag of its own is needed because a null address is a valid fault address and should be
    // printed.
    if (hasFault) {
        out.text("\nAddress: ");
        out.address(reinterpret_cast<unsigned long long>(faultAddress));
    }
    if (detail && *detail) {
        out.text("\nDetail: ");
        // One line: a message with line breaks would pass for fields of the report.
        for (const char *c = detail; *c; ++c)
            out.bytes(*c == '\n' || *c == '\r' ? " " : c, 1);
    }
    char threadName[17] = {};
    ::prctl(PR_GET_NAME, threadName, 0, 0, 0);
    out.text("\nThread: ");
    out.number(unsigned(::syscall(SYS_gettid)));
    out.text(" \"");
    out.text(threadName);
    out.text("\"\n\nBacktrace (crashing thread):\n");

    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, int(kMaxFrames));
    int first = 0;
    if (pc) {
        // Frames before the faulting instruction belong to the handler. If pc is not among the
        // frames, first stays 0 and they are all printed, so nothing is lost.
        for (int i = 0; i < count; ++i)
            if (reinterpret_cast<unsigned long long>(frames[i]) == pc) {
                first = i;
                break;
            }
    }
    for (int i = first, n = 0; i < count; ++i, ++n) {
        const auto address = reinterpret_cast<unsigned long long>(frames[i]);
        const Module *module = moduleOf(address);
        out.number(unsigned(n));
        out.text(n < 10 ? "   " : "  ");
        if (module) {
            out.text(module->name);
            out.text(" + ");
            // Subtracting the load bias makes the offset independent of where the module was
            // loaded: 0x7f0000012345 with base 0x7f0000000000 prints as 0x0000000000012345.
            out.address(address - module->base);
        } else {
            out.text("? ");
            out.address(address);
        }
        out.text("\n");
    }
    out.text("\nModules:\n");
    for (std::size_t i = 0; i < g_moduleCount; ++i) {
        const Module &m = g_modules[i];
        out.text(m.name);
        out.text("  ");
        // The build id ties the offsets above to one exact build of the module.
        out.text(m.buildId[0] ? m.buildId : "-");
        out.text("  ");
        out.text(m.path);
        out.text("\n");
    }
    ::fsync(fd);
    ::close(fd);
}

void dieWith(int sig)
{
    struct sigaction fallback
    {
    };
    // The default action must be back before raise; otherwise the pending signal would enter
    // onSignal again instead of ending the process.
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    // Still blocked while the handler runs: it arrives, with its default action, on return.
    // A fault re-executes its instruction and arrives again in the same way.
    ::raise(sig);
}

void onSignal(int sig, siginfo_t *info, void *context)
{
    // A crash inside writeReport skips this block and dies at once. An abort after a written
    // report is skipped through g_reported.
    if (g_handling.fetch_add(1) == 0 && !(sig == SIGABRT && g_reported.load())) {
        unsigned long long pc = 0;
#if defined(__x86_64__)
        // The interrupted instruction, taken from the saved registers; writeReport looks for this
        // value among the frames.
        pc = static_cast<unsigned long long>(
            static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
        pc = static_cast<ucontext_t *>(context)->uc_mcontext.pc;
#else
        (void)context;
#endif
        // An abort is raised by a call and has no faulting address, so si_addr is read for the
        // other signals only.
        const bool fault = sig != SIGABRT && info;
        writeReport(signalName(sig), sig, fault ? info->si_addr : nullptr, fault, pc, nullptr);
    }
    dieWith(sig);
}

void onTerminate()
{
    // Not a signal: the exception's type and text may be read the ordinary way.
    QByteArray detail = "no active exception";
    if (std::exception_ptr current = std::current_exception()) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        int status = 0;
        // The demangled name is allocated with malloc and must be freed. When demangling fails,
        // the raw type name is used.
        char *demangled =
            type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
        detail = demangled ? QByteArray(demangled) : QByteArray(type ? type->name() : "?");
        std::free(demangled);
        // Throwing it again gives access to the exception object, so the detail can read
        // "std::runtime_error: bad index". A type not derived from std::exception keeps its name
        // alone.
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            detail += QByteArray(": ") + e.what();
        } catch (...) {
        }
    }
    if (g_handling.fetch_add(1) == 0) {
        writeReport("uncaught C++ exception", 0, nullptr, false, 0, detail.constData());
        // Has to be set before the process aborts, since onSignal checks it when SIGABRT arrives.
        g_reported = true;
    }
    g_handling = 0;
    if (g_previousTerminate) g_previousTerminate();
    // A terminate handler must not return, so this covers a missing previous handler or one that
    // comes back.
    std::abort();
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The type is tested first, so ordinary messages leave the counter alone and are simply passed
    // on.
    if (type == QtFatalMsg && g_handling.fetch_add(1) == 0) {
        writeReport("Qt fatal message", 0, nullptr, false, 0, message.toUtf8().constData());
        g_reported = true;
        // Released so that a signal other than the coming abort can still be reported.
        g_handling = 0;
    }
    if (g_previousMessages) g_previousMessages(type, context, message);
}

void copy(char *out, std::size_t size, const char *s)
{
    append(out, size, 0, s ? s : "");
}

// Walks the notes of each PT_NOTE segment until it finds the GNU build id. A note is a header, a
// name and a descriptor, the last two padded to four bytes. out must hold 41 characters and stays
// empty when no such note exists.
void readBuildId(const dl_phdr_info *info, char *out)
{
    out[0] = '\0';
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const char *p = reinterpret_cast<const char *>(info->dlpi_addr + ph.p_vaddr);
        const char *end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto *note = reinterpret_cast<const ElfW(Nhdr) *>(p);
            const char *name = p + sizeof(ElfW(Nhdr));
            // Rounds the name's length up to a multiple of four: 4 stays 4, 5 becomes 8.
            const char *desc = name + ((note->n_namesz + 3) & ~3u);
            // The length of 4 includes the NUL after "GNU", which the comparison covers too.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                static const char digits[] = "0123456789abcdef";
                // At most 20 bytes, so that the digits and the NUL fit buildId; a byte 0xa7
                // becomes "a7".
                const unsigned n = note->n_descsz < 20 ? note->n_descsz : 20;
                for (unsigned k = 0; k < n; ++k) {
                    const auto byte = static_cast<unsigned char>(desc[k]);
                    out[2 * k] = digits[byte >> 4];
                    out[2 * k + 1] = digits[byte & 15];
                }
                out[2 * n] = '\0';
                return;
            }
            p = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
}

// Called by dl_iterate_phdr for each loaded object; returning 0 continues the walk and 1 ends it.
// The entry is filled in place and counts only once g_moduleCount is raised at the end, so an
// early return leaves the slot for the next object.
int addModule(dl_phdr_info *info, std::size_t, void *)
{
    if (g_moduleCount >= kMaxModules) return 1;
    Module &m = g_modules[g_moduleCount];
    const char *path = info->dlpi_name;
    if (!path || !*path) {
        // The executable itself is listed without a name.
        if (g_moduleCount != 0) return 0;
        const ssize_t n = ::readlink("/proc/self/exe", m.path, sizeof m.path - 1);
        m.path[n > 0 ? n : 0] = '\0';
    } else {
        copy(m.path, sizeof m.path, path);
    }
    // The kernel supplies this object from memory; there is no file behind it to name.
    if (std::strncmp(m.path, "linux-vdso", 10) == 0) return 0;
    const char *slash = std::strrchr(m.path, '/');
    m.name = slash ? slash + 1 : m.path;
    m.base = info->dlpi_addr;
    // The opposite extremes let the first loadable segment set both bounds. An end still at 0
    // means there was none, and the object is dropped.
    m.start = ~0ull;
    m.end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const unsigned long long from = info->dlpi_addr + ph.p_vaddr;
        if (from < m.start) m.start = from;
        if (from + ph.p_memsz > m.end) m.end = from + ph.p_memsz;
    }
    if (m.end == 0) return 0;
    readBuildId(info, m.buildId);
    ++g_moduleCount;
    return 0;
}

} // namespace

std::size_t hex(char *out, std::size_t size, unsigned long long value)
{
    static const char digits[] = "0123456789abcdef";
    char buf[19] = {'0', 'x'};
    // Takes four bits at a time from the top: i = 0 shifts by 60, i = 15 by 0. The width is fixed,
    // so 255 gives 0x00000000000000ff.
    for (int i = 0; i < 16; ++i)
        buf[2 + i] = digits[(value >> (4 * (15 - i))) & 15];
    buf[18] = '\0';
    return append(out, size, 0, buf);
}

std::size_t fileName(char *out, std::size_t size, long long unixSeconds)
{
    int y;
    unsigned m, d;
    long long days = unixSeconds / 86400;
    long long secs = unixSeconds % 86400;
    // Division rounds toward zero, so times before 1970 need a correction: -1 gives day 0 and
    // second -1, which becomes day -1 and second 86399, 1969-12-31 at 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    civil(days, y, m, d);
    const unsigned s = unsigned(secs);
    std::size_t at = append(out, size, 0, "Kestrin-");
    // The year comes first and the widths are fixed, so names sorted as text are also in order of
    // time.
    at = appendNumber(out, size, at, unsigned(y), 4);
    at = append(out, size, at, "-");
    at = appendNumber(out, size, at, m, 2);
    at = append(out, size, at, "-");
    at = appendNumber(out, size, at, d, 2);
    at = append(out, size, at, "-");
    at = appendNumber(out, size, at, s / 3600, 2);
    at = appendNumber(out, size, at, s / 60 % 60, 2);
    at = appendNumber(out, size, at, s % 60, 2);
    return append(out, size, at, ".crash");
}

void refreshModules()
{
    // The handler reads the table while this runs only if the process crashes here; it then
    // sees a shorter list, never a torn entry past the count.
    g_moduleCount = 0;
    ::dl_iterate_phdr(&addModule, nullptr);
}

// Must run once only: a second call would save onTerminate and onMessage as their own
// predecessors, and each would then call itself.
void install(const char *version, const char *build)
{
    copy(g_version, sizeof g_version, version);
    copy(g_build, sizeof g_build, build);
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    std::size_t at = 0;
    g_folder[0] = '\0';
    if (state && state[0] == '/') {
        at = append(g_folder, sizeof g_folder, 0, state);
    } else if (home && home[0] == '/') {
        at = append(g_folder, sizeof g_folder, 0, home);
        at = append(g_folder, sizeof g_folder, at, "/.local/state");
    }
    // With neither variable absolute, at is 0 and the folder stays empty, which openReport takes
    // as having no place to write.
    if (at) append(g_folder, sizeof g_folder, at, "/kestrin/DiagnosticReports");
    refreshModules();

    // backtrace() loads the unwinder on its first call, which allocates: done now, not in the
    // handler.
    void *warm[2];
    (void)::backtrace(warm, 2);

    // An alternate stack is set per thread, so this one serves the thread that calls install.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = &onSignal;
    // SA_SIGINFO selects the handler with three arguments, and SA_ONSTACK moves it to g_altStack.
    // The empty mask leaves the other fatal signals deliverable while one is handled.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const int sig : kSignals)
        ::sigaction(sig, &action, nullptr);

    g_previousTerminate = std::set_terminate(&onTerminate);
    g_previousMessages = qInstallMessageHandler(&onMessage);
}

} // namespace CrashHandler
