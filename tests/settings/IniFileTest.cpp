/*
 * Checks the INI reading and writing of TBigIniFile and TBiggerIniFile against real files in a
 * temporary folder. Each test writes raw bytes, opens them, and compares either a read or the
 * exact bytes a rewrite leaves on disk. The table-driven suites fix the parsing rules: only CR
 * ends a line, names ignore case, values are not trimmed and, by default, the first duplicate
 * wins. They also fix integer conversion. The single tests cover the layout UpdateFile writes,
 * when it skips writing, how it replaces the file on disk, what the destructor flushes, and the
 * file name TAppIniFile derives.
 */
#include "settings/BigIniFile.h"
#include "platform/Exception.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using tb::TBigIniFile;
using tb::TBiggerIniFile;
using tb::test::TempDir;

namespace {

// One INI text, one read, one expected answer.
struct ReadCase {
    // Serves both as the failure message and, after the renaming in the name generator below, as
    // the gtest parameter name.
    const char *name;
    // Raw bytes written unchanged, so CR, LF and 0x1A reach the parser exactly as listed in each
    // case.
    QByteArray file;
    const char *section;
    const char *key;
    const char *expected; // ReadString with the default "<default>"
};

// Carries no state of its own; every case makes its own TempDir, so no file is shared between
// cases.
class IniReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTable, ReadsTheValueTheRulesGive)
{
    const ReadCase &c = GetParam();
    TempDir dir;
    // dir.write returns the path of the file it created, which the constructor loads at once.
    TBiggerIniFile ini(dir.write("a.ini", c.file));
    // The expected text is decoded as UTF-8 so the non-ASCII section case compares characters, not
    // bytes. Getting "<default>" back means the key was not found, which differs from the empty
    // string the empty-value case returns.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), QString::fromUtf8(c.expected)) << c.name;
}

// Only CR ends a line, and an LF right after it belongs to that line end. So in the LF-only case
// the whole file is a single line that is no section header, while an LF inside a CRLF line stays
// in the value. Reading stops at 0x1A: text before it on the same line survives, but the key m
// after it is never seen.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTable,
    ::testing::Values(
        ReadCase{"plain value", "[S]\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"section and key ignore case", "[Sect]\r\nKey=v\r\n", "sECT", "kEY", "v"},
        ReadCase{"value keeps further equals", "[S]\r\nk=a=b=c\r\n", "S", "k", "a=b=c"},
        ReadCase{"value is not trimmed", "[S]\r\nk= v \r\n", "S", "k", " v "},
        ReadCase{"quotes stay", "[S]\r\nk=\"v\"\r\n", "S", "k", "\"v\""},
        ReadCase{"blank before equals is part of the key", "[S]\r\nk =v\r\n", "S", "k", "<default>"},
        ReadCase{"key with its blank matches", "[S]\r\nk =v\r\n", "S", "k ", "v"},
        ReadCase{"first of duplicate keys", "[S]\r\nk=1\r\nk=2\r\n", "S", "k", "1"},
        ReadCase{"line without equals never matches", "[S]\r\nk\r\nk=2\r\n", "S", "k", "2"},
        ReadCase{"LF alone is text", "[S]\nk=v\n", "S", "k", "<default>"},
        ReadCase{"LF inside a line", "[S]\r\nk=a\nb\r\n", "S", "k", "a\nb"},
        ReadCase{"CR alone ends a line", "[S]\rk=v\r", "S", "k", "v"},
        ReadCase{"no final line end", "[S]\r\nk=v", "S", "k", "v"},
        ReadCase{"0x1A ends the file", QByteArray("[S]\r\nk=v\r\nj=w\x1A\r\nm=x\r\n"), "S", "m", "<default>"},
        ReadCase{"text before 0x1A is kept", QByteArray("[S]\r\nk=v\x1A" "tail\r\n"), "S", "k", "v"},
        ReadCase{"lines before the first section drop", "k=v\r\n[S]\r\nj=w\r\n", "S", "k", "<default>"},
        ReadCase{"empty brackets are a section", "[]\r\nk=v\r\n", "", "k", "v"},
        ReadCase{"section name not trimmed", "[ S ]\r\nk=v\r\n", "S", "k", "<default>"},
        ReadCase{"section name with blanks", "[ S ]\r\nk=v\r\n", " S ", "k", "v"},
        ReadCase{"first of duplicate sections", "[S]\r\nk=1\r\n[s]\r\nk=2\r\nj=3\r\n", "S", "k", "1"},
        ReadCase{"keys of a dropped duplicate are gone", "[S]\r\nk=1\r\n[s]\r\nj=3\r\n", "S", "j", "<default>"},
        ReadCase{"comment lines kept but not keys", "[S]\r\n;k=1\r\nk=2\r\n", "S", "k", "2"},
        ReadCase{"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
        ReadCase{"non-ASCII section ignores case", "[ÄRGER]\r\nk=v\r\n", "ärger", "k", "v"},
        ReadCase{"missing section", "[S]\r\nk=v\r\n", "T", "k", "<default>"}),
    [](const auto &info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes '_'; "plain value" turns into "plain_value".
        std::string n = info.param.name;
        // The cast keeps bytes above 127, such as those of UTF-8 text, from reaching isalnum as
        // negative values, which the C library does not accept.
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The text written after "k=" and the number ReadInteger should give for it when the default is
// -7.
struct IntegerCase {
    const char *value;
    int32_t expected; // with default -7
};

// gtest uses this printer for parameters, so a failing case shows its input text instead of the
// struct's raw bytes.
void PrintTo(const IntegerCase &c, std::ostream *os) { *os << '"' << c.value << '"'; }

class IniIntegerTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTable, ConvertsOrGivesTheDefault)
{
    TempDir dir;
    // Builds "[S]\r\nk=<value>\r\n", so the value is exactly the case's text, including leading or
    // trailing blanks.
    QByteArray file = QByteArray("[S]\r\nk=") + GetParam().value + "\r\n";
    TBiggerIniFile ini(dir.write("a.ini", file));
    EXPECT_EQ(ini.ReadInteger("S", "k", -7), GetParam().expected) << GetParam().value;
}

// Hexadecimal may be written with 0x, 0X, $ or a bare x, so "x10" is 16. A sign may come first
// ("-$10" is -16) and leading blanks are skipped, but trailing text fails. Decimal must fit 32
// bits signed: 2147483648 falls back to -7. Hex is taken as a 32-bit pattern, so "$FFFFFFFF" gives
// -1 while "$100000000" needs 33 bits and falls back.
INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTable,
                         ::testing::Values(IntegerCase{"42", 42}, IntegerCase{"-42", -42}, IntegerCase{"+5", 5},
                                           IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31},
                                           IntegerCase{"$1F", 31}, IntegerCase{"x10", 16},
                                           IntegerCase{"-$10", -16}, IntegerCase{"  12", 12},
                                           IntegerCase{"12 ", -7}, IntegerCase{"12abc", -7},
                                           IntegerCase{"abc", -7}, IntegerCase{"", -7}, IntegerCase{"-", -7},
                                           IntegerCase{"0x", -7}, IntegerCase{"2147483647", 2147483647},
                                           IntegerCase{"2147483648", -7},
                                           IntegerCase{"-2147483648", INT32_MIN},
                                           IntegerCase{"-2147483649", -7}, IntegerCase{"$FFFFFFFF", -1},
                                           IntegerCase{"$100000000", -7},
                                           IntegerCase{"99999999999999999999999", -7}, IntegerCase{"1.5", -7}));

// ReadBool goes through the integer rules: 2 is true, 0 is false, and text that is not an integer
// gives the default.
TEST(IniFile, ReadBoolTakesAnyNonZeroIntegerAsTrueAndWordsAsTheDefault)
{
    TempDir dir;
    TBiggerIniFile ini(dir.write("a.ini", "[S]\r\ntwo=2\r\nzero=0\r\nword=yes\r\n"));
    EXPECT_TRUE(ini.ReadBool("S", "two", false));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    // "yes" is no integer, so each call returns its own default, true here and false on the next
    // line.
    EXPECT_TRUE(ini.ReadBool("S", "word", true));
    EXPECT_FALSE(ini.ReadBool("S", "word", false));
    EXPECT_TRUE(ini.ReadBool("S", "absent", true));
}

// A new file is created with CRLF line ends and an empty line after each section.
TEST(IniFile, WritesTheExampleLayoutByteForByte)
{
    TempDir dir;
    QString path = dir.file("new.ini");
    {
        TBiggerIniFile ini(path);
        ini.WriteString("General", "ID", "Tonebridge PlayList");
        ini.WriteInteger("General", "DoWhat", 1);
        ini.UpdateFile();
    }
    // The final "\r\n\r\n" is the last line's end followed by the empty line written after the
    // section.
    EXPECT_EQ(TempDir::read(path), QByteArray("[General]\r\nID=Tonebridge PlayList\r\nDoWhat=1\r\n\r\n"));
}

TEST(IniFile, WriteKeepsOrderReplacesInPlaceAndAppendsNewSectionsLast)
{
    TempDir dir;
    // The file has no empty lines. The rewrite adds one after each section, and the comment line
    // ";note" stays where it was.
    QString path = dir.write("a.ini", "[A]\r\nx=1\r\n;note\r\ny=2\r\n[B]\r\nz=3\r\n");
    TBiggerIniFile ini(path);
    ini.WriteString("a", "X", "9");  // replaced in place, key spelled as given
    ini.WriteBool("B", "flag", true); // appended at the end of B
    ini.WriteInteger("C", "n", -12);  // new section after the last
    ini.UpdateFile();
    EXPECT_EQ(TempDir::read(path),
              QByteArray("[A]\r\nX=9\r\n;note\r\ny=2\r\n\r\n[B]\r\nz=3\r\nflag=1\r\n\r\n[C]\r\nn=-12\r\n\r\n"));
}

// On a rewrite, the line before any header and the duplicate [s] vanish. The two trailing empty
// lines shrink to the single empty line written after each section.
TEST(IniFile, RewriteDropsDuplicateSectionsAndLinesBeforeTheFirstSection)
{
    TempDir dir;
    QString path = dir.write("a.ini", "orphan=1\r\n[S]\r\nk=1\r\n[s]\r\nk=2\r\n\r\n\r\n");
    TBiggerIniFile ini(path);
    ini.WriteString("S", "j", "2");
    ini.UpdateFile();
    EXPECT_EQ(TempDir::read(path), QByteArray("[S]\r\nk=1\r\nj=2\r\n\r\n"));
}

TEST(IniFile, DuplicateHookAnsweringFalseKeepsTheLaterSection)
{
    TempDir dir;
    QString path = dir.write("a.ini", "[S]\r\nk=1\r\n[s]\r\nk=2\r\n");
    int asked = 0;
    // The hook is called once per duplicate with the later header's name as spelled ("s") and the
    // lines of the earlier and the later section. Returning false keeps the later section instead
    // of the earlier one.
    TBigIniFile ini(path, [&](void *, const std::string &name, const auto &earlier, const auto &later) {
        ++asked;
        EXPECT_EQ(name, "s");
        EXPECT_EQ(earlier.front(), "k=1");
        EXPECT_EQ(later.front(), "k=2");
        return false;
    });
    EXPECT_EQ(asked, 1);
    // The read now finds k=2, because the kept section is the later one.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
}

TEST(IniFile, EmptySectionsAreNotWritten)
{
    TempDir dir;
    // [Empty] has no lines, so the rewrite leaves out its header altogether.
    QString path = dir.write("a.ini", "[Empty]\r\n[S]\r\nk=1\r\n");
    TBiggerIniFile ini(path);
    ini.WriteString("S", "k", "2");
    ini.UpdateFile();
    EXPECT_EQ(TempDir::read(path), QByteArray("[S]\r\nk=2\r\n\r\n"));
}

TEST(IniFile, WritingTheStoredValueLeavesTheFileUntouched)
{
    TempDir dir;
    QString path = dir.write("a.ini", "[S]\nk=v\r\n");
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    TBiggerIniFile ini(path);
    ini.WriteString("S", "k\n", "x"); // LF-only header makes the whole first line text: no section S
    EXPECT_TRUE(ini.Modified());
    // A properly split copy: writing the value it already holds must not mark the object as
    // modified.
    TBiggerIniFile same(dir.write("b.ini", "[S]\r\nk=v\r\n"));
    same.WriteString("S", "k", "v");
    EXPECT_FALSE(same.Modified());
    struct stat b1 {};
    ::stat(QFile::encodeName(dir.file("b.ini")).constData(), &b1);
    same.UpdateFile();
    struct stat b2 {};
    ::stat(QFile::encodeName(dir.file("b.ini")).constData(), &b2);
    // The same inode and modification time show that UpdateFile neither rewrote nor replaced the
    // file when nothing had changed.
    EXPECT_EQ(b1.st_ino, b2.st_ino);
    EXPECT_EQ(b1.st_mtim.tv_nsec, b2.st_mtim.tv_nsec);
    EXPECT_EQ(TempDir::read(dir.file("b.ini")), QByteArray("[S]\r\nk=v\r\n"));
}

TEST(IniFile, ChangedCaseIsAChange)
{
    TempDir dir;
    TBiggerIniFile ini(dir.write("a.ini", "[S]\r\nk=v\r\n"));
    // Lookup ignores case, but the key is stored as spelled, so "K" for "k" counts as a change,
    // just as the earlier test writes "X" in place of "x".
    ini.WriteString("S", "K", "v");
    EXPECT_TRUE(ini.Modified());
}

TEST(IniFile, EmptyKeyErasesTheSection)
{
    TempDir dir;
    QString path = dir.write("a.ini", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    TBiggerIniFile ini(path);
    // An empty key name removes the whole section; "a" finds [A] because section names ignore
    // case.
    ini.WriteString("a", "", "");
    ini.UpdateFile();
    EXPECT_EQ(TempDir::read(path), QByteArray("[B]\r\ny=2\r\n\r\n"));
}

// SectionCursor holds the index of the last section found, starting at 0. A search starts there
// and wraps round, and a search that finds nothing leaves the cursor where it was.
TEST(IniFile, SectionCursorFollowsTheLastFoundSection)
{
    TempDir dir;
    TBiggerIniFile ini(dir.write("a.ini", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n"));
    EXPECT_EQ(ini.SectionCursor(), 0);
    ini.ReadString("C", "z", "");
    EXPECT_EQ(ini.SectionCursor(), 2);
    ini.ReadString("B", "y", ""); // found after wrapping around
    EXPECT_EQ(ini.SectionCursor(), 1);
    ini.ReadString("missing", "y", "");
    EXPECT_EQ(ini.SectionCursor(), 1);
}

TEST(IniFile, MissingFileIsEmptyAndNothingIsWrittenWithoutChanges)
{
    TempDir dir;
    {
        // A file that does not exist reads as empty, and UpdateFile without changes does not
        // create it.
        TBiggerIniFile ini(dir.file("none.ini"));
        EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
        ini.UpdateFile();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.ini")));
}

TEST(IniFile, DestroyFlushes)
{
    TempDir dir;
    {
        // The destructor writes pending changes even though UpdateFile is never called.
        TBiggerIniFile ini(dir.file("d.ini"));
        ini.WriteInteger("S", "k", 5);
    }
    EXPECT_EQ(TempDir::read(dir.file("d.ini")), QByteArray("[S]\r\nk=5\r\n\r\n"));
}

TEST(IniFile, ReadOnlyFileRaisesAccessDeniedAndKeepsItsContent)
{
    TempDir dir;
    QString path = dir.write("ro.ini", "[S]\r\nk=1\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    TBiggerIniFile ini(path);
    ini.WriteString("S", "k", "2");
    try {
        ini.UpdateFile();
        FAIL() << "no error raised";
    } catch (const tb::EInOutError &e) {
        // The error text is "File access denied", a newline, then the path as given. The check on
        // the next line shows the failed write left the old content in place.
        EXPECT_EQ(e.message(), "File access denied\n" + path);
    }
    EXPECT_EQ(TempDir::read(path), QByteArray("[S]\r\nk=1\r\n"));
    ::chmod(QFile::encodeName(path).constData(), 0644);
}

TEST(IniFile, FailedWriteLeavesNoTemporaryFileAndTheOldContent)
{
    TempDir dir;
    // The target turns into a folder before the write: the replacement must fail and leave
    // nothing behind.
    TBiggerIniFile ini(dir.file("x.ini"));
    ini.WriteString("S", "k", "1");
    // A folder now occupies the target path, so replacing it must fail. Listing files only, which
    // leaves out the folder, shows that no temporary file remains.
    QDir(dir.path()).mkdir("x.ini");
    EXPECT_THROW(ini.UpdateFile(), tb::EInOutError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
}

TEST(IniFile, RewriteKeepsPermissionsAndReplacesAtomically)
{
    TempDir dir;
    QString path = dir.write("p.ini", "[S]\r\nk=1\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    TBiggerIniFile ini(path);
    ini.WriteString("S", "k", "2");
    ini.UpdateFile();
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The rewritten file keeps mode 0600, and the single entry in the folder shows that no
    // temporary file is left beside it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(IniFile, WritesThroughASymbolicLinkKeepTheLink)
{
    TempDir dir;
    QString real = dir.write("real.ini", "[S]\r\nk=1\r\n");
    QFile::link(real, dir.file("link.ini"));
    TBiggerIniFile ini(dir.file("link.ini"));
    ini.WriteString("S", "k", "2");
    ini.UpdateFile();
    // Writing through a link owned by the same user rewrites the link's target and keeps the link
    // itself.
    EXPECT_TRUE(QFileInfo(dir.file("link.ini")).isSymLink());
    EXPECT_EQ(TempDir::read(real), QByteArray("[S]\r\nk=2\r\n\r\n"));
}

TEST(IniFile, AnotherUsersLinkIsReplacedNotWrittenThrough)
{
    // Giving a link to another user needs lchown as root, so other runs skip the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can only be made as root";
    TempDir dir;
    const QString precious = dir.write("precious.txt", "precious");
    const QString link = dir.file("p.ini");
    ASSERT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(link).constData()), 0);
    // Hands the link to a different user id. The rewrite then replaces the link with a regular
    // file, and the file it pointed to keeps its content.
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    TBiggerIniFile ini(link);
    ini.WriteString("S", "k", "2");
    ini.UpdateFile();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TempDir::read(link), QByteArray("[S]\r\nk=2\r\n\r\n"));
    EXPECT_EQ(TempDir::read(precious), QByteArray("precious"));
}

// Hostile files: each loads without crashing, and an honest read still works afterwards.
TEST(IniFile, LoadingAFolderRaisesAnInputOutputError)
{
    TempDir dir;
    QDir(dir.path()).mkdir("d.ini");
    // The declaration sits inside EXPECT_THROW because the constructor itself loads the file and
    // throws for a folder.
    EXPECT_THROW(TBiggerIniFile ini(dir.file("d.ini")), tb::EInOutError);
}

TEST(IniFile, HostileFilesLoad)
{
    TempDir dir;
    QByteArray random(1 << 20, '\0');
    // A fixed seed and a linear congruential step give the same megabyte of bytes on every run;
    // each byte is the top 8 bits of the state.
    uint32_t seed = 12345;
    for (char &c : random) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    // One 50 MiB value followed by a second key, to check that a huge line neither breaks loading
    // nor hides the line after it.
    QByteArray longLine = "[S]\r\nk=" + QByteArray(50 * 1024 * 1024, 'a') + "\r\nj=2\r\n";
    QByteArray lfOnly;
    for (int i = 0; i < 1000; ++i)
        lfOnly += "[S" + QByteArray::number(i) + "]\nk=1\n";
    const std::pair<const char *, QByteArray> files[] = {
        {"random", random}, {"long", longLine}, {"lf", lfOnly}, {"eof", QByteArray("[S]\r\nj=2\x1A\r\n[T]\r\nk=1\r\n")}};
    for (const auto &[name, bytes] : files) {
        TBiggerIniFile ini(dir.write(QString(name) + ".ini", bytes));
        // A lookup on each file walks the loaded sections whatever they hold.
        ini.ReadString("S", "k", "");
        if (QByteArray(name) == "long") {
            EXPECT_EQ(ini.ReadString("S", "k", "").size(), 50 * 1024 * 1024);
            EXPECT_EQ(ini.ReadInteger("S", "j", 0), 2);
        }
        if (QByteArray(name) == "lf") {
            // Without a CR the 1000 headers form one line that is no header, so the file has no
            // sections.
            EXPECT_EQ(ini.Sections().count(), 0) << "LF-only text is one line";
        }
        if (QByteArray(name) == "eof") {
            EXPECT_EQ(ini.ReadInteger("S", "j", 0), 2);
            // [T] lies after the 0x1A byte, so it is never loaded and the read gives the default
            // 0.
            EXPECT_EQ(ini.ReadInteger("T", "k", 0), 0);
        }
    }
}

TEST(AppIniFile, IsNamedAfterTheExecutableInTheProgramFolder)
{
    TempDir dir;
    // The expected name is the given folder text followed directly by "settings_tests.ini", with
    // no separator added by the test.
    QString name = tb::TAppIniFile::SettingsFileName(dir.path());
    EXPECT_EQ(name, dir.path() + "settings_tests.ini");
    {
        tb::TAppIniFile ini(dir.path());
        ini.WriteBool("Options", "IsPlayCycle", false);
        ini.UpdateFile();
    }
    EXPECT_EQ(TempDir::read(name), QByteArray("[Options]\r\nIsPlayCycle=0\r\n\r\n"));
}

} // namespace
