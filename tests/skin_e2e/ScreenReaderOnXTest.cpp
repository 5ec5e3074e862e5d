// The main window as a screen reader sees it: on a virtual X display, with the program's AT-SPI
// bridge on, walked over the AT-SPI bus by python3-pyatspi. ctest runs this program under
// dbus-run-session, so it has a session bus of its own, where at-spi2-core's bus starts on demand.
#include "app/MainLayout.h"
#include "lists/ConversionLists.h"
#include "player/VolumeControl.h"
#include "skin/BMPSlider.h"
#include "skin/MorphButton.h"
#include "support/AppFixture.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "toolkit/CheckListBox.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

using namespace tb;

namespace {

// Suite-wide state set up once in SetUpTestSuite; atSpiBus records whether the accessibility bus
// answered, so each test can fail at once with a message.
test::XServer *server = nullptr;
bool atSpiBus = false;
test::TempDir *runtime = nullptr;

// Waits ten seconds by default, longer than the other file's waitFor, since the accessibility bus
// starts on demand; the condition is checked once more at the end.
template <typename Condition> bool waitFor(Condition condition, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// One node of the tree the walker printed, with the path of roles and names that leads to it.
struct SeenNode {
    // Filled from the walker's JSON keys of the same names; value and actions stay as JSON because
    // only some roles carry them.
    QString role, name, description;
    QStringList states;
    QJsonObject value;
    QJsonArray actions;
    QJsonArray children;
};

// Depth-first, each node before its children, so out.front() is the node passed in: the walk's
// root, or one list child in ReadsTheFilesOfAListWithTheirCheckStates.
void flatten(const QJsonObject &node, std::vector<SeenNode> &out)
{
    // States are left empty here and filled below, as the JSON array of strings must be turned
    // into a QStringList one entry at a time.
    SeenNode seen{node["role"].toString(), node["name"].toString(), node["description"].toString(), {},
                  node["value"].toObject(), node["actions"].toArray(), node["children"].toArray()};
    for (const QJsonValue &s : node["states"].toArray())
        seen.states << s.toString();
    out.push_back(seen);
    for (const QJsonValue &child : seen.children)
        flatten(child.toObject(), out);
}

class ScreenReader : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new test::XServer;
        qputenv("DISPLAY", server->display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The bridge answers screen readers without waiting for the desktop to ask for them.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // A runtime folder of its own: the AT-SPI bus puts its socket there, and test programs
        // running side by side must not share one.
        runtime = new test::TempDir;
        // The runtime folder is made owner-only, as the XDG base directory rules ask of a runtime
        // directory.
        QFile::setPermissions(runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
        // The AT-SPI bus runs before the program starts, as on a desktop: asking the session bus
        // for its address starts at-spi2-core's launcher, with this runtime folder and display.
        dbusSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.UpdateActivationEnvironment",
                  "dict:string:string:XDG_RUNTIME_DIR," + runtime->path() + ",DISPLAY," + server->display()});
        // Asking for the address starts the accessibility bus; a reply containing a unix socket
        // address is taken as proof it runs.
        atSpiBus = dbusSend({"--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"}).contains("unix:");
    }
    // Returns the printed reply, or nothing when the call fails or runs past 30 seconds.
    static QString dbusSend(const QStringList &call)
    {
        QProcess send;
        send.start("dbus-send", QStringList{"--session", "--print-reply"} + call);
        send.waitForFinished(30000);
        return QString::fromLocal8Bit(send.readAllStandardOutput());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        delete runtime;
        runtime = nullptr;
    }
    void SetUp() override
    {
        // Each precondition is checked before the window is built, so a missing display, session
        // bus or accessibility bus fails the test with its cause.
        ASSERT_FALSE(server->display().isEmpty()) << "Xvfb did not start";
        ASSERT_FALSE(qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) << "run under dbus-run-session";
        ASSERT_TRUE(atSpiBus) << "the AT-SPI bus did not start";
        fixture = std::make_unique<test::AppFixture>();
        frm = &fixture->create();
        frm->show();
        ASSERT_TRUE(waitFor([this] { return frm->isVisible() && frm->windowHandle()->isExposed(); }));
        // The bridge reaches the AT-SPI bus (started on demand) on its own time.
        ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); })) << "the AT-SPI bridge is off";
    }
    void TearDown() override { fixture.reset(); }

    // Runs the walker while the program goes on answering it; returns its exit status.
    int walker(const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess walk;
        walk.start("/usr/bin/python3", QStringList{TB_ATSPI_WALK, "Tonebridge"} + arguments);
        EXPECT_TRUE(walk.waitForStarted());
        waitFor([&walk] { return walk.state() == QProcess::NotRunning; }, 60000);
        const QByteArray errors = walk.readAllStandardError();
        if (!errors.isEmpty())
            std::cerr << errors.toStdString();
        if (output)
            *output = walk.readAllStandardOutput();
        return walk.exitStatus() == QProcess::NormalExit ? walk.exitCode() : -1;
    }
    // Flattens the walker's tree so tests can search every node by role and name.
    std::vector<SeenNode> walk()
    {
        QByteArray json;
        EXPECT_EQ(walker({"walk"}, &json), 0) << "the program is not in the AT-SPI registry";
        std::vector<SeenNode> nodes;
        flatten(QJsonDocument::fromJson(json).object(), nodes);
        return nodes;
    }
    // Returns pointers into nodes, valid only while that vector lives and is not changed.
    static std::vector<const SeenNode *> named(const std::vector<SeenNode> &nodes, const QString &role, const QString &name)
    {
        std::vector<const SeenNode *> found;
        for (const SeenNode &n : nodes)
            if (n.role == role && n.name == name)
                found.push_back(&n);
        return found;
    }
    // The controls a screen reader cannot name: focusable, and nameless.
    static QStringList nameless(const std::vector<SeenNode> &nodes)
    {
        QStringList out;
        for (const SeenNode &n : nodes)
            if (n.states.contains("focusable") && n.name.isEmpty())
                out << n.role;
        return out;
    }

    std::unique_ptr<test::AppFixture> fixture;
    TMainFrm *frm = nullptr;
};

TEST_F(ScreenReader, FindsEveryControlNamedWithItsRole)
{
    const std::vector<SeenNode> nodes = walk();
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front().role, "application");
    EXPECT_EQ(named(nodes, "frame", "Tonebridge").size(), 1u) << "the window";

    struct Expected {
        QString role, name;
        int count;
    };
    std::vector<Expected> table;
    std::map<QString, int> hints;
    // Counting hints lets a hint used by several skin buttons expect that many push buttons with
    // the same name.
    for (const ButtonPlace &place : mainButtonPlaces())
        ++hints[place.hint]; // "Help", "Minimize" and "Close" are on the skin twice
    for (const auto &[hint, count] : hints)
        table.push_back({"push button", hint, count});
    table.push_back({"page tab", "MP3 to WAV", 1});
    table.push_back({"page tab", "WAV to MP3", 1});
    table.push_back({"list", "MP3 to WAV", 1});
    table.push_back({"list", "WAV to MP3", 1});
    table.push_back({"slider", "Position", 1});
    table.push_back({"slider", "Volume", 1});
    table.push_back({"label", "Ready... Show current status here.", 1});
    table.push_back({"label", "00:00:00", 2});
    for (const Expected &e : table) {
        const auto found = named(nodes, e.role, e.name);
        EXPECT_EQ(int(found.size()), e.count) << e.role.toStdString() << " \"" << e.name.toStdString() << "\"";
        // The WAV to MP3 list lies behind the selected tab, so it and the labels are not required
        // to be showing.
        const bool behind = e.role == "list" && e.name == "WAV to MP3";
        for (const SeenNode *n : found) {
            if (e.role != "label" && !behind) {
                EXPECT_TRUE(n->states.contains("showing")) << e.name.toStdString() << " is on the screen";
            }
        }
    }
    EXPECT_EQ(nameless(nodes), QStringList{}) << "every control the keyboard reaches has a name";

    // The buttons are pressed by a screen reader and tell their shortcut.
    const SeenNode *add = named(nodes, "push button", "Add files to current list.").front();
    ASSERT_FALSE(add->actions.isEmpty());
    EXPECT_EQ(add->actions[0].toObject()["name"].toString(), "Press");
    EXPECT_EQ(add->actions[0].toObject()["keys"].toString(), "Ctrl+O");

    // The sliders tell their values and ranges; the tab in front is selected.
    const SeenNode *volume = named(nodes, "slider", "Volume").front();
    EXPECT_EQ(volume->value["current"].toDouble(), 100);
    EXPECT_EQ(volume->value["minimum"].toDouble(), 0);
    EXPECT_EQ(volume->value["maximum"].toDouble(), 100);
    EXPECT_EQ(volume->value["increment"].toDouble(), 10);
    EXPECT_TRUE(named(nodes, "page tab", "MP3 to WAV").front()->states.contains("selected"));
    EXPECT_FALSE(named(nodes, "page tab", "WAV to MP3").front()->states.contains("selected"));
    EXPECT_FALSE(named(nodes, "slider", "Position").front()->states.contains("enabled")) << "nothing plays";
}

TEST_F(ScreenReader, ReadsTheFilesOfAListWithTheirCheckStates)
{
    // File contents of 5 and 3 bytes give the sizes in the row names, and the last argument sets
    // each row's check state.
    frm->lists().AppendFile(dwMp3ToWav, fixture->folder.write("first.mp3", "12345"), true);
    frm->lists().AppendFile(dwMp3ToWav, fixture->folder.write("second.mp3", "123"), false);
    const std::vector<SeenNode> nodes = walk();
    const auto list = named(nodes, "list", "MP3 to WAV");
    ASSERT_EQ(list.size(), 1u);
    std::vector<SeenNode> rows;
    // Each child is flattened on its own and only its first node is kept, so rows are the list's
    // direct items and nothing nested below them.
    for (const QJsonValue &child : list.front()->children) {
        std::vector<SeenNode> one;
        flatten(child.toObject(), one);
        if (one.front().role == "list item")
            rows.push_back(one.front());
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "first.mp3 -- 5Bytes");
    EXPECT_EQ(rows[1].name, "second.mp3 -- 3Bytes");
    EXPECT_TRUE(rows[0].states.contains("checked"));
    EXPECT_FALSE(rows[1].states.contains("checked"));
}

TEST_F(ScreenReader, AControlWithoutANameIsFound)
{
    // The walk must be able to fail: the volume slider with its name taken away.
    frm->trkVolume->setAccessibleName(QString());
    EXPECT_EQ(nameless(walk()), QStringList{"slider"});
}

TEST_F(ScreenReader, PressesAButtonAndMovesTheVolumeAsTheUserWould)
{
    // Queues the file the Add command's open dialog is to answer with, so pressing Add adds
    // exactly one file.
    fixture->dialogs.openAnswers.push_back({fixture->folder.write("song.mp3", "abc")});
    EXPECT_EQ(walker({"press", "push button", "Add files to current list."}), 0);
    EXPECT_TRUE(waitFor([this] { return frm->lstMp3Wav->count() == 1; })) << "the Add command ran";

    EXPECT_EQ(walker({"set-value", "slider", "Volume", "40"}), 0);
    EXPECT_TRUE(waitFor([this] { return frm->trkVolume->Value() == 40; }));
    // A volume of 40 must reach the mixer as 40 % of 65535, 26214, on the left channel.
    EXPECT_EQ(frm->Mixer().GetLineVolume(static_cast<int16_t>(frm->volume().VolumeLine()), 0).left, 26214u)
        << "through the slider's own handler, to the mixer";

    EXPECT_EQ(walker({"press", "page tab", "WAV to MP3"}), 0);
    EXPECT_TRUE(waitFor([this] { return frm->state().DoWhat == dwWavToMp3; }));
    // An exit code of 3 is the walker's answer when no control matches.
    EXPECT_EQ(walker({"press", "push button", "No Such Control"}), 3);
}

TEST_F(ScreenReader, ReadsWhereTheKeyboardIs)
{
    // Focus starts on the MP3 list; two Tabs must reach the options button, passing the volume
    // slider and skipping the position slider.
    server->xdotool({"windowfocus", "--sync", QString::number(frm->winId())});
    ASSERT_TRUE(waitFor([this] { return frm->isActiveWindow(); }));
    ASSERT_EQ(QApplication::focusWidget(), frm->lstMp3Wav);
    server->xdotool({"key", "--window", QString::number(frm->winId()), "Tab"});
    ASSERT_TRUE(waitFor([this] { return QApplication::focusWidget() == frm->trkVolume; }));
    server->xdotool({"key", "--window", QString::number(frm->winId()), "Tab"});
    ASSERT_TRUE(waitFor([this] { return QApplication::focusWidget() == frm->button("btnOptions"); }))
        << "past the position slider, which is off while nothing plays";
    QStringList focused;
    for (const SeenNode &n : walk())
        if (n.states.contains("focused"))
            focused << n.role + ": " + n.name;
    EXPECT_EQ(focused, QStringList{"push button: Options..."});
}

TEST_F(ScreenReader, HearsOfAMovedSliderAPressedButtonAndAnotherTab)
{
    // Static because the update handler is a plain function pointer, which a capturing lambda
    // cannot become; it is cleared first as it outlives each run.
    static std::vector<std::pair<QObject *, QAccessible::Event>> events;
    events.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) { events.emplace_back(event->object(), event->type()); });
    frm->trkVolume->setValue(30);
    frm->button("btnStop")->click();
    frm->btnWavMp3->click();
    // The handler is removed before checking, so no later event adds to the record.
    QAccessible::installUpdateHandler(nullptr);
    auto heard = [](QObject *object, QAccessible::Event type) {
        // Counts exact object and event pairs; each is expected once, so a repeated notice fails
        // as surely as a missing one.
        return std::count(events.begin(), events.end(), std::pair{object, type});
    };
    EXPECT_EQ(heard(frm->trkVolume, QAccessible::ValueChanged), 1);
    EXPECT_EQ(heard(frm->button("btnStop"), QAccessible::StateChanged), 1) << "pressed";
    EXPECT_EQ(heard(frm->btnMp3Wav, QAccessible::StateChanged), 1) << "no longer selected";
    EXPECT_EQ(heard(frm->btnWavMp3, QAccessible::StateChanged), 1) << "selected";
}

} // namespace
