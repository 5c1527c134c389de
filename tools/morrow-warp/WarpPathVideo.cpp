// The video of a camera path: frames piped to the ffmpeg program, started without a shell so
// that no file name is ever interpreted.
#include "WarpPath.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared for posix_spawnp below, so ffmpeg starts with this process's environment, PATH
// included.
extern char** environ;

// Walks PATH entry by entry, with an empty entry meaning the current folder and /usr/bin:/bin used
// when PATH is unset. Only a regular file this process may execute counts.
bool CVideoPipe::IsAvailable() {
    const char* pszPath = std::getenv("PATH");
    std::string strPath = pszPath ? pszPath : "/usr/bin:/bin";
    size_t nStart = 0;
    for (;;) {
        const size_t nEnd = strPath.find(':', nStart);
        // On the last entry nEnd is npos and substr takes the rest; "/a::/b" yields "/a", "" (read
        // as "."), then "/b".
        std::string strDir = strPath.substr(nStart, nEnd - nStart);
        if (strDir.empty())
            strDir = ".";
        const std::string strFile = strDir + "/ffmpeg";
        struct stat info;
        if (::stat(strFile.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(strFile.c_str(), X_OK) == 0)
            return true;
        if (nEnd == std::string::npos)
            return false;
        nStart = nEnd + 1;
    }
}

bool CVideoPipe::Open(const std::string& strOut, int nWidth, int nHeight, double dFps,
                      std::string& strError) {
    int fds[2];
    if (::pipe(fds) != 0) {
        strError = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    // 641 by 480 at 29.97 frames a second gives "641x480" and "29.97"; the pad filter then makes
    // the video 642 by 480.
    char szSize[64], szRate[64];
    std::snprintf(szSize, sizeof szSize, "%dx%d", nWidth, nHeight);
    std::snprintf(szRate, sizeof szRate, "%.6g", dFps);
    // Even sides for the usual 4:2:0 encoders: a column or row of black is added when odd.
    std::vector<std::string> args = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgb24",
                                     "-s",
                                     szSize,
                                     "-r",
                                     szRate,
                                     "-i",
                                     "-",
                                     "-vf",
                                     "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                     "-pix_fmt",
                                     "yuv420p",
                                     strOut};
    // argv points into the strings of args, so args must live until posix_spawnp returns.
    std::vector<char*> argv;
    for (std::string& str : args)
        argv.push_back(str.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the read end becomes stdin, which ffmpeg reads as "-i -". Both original ends
    // are closed there, so no write end stays open in ffmpeg and it sees end of input once this
    // process closes fds[1].
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int nError = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (nError != 0) {
        ::close(fds[1]);
        strError = std::string("cannot start ffmpeg: ") + std::strerror(nError);
        return false;
    }
    // A write to an ffmpeg that has stopped fails with EPIPE instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    m_nFd = fds[1];
    m_nPid = pid;
    return true;
}

// A pipe write may take fewer bytes than asked, so the loop sends the rest and retries after
// EINTR. Any other failure leaves the frame partly sent.
bool CVideoPipe::Write(const unsigned char* pRgb, size_t nBytes) {
    while (nBytes > 0) {
        const ssize_t nDone = ::write(m_nFd, pRgb, nBytes);
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone <= 0)
            return false;
        pRgb += nDone;
        nBytes -= static_cast<size_t>(nDone);
    }
    return true;
}

// Closing the write end first ends ffmpeg's input so it can finish the file; waitpid then reaps
// it.
bool CVideoPipe::Close(std::string& strError) {
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = -1;
    // Also reached when Open never succeeded, or on a second call.
    if (m_nPid < 0)
        return true;
    int nStatus = 0;
    while (::waitpid(m_nPid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    m_nPid = -1;
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)
        return true;
    strError = WIFEXITED(nStatus) ? "ffmpeg failed (exit " + std::to_string(WEXITSTATUS(nStatus)) +
                                        "; its message is above)"
                                  : std::string("ffmpeg was stopped by a signal");
    return false;
}

// Reaps ffmpeg when Close was not called, as on an early return, discarding its message.
CVideoPipe::~CVideoPipe() {
    std::string strIgnored;
    Close(strIgnored);
}
