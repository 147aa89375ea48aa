// Stands in for a file that someone left in a folder the user works in,
// named as one of the libraries the program loads. Should the program ever
// load it, it leaves a mark beside itself: NAME.loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void LeaveAMark()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LeaveAMark), &info) == 0 || info.dli_fname == nullptr)
        return;
    const std::string mark = std::string(info.dli_fname) + ".loaded";
    const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

} // namespace
