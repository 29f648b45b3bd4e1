#pragma once
// What a worker writes on standard error while it runs one mission (the
// data layer's and the driver's messages, the author's warnings), kept in a
// file of that mission: while an object lives, file descriptor 2 of the
// process is a pipe whose bytes a thread copies into the file, up to a
// bound; the rest is counted and dropped, so a chatty mission never blocks
// on its own messages and never fills the disk. The file is made at the
// first byte (a mission that says nothing leaves none), the user's only,
// never through a link: a new regular file, or nothing kept when anything
// of that name is there already. The object's end puts the former standard error
// back; every byte written before that is in the file by then.
//
// One object at a time per process, on the thread that runs the mission.
#include <QString>

#include <atomic>
#include <thread>

class HMissionStderr
{
public:
    static constexpr qint64 DefaultLimit = 256 * 1024;

    // The file of a mission: "stderr_<id>.txt" in its marker folder (the
    // folder of its start and finish markers under the export root).
    static QString path(const QString &platformPath, const QString &missionId);

    // Starts the capture into path; when the pipe cannot be made, standard
    // error stays as it is and nothing is captured. passOn: every byte also
    // goes on to the former standard error, unbounded as before (a program
    // whose caller reads its standard error, the one-shot worker).
    explicit HMissionStderr(const QString &path, bool passOn = false,
                            qint64 limit = DefaultLimit);
    ~HMissionStderr();
    HMissionStderr(const HMissionStderr &) = delete;
    HMissionStderr &operator=(const HMissionStderr &) = delete;

    bool isCapturing() const { return m_savedFd >= 0; }

private:
    void copy();

    QByteArray m_path;
    bool m_passOn;
    qint64 m_limit;
    int m_savedFd = -1;
    int m_readFd = -1;
    std::atomic<bool> m_ending{false};
    std::thread m_reader;
};
