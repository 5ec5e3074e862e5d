// What a start reads from its command line, and the message a later start hands to the running one.
#include "desktop/CommandLine.h"
#include "desktop/SingleInstance.h"
#include "platform/FileSystem.h"
#include "platform/PathBytes.h"
#include "support/TestApplication.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tb;
using tb::test::coreApplication;
using tb::test::waitUntil;

namespace {

TEST(CommandLine, NamesBecomeAbsolutePathsFromTheWorkingFolder)
{
    const QStringList names{"song.mp3", "sub/../take.wav", "/abs/x.mp2", "Music/", "file:///home/u/My%20Song.mp3",
                            "file://otherhost/share/a.mp3", "", "sp ace.wav", "file://localhost/srv/b.wav"};
    // Of the nine names, the empty one and the address on another host give no path, so seven come
    // back in the given order; a file address on localhost counts as local, "sub/.." folds away, a
    // trailing slash is dropped and %20 becomes a space.
    EXPECT_EQ(CommandLinePaths(names, "/home/u/work"),
              (QStringList{"/home/u/work/song.mp3", "/home/u/work/take.wav", "/abs/x.mp2", "/home/u/work/Music",
                           "/home/u/My Song.mp3", "/home/u/work/sp ace.wav", "/srv/b.wav"}));
}

TEST(CommandLine, NamesThatAreNotUtf8KeepTheirBytes)
{
    // ParseCommandLine takes the application instance, so one must exist before the call.
    coreApplication();
    const std::string latin1 = "caf\xE9.mp3";
    const std::string folder = "/m/\xFC/";
    // The first word is the program's own name and gives no path, so four words give three paths.
    std::vector<std::string> words{"kestrel", latin1, folder + "a.wav", "file:///srv/%E9t%E9.mp3"};
    std::vector<char *> argv;
    // argv points into the strings' own buffers, so words must outlive the call.
    for (std::string &w : words)
        argv.push_back(w.data());
    const QStringList paths = ParseCommandLine(*QCoreApplication::instance(), static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(paths.size(), 3);
    // Comparing bytes rather than QStrings shows the 0xE9 byte came through as it was; a relative
    // name is joined to the working folder.
    EXPECT_EQ(pathToStdBytes(paths[0]), pathToStdBytes(workingFolder()) + "/" + latin1);
    EXPECT_EQ(pathToStdBytes(paths[1]), folder + "a.wav");
    // Percent escapes in a file address decode to raw bytes, here %E9 to the single byte E9, not
    // to a UTF-8 character.
    EXPECT_EQ(pathToStdBytes(paths[2]), "/srv/\xE9t\xE9.mp3");
}

TEST(HandOver, NamesThatAreNotUtf8TravelAsTheirBytes)
{
    const QStringList files{pathFromBytes("/m/caf\xE9.mp3"), pathFromBytes("/\xFF\xFE.wav"), "/ok/\u00e9.mp3"};
    const QByteArray message = SingleInstance::EncodeHandOver(files);
    // Each path travels as its raw bytes ended by a NUL, so a name that is not UTF-8 is not
    // re-encoded on the way.
    EXPECT_TRUE(message.contains(QByteArray("/m/caf\xE9.mp3") + '\0'));
    QStringList back;
    EXPECT_EQ(SingleInstance::DecodeHandOver(message, back), SingleInstance::Decoded::Complete);
    EXPECT_EQ(back, files);
}

TEST(HandOver, FilesTravelIntactThroughTheMessage)
{
    // A newline inside a path must survive, so the message cannot rely on line ends to separate
    // paths.
    const QStringList files{"/a/b.mp3", "/m/Ünïcödé ♪.wav", "/new\nline.mp3", "/x"};
    QStringList back;
    EXPECT_EQ(SingleInstance::DecodeHandOver(SingleInstance::EncodeHandOver(files), back),
              SingleInstance::Decoded::Complete);
    EXPECT_EQ(back, files);
    // Decoding an empty list also empties back, replacing the four files left from the call above.
    EXPECT_EQ(SingleInstance::DecodeHandOver(SingleInstance::EncodeHandOver({}), back),
              SingleInstance::Decoded::Complete);
    EXPECT_TRUE(back.isEmpty()) << "a start without files only brings the window forward";
}

TEST(HandOver, APartialMessageWaitsForTheRest)
{
    const QByteArray whole = SingleInstance::EncodeHandOver({"/a/b.mp3", "/c.wav"});
    QStringList back;
    // Every proper prefix, from zero bytes to one short of the whole, must read as Incomplete and
    // never Invalid, so the running side keeps reading until the rest arrives.
    for (qsizetype n = 0; n < whole.size(); ++n)
        EXPECT_EQ(SingleInstance::DecodeHandOver(whole.left(n), back), SingleInstance::Decoded::Incomplete) << n;
}

TEST(HandOver, ForeignOrDamagedMessagesAreRefused)
{
    const QByteArray good = SingleInstance::EncodeHandOver({"/a.mp3"});
    // A different protocol, an unknown version, a negative, non-numeric or overflowing size, and a
    // size of 64 MiB must all be refused.
    const QByteArray cases[] = {
        "GET / HTTP/1.1\r\n",
        "tonebridge-open-2\n0\n",
        "tonebridge-open-1\n-1\n",
        "tonebridge-open-1\nabc\n",
        "tonebridge-open-1\n99999999999999999999999\n",
        "tonebridge-open-1\n123456789012345678901234567890",  // a size line that never ends
        "tonebridge-open-1\n3\nabc",                          // a path without its end
        good + "more",                                         // more than announced
        "tonebridge-open-1\n" + QByteArray::number(64 * 1024 * 1024) + "\n",
    };
    for (const QByteArray &message : cases) {
        // back starts non-empty so the check below shows a refused message clears it.
        QStringList back{"stale"};
        EXPECT_EQ(SingleInstance::DecodeHandOver(message, back), SingleInstance::Decoded::Invalid) << message.left(60).constData();
        EXPECT_TRUE(back.isEmpty());
    }
}

// The running program's side of the socket, with a later start in a thread of its own (its
// hand-over waits for the answer, which the running side gives from its event loop).
class LiveHandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        coreApplication();
        // With no files and a fresh folder this object becomes the listening side; each test plays
        // the later start.
        ASSERT_EQ(running.claim({}), SingleInstance::Role::First);
        QObject::connect(&running, &SingleInstance::filesReceived, [this](const QStringList &files) { received << files; });
    }
    SingleInstance::Role handOver(const QStringList &files)
    {
        SingleInstance::Role role = SingleInstance::Role::NoAnswer;
        // role is written by the thread and read only after join; joining before waitUntil would
        // stall, since the answer needs this thread's events.
        std::thread later([&] { role = SingleInstance(folder.path()).claim(files); });
        waitUntil([&] { return !received.isEmpty(); }, 20000);
        later.join();
        return role;
    }
    // The socket entries under /proc/self/fd are links to no real file, which QDir lists only with
    // System.
    static int openDescriptors() { return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files).size()); }

    tb::test::TempDir folder;
    // Declared after folder, so the folder exists when this is built.
    SingleInstance running{folder.path()};
    QList<QStringList> received;
};

TEST_F(LiveHandOver, NamesThatAreNotUtf8ReachTheRunningProgramUnchanged)
{
    const QStringList files{pathFromBytes("/m/caf\xE9.mp3"), "/m/plain.wav"};
    EXPECT_EQ(handOver(files), SingleInstance::Role::HandedOver);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], files);
}

TEST_F(LiveHandOver, IdleAndExcessConnectionsAreClosed)
{
    // The test expects no more than 4 connections held at once.
    running.setLimits(4, 300);
    // Taken before any client exists, so afterwards exactly the 200 client ends should be added.
    const int before = openDescriptors();
    const std::string path = SingleInstance::SocketPath(folder.path()).toStdString();
    std::vector<int> clients;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte fewer than sun_path keeps the zero-filled address NUL-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (int i = 0; i < 200; ++i) {
        // Without blocking: while the program's queue of new connections is full, it gets a turn.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        while (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            // A nonblocking connect fails with EAGAIN while the listen queue is full; any other
            // error fails the test.
            ASSERT_EQ(errno, EAGAIN) << i;
            // Letting the running side accept and close connections frees the queue for the next
            // try.
            QCoreApplication::processEvents();
        }
        clients.push_back(fd);
    }
    // Never more than the limit are held, and the silent ones go after the idle time.
    int most = 0;
    waitUntil([&] {
        most = std::max(most, running.connectionCount());
        // The peak is sampled on every poll while waiting for the program to hold none.
        return running.connectionCount() == 0 && openDescriptors() <= before + 200;
    }, 20000);
    EXPECT_LE(most, 4);
    EXPECT_EQ(running.connectionCount(), 0);
    EXPECT_EQ(openDescriptors(), before + 200) << "only the clients' own ends are open";
    for (int fd : clients) {
        char byte;
        // recv returning 0 means the program shut its end; an open but silent connection would
        // give -1 instead of blocking.
        EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "closed by the program";
        ::close(fd);
    }
    // A real later start is still served.
    EXPECT_EQ(handOver({"/m/a.mp3"}), SingleInstance::Role::HandedOver);
    // received is compared whole, so none of the 200 silent clients may have produced a delivery.
    EXPECT_EQ(received, QList<QStringList>{QStringList{"/m/a.mp3"}});
}

TEST(HandOver, OneSocketPerProgramFolderInTheRuntimeFolder)
{
    const QString a = SingleInstance::SocketPath("/home/u/.local/share/tonebridge/");
    // A trailing slash does not change the socket, so both spellings of one folder share it.
    EXPECT_EQ(a, SingleInstance::SocketPath("/home/u/.local/share/tonebridge"));
    EXPECT_NE(a, SingleInstance::SocketPath("/opt/tonebridge/"));
    EXPECT_TRUE(a.contains("/tonebridge-"));
    // sun_path holds 108 bytes on Linux, so the path must stay shorter than that.
    EXPECT_LT(a.toUtf8().size(), 100) << "fits a local socket address";
}

} // namespace
