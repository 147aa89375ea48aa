// velbo_first_frame: how long a program takes to show its window, as the X
// server sees it, and how much memory the program holds at that moment.
// first-frame.sh runs it many times over Velbo and its baselines.
//
//   velbo_first_frame [-l LABEL] [-t TIMEOUT_MS] [-s STEADY_MS] [-i IDLE_S]
//                     -- PROGRAM [ARGS...]
//
// It starts PROGRAM (fork and exec) and watches, through plain Xlib and the
// DAMAGE extension, every window created on the root from then on. The
// program's window is the first one mapped that is not a window manager's
// frame and whose _NET_WM_PID, when it has one, is the program's. Its first
// frame is the first damage of that window after its first Expose: a Qt
// window has no background of its own, so that damage is the program's own
// first picture reaching the server (a background the server fills before
// the Expose is not counted).
//
// At the first frame it reads the process's memory from /proc (peak and
// current resident size, private dirty and proportional size, threads) and
// its time on a processor so far (each thread's schedstat, summed over the
// threads then alive); it reads them again STEADY_MS (1000) later. With -i
// it then leaves the program idle for IDLE_S seconds and reports the time
// it spent on a processor and its wake-ups (voluntary context switches, a
// thread going to sleep to wait for something) in that time. Then it ends
// the program (SIGTERM, SIGKILL 300 ms later).
//
// One line of key=value fields on stdout, times in ms from the fork:
//   label=L ok=1 mapped_ms expose_ms frame_ms f_hwm_kb f_rss_kb
//   f_privdirty_kb f_pss_kb f_threads f_run_ms s_... [idle_s idle_run_ms
//   idle_wakeups idle_preemptions]
// With no frame within TIMEOUT_MS (15000), or when the program ends first,
// "ok=0" and why, and the exit status is 1.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A /proc file's text with a newline before it, so that every key is
// looked for at the start of a line ("\nPss:" is not "\nSwapPss:").
std::string ProcText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << '\n' << in.rdbuf();
    return text.str();
}

// The number after "\n<key>" in such a text (kB for the memory fields),
// or -1 when the key is not there.
long Field(const std::string& text, const char* key)
{
    const std::size_t at = text.find('\n' + std::string(key));
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 1 + std::strlen(key));
}

// What the process holds and has done, at one moment.
struct Usage
{
    long peakKb = -1;         // VmHWM: the resident size's high-water mark
    long residentKb = -1;     // VmRSS
    long privateDirtyKb = -1; // what only this process has written
    long proportionalKb = -1; // Pss: its own pages and its share of the rest
    long threads = 0;
    double runMs = 0;     // time on a processor, summed over the threads
    long wakeups = 0;     // voluntary context switches, over the threads
    long preemptions = 0; // involuntary ones
};

Usage UsageOf(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    Usage u;
    const std::string status = ProcText(proc + "/status");
    u.peakKb = Field(status, "VmHWM:");
    u.residentKb = Field(status, "VmRSS:");
    const std::string rollup = ProcText(proc + "/smaps_rollup");
    u.privateDirtyKb = Field(rollup, "Private_Dirty:");
    u.proportionalKb = Field(rollup, "Pss:");
    // A thread may end while its folder is read; it is then left out.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        const std::string path = task.path().string();
        std::ifstream schedstat(path + "/schedstat");
        unsigned long long ns = 0;
        if (!(schedstat >> ns)) {
            continue;
        }
        const std::string taskStatus = ProcText(path + "/status");
        ++u.threads;
        u.runMs += ns / 1e6;
        u.wakeups += Field(taskStatus, "voluntary_ctxt_switches:");
        u.preemptions += Field(taskStatus, "nonvoluntary_ctxt_switches:");
    }
    return u;
}

void PrintUsage(const char* prefix, const Usage& u)
{
    const std::pair<const char*, long> counts[] = {{"hwm_kb", u.peakKb},
                                                   {"rss_kb", u.residentKb},
                                                   {"privdirty_kb", u.privateDirtyKb},
                                                   {"pss_kb", u.proportionalKb},
                                                   {"threads", u.threads}};
    for (const auto& [name, value] : counts) {
        std::printf(" %s_%s=%ld", prefix, name, value);
    }
    std::printf(" %s_run_ms=%.2f", prefix, u.runMs);
}

// Windows vanish between an event and a request about them; the errors
// that follow say nothing about the program.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// One window created on the root while the program starts.
struct Tracked
{
    Damage damage = 0;
    Window frame = 0; // the window manager's frame it was put in, if any
    bool isFrame = false;
    bool mapped = false;
};

// The X server's view of the program's start: which window is the
// program's, and when it became viewable, was exposed and first painted.
class Watch
{
public:
    Watch(Display* display, int damageEvent)
        : display_(display), root_(DefaultRootWindow(display)), damageEvent_(damageEvent)
    {
    }

    // One event; true when it brought the program's first frame.
    bool Take(const XEvent& e)
    {
        switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == root_ && !e.xcreatewindow.override_redirect) {
                Track(e.xcreatewindow.window);
            }
            break;
        case ReparentNotify:
            Reparented(e.xreparent.window, e.xreparent.parent);
            break;
        case MapNotify:
            Mapped(e.xmap.window);
            break;
        case Expose:
            if (e.xexpose.window == top_ && exposed_ < 0) {
                exposed_ = Now();
            }
            break;
        default:
            if (e.type == damageEvent_ + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                if (const auto w = windows_.find(d.drawable); w != windows_.end()) {
                    // Asks for the next notice: ReportNonEmpty gives one each
                    // time the damaged area stops being empty.
                    XDamageSubtract(display_, w->second.damage, None, None);
                }
                if (d.drawable == top_ && exposed_ >= 0 && frame_ < 0) {
                    frame_ = Now();
                    return true;
                }
            }
        }
        return false;
    }

    // The clock starts before the fork; the program's windows are known by
    // its process id once it has one.
    void Start() { start_ = Clock::now(); }
    void SetProgram(pid_t program) { program_ = program; }
    double Now() const { return MsBetween(start_, Clock::now()); }
    double ViewableMs() const { return viewable_; }
    double ExposedMs() const { return exposed_; }
    double FrameMs() const { return frame_; }

private:
    void Track(Window w)
    {
        if (windows_.count(w) != 0) {
            return;
        }
        XSelectInput(display_, w, StructureNotifyMask | SubstructureNotifyMask | ExposureMask);
        windows_[w].damage = XDamageCreate(display_, w, XDamageReportNonEmpty);
        XFlush(display_);
    }

    // A window manager puts a window into its frame, maybe deep inside it
    // (openbox does): the frame is the root's child that holds it.
    void Reparented(Window w, Window parent)
    {
        const auto it = windows_.find(w);
        if (it == windows_.end() || parent == root_) {
            return;
        }
        for (Window at = parent;;) {
            Window root = 0;
            Window up = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, at, &root, &up, &children, &count)) {
                return;
            }
            if (children != nullptr) {
                XFree(children);
            }
            if (up == root_) {
                if (const auto frame = windows_.find(at); frame != windows_.end()) {
                    frame->second.isFrame = true;
                    it->second.frame = at;
                }
                return;
            }
            at = up;
        }
    }

    void Mapped(Window w)
    {
        const auto it = windows_.find(w);
        if (it == windows_.end()) {
            return;
        }
        it->second.mapped = true;
        if (top_ == 0 && !it->second.isFrame && OwnedByProgram(w)) {
            top_ = w;
        }
        // Viewable once it and the frame it is in, if any, are both mapped.
        if (top_ != 0 && viewable_ < 0) {
            const Tracked& top = windows_[top_];
            if (top.mapped && (top.frame == 0 || windows_[top.frame].mapped)) {
                viewable_ = Now();
            }
        }
    }

    // Whether the window says it is the program's (_NET_WM_PID), or says
    // nothing: a program that does not set it is taken at its word.
    bool OwnedByProgram(Window w) const
    {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &left, &data) != Success ||
            data == nullptr) {
            return true;
        }
        const bool ours =
            items == 1 && format == 32 &&
            *reinterpret_cast<const unsigned long*>(data) == static_cast<unsigned long>(program_);
        XFree(data);
        return ours || items == 0;
    }

    Display* display_;
    Window root_;
    int damageEvent_;
    pid_t program_ = 0;
    Clock::time_point start_;
    std::map<Window, Tracked> windows_;
    Window top_ = 0;
    double viewable_ = -1;
    double exposed_ = -1;
    double frame_ = -1;
};

// Handles the X events that come in until `until` (ms on the watch's
// clock), or until the first frame when `toFrame`. False when the program
// ended first.
bool Follow(Display* display, Watch& watch, pid_t program, double until, bool toFrame)
{
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (watch.Take(e) && toFrame) {
                return true;
            }
        }
        if (waitpid(program, nullptr, WNOHANG) == program) {
            return false;
        }
        const double left = until - watch.Now();
        if (left <= 0) {
            return true;
        }
        // Woken at least every 50 ms to see whether the program is still there.
        poll(&connection, 1, left < 50 ? int(left) + 1 : 50);
    }
}

void End(pid_t program)
{
    kill(program, SIGTERM);
    for (int i = 0; i < 30; ++i) {
        if (waitpid(program, nullptr, WNOHANG) == program) {
            return;
        }
        usleep(10000);
    }
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
}

[[noreturn]] void Misused()
{
    std::fprintf(stderr, "usage: velbo_first_frame [-l LABEL] [-t TIMEOUT_MS] [-s STEADY_MS] "
                         "[-i IDLE_S] -- PROGRAM [ARGS...]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    const char* label = "run";
    int timeoutMs = 15000;
    int steadyMs = 1000;
    int idleS = 0;
    for (int option; (option = getopt(argc, argv, "+l:t:s:i:")) != -1;) {
        switch (option) {
        case 'l':
            label = optarg;
            break;
        case 't':
            timeoutMs = std::atoi(optarg);
            break;
        case 's':
            steadyMs = std::atoi(optarg);
            break;
        case 'i':
            idleS = std::atoi(optarg);
            break;
        default:
            Misused();
        }
    }
    if (optind >= argc) {
        Misused();
    }
    char** command = argv + optind;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "velbo_first_frame: no X display\n");
        return 1;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "velbo_first_frame: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    // Every window the program creates on the root is reported from here on.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);

    std::fflush(stdout);
    Watch watch(display, damageEvent);
    watch.Start();
    const pid_t program = fork();
    if (program < 0) {
        std::perror("velbo_first_frame: fork");
        return 1;
    }
    if (program == 0) {
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }

    watch.SetProgram(program);
    const bool running = Follow(display, watch, program, timeoutMs, true);
    const Usage atFrame = UsageOf(program);

    std::printf("label=%s", label);
    if (!running || watch.FrameMs() < 0) {
        std::printf(" ok=0 why=%s mapped_ms=%.2f expose_ms=%.2f\n",
                    running ? "no-frame-in-time" : "program-ended",
                    watch.ViewableMs() < 0 ? -1 : watch.ViewableMs(),
                    watch.ExposedMs() < 0 ? -1 : watch.ExposedMs());
        if (running) {
            End(program);
        }
        return 1;
    }
    std::printf(" ok=1 mapped_ms=%.2f expose_ms=%.2f frame_ms=%.2f", watch.ViewableMs(),
                watch.ExposedMs(), watch.FrameMs());
    PrintUsage("f", atFrame);

    bool alive = Follow(display, watch, program, watch.FrameMs() + steadyMs, false);
    PrintUsage("s", UsageOf(program));
    if (alive && idleS > 0) {
        const Usage before = UsageOf(program);
        const double from = watch.Now();
        alive = Follow(display, watch, program, from + idleS * 1000.0, false);
        const Usage after = UsageOf(program);
        std::printf(" idle_s=%.3f idle_run_ms=%.2f idle_wakeups=%ld idle_preemptions=%ld",
                    (watch.Now() - from) / 1000, after.runMs - before.runMs,
                    after.wakeups - before.wakeups, after.preemptions - before.preemptions);
    }
    std::printf("\n");
    std::fflush(stdout);
    if (!alive) {
        std::fprintf(stderr, "velbo_first_frame: %s ended by itself after its first frame\n",
                     command[0]);
        return 1;
    }
    End(program);
    XCloseDisplay(display);
    return 0;
}
