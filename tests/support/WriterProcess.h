// The replacing writer in a process of its own (tests/codeccommon/ReplacingFileHelper.cpp), so a
// test can kill it in the middle of a write or run it as another user.
#pragma once

#include <csignal>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tb::test {

class WriterProcess {
public:
    // The helper beside the running test program.
    static std::string helperPath()
    {
        char self[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
        return path.substr(0, path.rfind('/') + 1) + "replacing_file_helper";
    }

    // Runs the helper with `arguments`; as the user and group `uid` when given (needs root).
    explicit WriterProcess(const std::vector<std::string> &arguments, std::optional<uid_t> uid = {})
    {
        const std::string program = helperPath();
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0))
                ::_exit(126);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~WriterProcess()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0)
            ::close(out_);
    }
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;

    pid_t pid() const { return pid_; }

    // The next line it printed, without its end; empty when it ended first.
    std::string readLine()
    {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Kills it at once, as a crash would, and waits until it is gone.
    void killNow()
    {
        ::kill(pid_, SIGKILL);
        wait();
    }

    // Waits for its end; its exit code, or -1 when it did not exit by itself.
    int wait()
    {
        int status = 0;
        if (!ended_) {
            ::waitpid(pid_, &status, 0);
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exitCode_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

} // namespace tb::test
