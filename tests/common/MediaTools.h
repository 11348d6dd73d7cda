#pragma once
// Runs Debian's ffprobe and ffmpeg on a movie the program wrote, without a
// shell: what ffprobe reports (its warnings included) and the frames ffmpeg
// decodes. Tests skip when the tools are missing.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "common/FileBytes.h"

namespace gytest {

inline bool HaveFfmpegTools()
{
    return ::access("/usr/bin/ffprobe", X_OK) == 0 && ::access("/usr/bin/ffmpeg", X_OK) == 0;
}

// Runs the program with the arguments; its standard output and error in
// output. True when it exits with 0.
inline bool RunMediaTool(const std::vector<std::string>& args, std::string& output)
{
    output.clear();
    int fds[2];
    if (args.empty() || ::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ffprobe's "key=value" lines of the first video stream and the container
// (codec_name, pix_fmt, width, height, r_frame_rate, nb_read_frames,
// duration), preceded by any warning it prints.
inline std::string ProbeMovie(const std::string& path)
{
    std::string out;
    RunMediaTool({"/usr/bin/ffprobe", "-v", "warning", "-select_streams", "v:0", "-count_frames", "-show_entries",
                  "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames:format=duration", "-of",
                  "default=noprint_wrappers=1", path},
                 out);
    return out;
}

// The movie's frames decoded as raw pixels of the format (e.g. "bgr24",
// top row first), one after the other; warnings in log.
inline bool DecodeMovie(const std::string& path, const std::string& pixelFormat, const std::string& rawPath,
                        std::vector<std::uint8_t>& pixels, std::string& log)
{
    pixels.clear();
    if (!RunMediaTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "warning", "-y", "-i", path, "-f", "rawvideo",
                       "-pix_fmt", pixelFormat, rawPath},
                      log))
        return false;
    std::ifstream in(rawPath, std::ios::binary);
    const std::string bytes = StreamBytes(in);
    pixels.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace gytest
