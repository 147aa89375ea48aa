#!/usr/bin/python3
"""A read-only FUSE file system that serves a folder and can be made to act
as a network share does when its server goes away or is slow: the playback
tests mount it where Velbo looks for its sound or its module.

    tests/sound/stalling-share.py SOURCE MOUNTPOINT

Commands, one per line on standard input:
    hang          every call on the file system waits, as on a share whose
                  server is gone (a call whose process is killed is let go,
                  as a hard NFS mount lets go of a killed process)
    answer        calls are answered again, the waiting ones at once
    lag MS        every call waits MS milliseconds first (0: none)
    slow MS FROM  each read from byte FROM on waits MS milliseconds first
    quit          unmounts and ends
"ready" is printed once the mount answers, and "ok" after each command.
Nothing is cached by the kernel (no attribute, entry or page cache), so that
every call of the program reaches this file system.
"""
import errno
import os
import signal
import sys
import threading
import time
import ctypes

import fusepy

libfuse = fusepy._libfuse
libfuse.fuse_interrupted.restype = ctypes.c_int


class StallingShare(fusepy.Operations):
    def __init__(self, source):
        self.source = os.path.realpath(source)
        self._cond = threading.Condition()
        self.hung = False
        self.lag = 0.0
        self.slow = 0.0
        self.slow_from = 0

    def _wait(self, seconds):
        # Let go of a call whose process is being killed.
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(min(0.02, max(0.0, end - time.monotonic())))
            if libfuse.fuse_interrupted():
                raise fusepy.FuseOSError(errno.EINTR)

    def _gate(self):
        with self._cond:
            while self.hung:
                self._cond.wait(0.02)
                if libfuse.fuse_interrupted():
                    raise fusepy.FuseOSError(errno.EINTR)
            lag = self.lag
        if lag:
            self._wait(lag)

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def _call(self, function, *args):
        try:
            return function(*args)
        except OSError as error:
            raise fusepy.FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        self._gate()
        st = self._call(os.lstat, self._real(path))
        return {key: getattr(st, key) for key in (
            "st_mode", "st_nlink", "st_size", "st_uid", "st_gid",
            "st_atime", "st_mtime", "st_ctime", "st_ino")}

    def access(self, path, mode):
        self._gate()
        if not os.access(self._real(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        self._gate()
        return [".", ".."] + self._call(os.listdir, self._real(path))

    def readlink(self, path):
        self._gate()
        return self._call(os.readlink, self._real(path))

    def open(self, path, flags):
        self._gate()
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise fusepy.FuseOSError(errno.EROFS)
        return self._call(os.open, self._real(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        self._gate()
        with self._cond:
            slow = self.slow if offset + size > self.slow_from else 0.0
        if slow:
            self._wait(slow)
        self._gate()
        return self._call(os.pread, fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        self._gate()
        st = os.statvfs(self.source)
        return {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
            "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def commands(share, mountpoint):
    # Ready once the mount answers from outside.
    for _ in range(500):
        if os.path.ismount(mountpoint):
            break
        time.sleep(0.02)
    say("ready")
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        with share._cond:
            if words[0] == "hang":
                share.hung = True
            elif words[0] == "answer":
                share.hung = False
            elif words[0] == "lag":
                share.lag = float(words[1]) / 1000.0
            elif words[0] == "slow":
                share.slow = float(words[1]) / 1000.0
                share.slow_from = int(words[2])
            share._cond.notify_all()
        if words[0] == "quit":
            break
        say("ok")
    with share._cond:
        share.hung = False
        share.lag = share.slow = 0.0
        share._cond.notify_all()
    # libfuse's own handler ends its loop and unmounts.
    os.kill(os.getpid(), signal.SIGTERM)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: stalling-share.py SOURCE MOUNTPOINT")
    source, mountpoint = sys.argv[1], sys.argv[2]
    share = StallingShare(source)
    threading.Thread(target=commands, args=(share, mountpoint), daemon=True).start()
    fusepy.FUSE(share, mountpoint, foreground=True, ro=True, intr=True, direct_io=True,
                entry_timeout=0, attr_timeout=0, negative_timeout=0, use_ino=True)


if __name__ == "__main__":
    main()
