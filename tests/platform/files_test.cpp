// The POSIX file layer seen through the text handles: DOS error codes from
// real failures, DOS paths, devices and the standard streams.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "core/text_handle.h"
#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Handle;
using test::RunInChild;
using test::Str;
using test::Text;

// OpName uses the enumerator's value as an index, so a new operation needs its name at the same
// position in kNames as well as its case in Apply.
enum class Op { Read, Create, Append, Erase };

IoStatus Apply(Op op, TextHandle& f) {
    switch (op) {
        case Op::Read:
            return OpenTextRead(f);
        case Op::Create:
            return CreateText(f);
        case Op::Append:
            return AppendText(f);
        case Op::Erase:
            return EraseFile(f);
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // point out an operation that was added without a case here.
    return kInvalidHandle;
}

const char* OpName(Op op) {
    static const char* const kNames[] = {"read", "create", "append", "erase"};
    return kNames[static_cast<int>(op)];
}

class Files : public test::ScratchDirTest {
  protected:
    // The base class goes first because the chmod below takes a relative name: it reaches the file
    // just written only while the current directory is the board's.
    void SetUp() override {
        test::ScratchDirTest::SetUp();
        board.Write("FILE.TXT", "file\r\n");
        board.Write("RO.TXT", "read-only\r\n");
        ASSERT_EQ(chmod("RO.TXT", 0444), 0);
        board.Write("DIR/INNER.TXT", "inner\r\n");
    }
    // Gives either the first line or "error N" with the code of the failed opening, so that a
    // table of cases can hold both outcomes in one string column.
    std::string FirstLine(const std::string& name) {
        Handle f(name);
        if (IoStatus s = OpenTextRead(*f); s.Failed()) return "error " + std::to_string(s.Code());
        ShortText line;
        EXPECT_EQ(ReadTextLine(*f, line).Code(), 0);
        return Str(line);
    }
    // Names come back spelled as they are on disk, which is what the tests of letter case compare.
    // Dot names are left out, "." and ".." among them, and a directory that cannot be opened gives
    // the empty set.
    std::set<std::string> Entries(const std::string& directory) {
        std::set<std::string> names;
        DIR* listing = opendir(directory.c_str());
        while (dirent* entry = listing ? readdir(listing) : nullptr)
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        if (listing) closedir(listing);
        return names;
    }
};

TEST_F(Files, FailuresGiveTheirDosCodes) {
    // 2 is for a missing last component, 3 for a path that runs through a missing directory or
    // through a plain file, 5 for a read-only file or a directory. Erasing RO.TXT must give 5
    // although POSIX unlink asks only for write permission on the directory, so the file's own
    // mode has to be looked at. The last row shows that read-only still allows reading.
    struct Case {
        Op op;
        const char* name;
        int code;
    } cases[] = {
        {Op::Read, "MISSING.TXT", 2},
        {Op::Append, "MISSING.TXT", 2},
        {Op::Erase, "MISSING.TXT", 2},
        {Op::Read, "NODIR\\FILE.TXT", 3},
        {Op::Create, "NODIR\\FILE.TXT", 3},
        {Op::Append, "NODIR\\FILE.TXT", 3},
        {Op::Erase, "NODIR\\FILE.TXT", 3},
        {Op::Create, "DIR\\NODIR\\X.TXT", 3},
        {Op::Read, "FILE.TXT\\X.TXT", 3},
        {Op::Create, "FILE.TXT\\X.TXT", 3},
        {Op::Create, "RO.TXT", 5},
        {Op::Append, "RO.TXT", 5},
        {Op::Erase, "RO.TXT", 5},
        {Op::Read, "DIR", 5},
        {Op::Create, "DIR", 5},
        {Op::Append, "DIR", 5},
        {Op::Erase, "DIR", 5},
        {Op::Read, "RO.TXT", 0},
    };
    for (const Case& c : cases) {
        Handle f(c.name);
        EXPECT_EQ(Apply(c.op, *f).Code(), c.code) << OpName(c.op) << " " << c.name;
        if (c.code != 0) {
            // 103 is the answer for a handle that is not open, so a failed operation may not leave
            // it half opened.
            EXPECT_EQ(CloseText(*f).Code(), 103) << "left open: " << c.name;
        }
    }
    EXPECT_EQ(board.Read("RO.TXT"), "read-only\r\n");
    EXPECT_EQ(board.Read("DIR/INNER.TXT"), "inner\r\n");
    // Nothing was erased, and the failed Append to MISSING.TXT did not create it.
    EXPECT_EQ(Entries("."), (std::set<std::string>{"DIR", "FILE.TXT", "RO.TXT"}));
}

TEST_F(Files, AFailedOpeningLeavesTheHandleClosed) {
    Handle f("FILE.TXT");
    ASSERT_EQ(OpenTextRead(*f).Code(), 0);
    // The handle is bound to another name while FILE.TXT is still open on it. The failed opening
    // that follows must not leave the earlier file behind as if it were open, hence 103 at the
    // close.
    BindFile(*f, "MISSING.TXT");
    EXPECT_EQ(OpenTextRead(*f).Code(), 2);
    EXPECT_EQ(CloseText(*f).Code(), 103);
}

TEST_F(Files, AFullDeviceGives101) {
    // Opening /dev/full works and each write to it fails for want of space, so the error shows up
    // at the write and not at the opening.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Handle created("/dev/full"), appended("/dev/full");
    ASSERT_EQ(CreateText(*created).Code(), 0);
    EXPECT_EQ(WriteText(*created, "x").Code(), 101);  // a device takes each write at its end
    ASSERT_EQ(AppendText(*appended).Code(), 0);
    EXPECT_EQ(WriteTextLine(*appended, "y").Code(), 101);
}

// Distinct bytes, so that a byte lost or written twice shows.
std::string Pattern(int32_t size) {
    std::string bytes;
    // A period of 23 shares no factor with the 200-byte pieces or the 1000-byte limit: 200 % 23 is
    // 16, so a lost or repeated piece shifts all the letters after it.
    for (int32_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 23);
    return bytes;
}

// Writes the first `size` bytes of the pattern to BIG.TXT in a child whose
// files may grow to `limit` bytes. The child ends with the code of CloseText,
// or 100 + the code of the failed write; with `lift`, a failed write lifts
// the limit and the child ends with the code of the CloseText after it.
int WriteUnderSizeLimit(rlim_t limit, int32_t size, bool lift = false) {
    // The limit and the ignored signal belong to the whole process, so they are set in a child and
    // the test binary keeps its own.
    test::ChildResult run = RunInChild([=] {
        // By default SIGXFSZ ends the process that writes past the limit. Ignored, it lets the
        // write fail with an error the file layer can report.
        signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is small. With the hard limit left unlimited, the child may raise
        // the soft one again when `lift` is set.
        struct rlimit small = {limit, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 1;
        // Static, so the handle outlives this function and still exists while the child ends.
        static Handle f("BIG.TXT");
        if (CreateText(*f).Failed()) return 1;
        std::string bytes = Pattern(size);
        for (size_t done = 0; done < bytes.size(); done += 200) {
            IoStatus s = WriteText(*f, Text(bytes.substr(done, 200)));
            if (!s.Failed()) continue;
            // The added 100 tells a failed write from a failed close: code 101 ends the child with
            // 201 here and with 101 from the last line. Both fit the eight bits of an exit status,
            // and 1 is left for a failed preparation.
            if (!lift) return s.Code() + 100;
            small.rlim_cur = RLIM_INFINITY;
            return setrlimit(RLIMIT_FSIZE, &small) == 0 ? CloseText(*f).Code() : 1;
        }
        return CloseText(*f).Code();
    });
    return run.status;
}

TEST_F(Files, AFileSizeLimitGives101) {
    // The 200 bytes wait in the buffer, so the write succeeds and the limit of 100 is met only
    // when CloseText flushes.
    EXPECT_EQ(WriteUnderSizeLimit(100, 200), 101);  // at the closing flush
    EXPECT_EQ(board.Read("BIG.TXT"), Pattern(100));
    EXPECT_EQ(WriteUnderSizeLimit(1000, kTextBufferSize + 200),
              201);  // a write that fills the buffer
    EXPECT_EQ(board.Read("BIG.TXT"), Pattern(1000));
}

TEST_F(Files, AShortWriteKeepsTheRestForTheNextFlush) {
    // The flush of the full buffer gets 1000 bytes out and fails. Once the limit is lifted,
    // CloseText must go on from byte 1000, neither repeating nor skipping any. The file ends at
    // kTextBufferSize because the loop stops at the failed write and what did not fit the buffer
    // is not written.
    EXPECT_EQ(WriteUnderSizeLimit(1000, kTextBufferSize + 200, true), 0);
    EXPECT_TRUE(board.Read("BIG.TXT") == Pattern(kTextBufferSize));
}

TEST_F(Files, TooManyOpenFilesGives4) {
    // The last two names are spelled in another case than on disk, so finding them means reading a
    // directory, which takes a descriptor too. That failure must also come out as 4 and not as a
    // file that was not found.
    struct Case {
        Op op;
        const char* name;
    } cases[] = {
        {Op::Read, "FILE.TXT"}, {Op::Create, "NEW.TXT"},        {Op::Append, "FILE.TXT"},
        {Op::Read, "file.txt"}, {Op::Append, "dir\\inner.txt"},
    };
    for (const Case& c : cases) {
        test::ChildResult run = RunInChild([&] {
            struct rlimit few = {32, 32};
            if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 1;
            // Takes every descriptor left under the limit; dup fails once the table is full, and
            // the operation then has none to open with.
            while (dup(STDERR_FILENO) >= 0) {
            }
            static Handle f(c.name);
            return Apply(c.op, *f).Code();
        });
        EXPECT_EQ(run.status, 4) << OpName(c.op) << " " << c.name;
    }
}

TEST_F(Files, BackslashSeparatesDirectories) {
    board.Write("SUB/DEEP/FILE.TXT", "deep\r\n");
    EXPECT_EQ(FirstLine("SUB\\DEEP\\FILE.TXT"), "deep");
    EXPECT_EQ(FirstLine("SUB/DEEP\\FILE.TXT"), "deep");
    EXPECT_EQ(FirstLine(".\\SUB\\..\\SUB\\DEEP\\FILE.TXT"), "deep");
    Handle f("SUB\\NEW.TXT");
    ASSERT_EQ(CreateText(*f).Code(), 0);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    // A backslash is an ordinary character in a POSIX file name, so an untranslated name would
    // have made a file called SUB\NEW.TXT in the current directory.
    EXPECT_TRUE(board.Exists("SUB/NEW.TXT"));
}

// A drive letter stands for the folder of its setting, whatever its case;
// a letter with no folder fails every operation, the look included, with
// its own code, which a stop reports as 3.
TEST_F(Files, ADriveLetterIsTheFolderOfItsSetting) {
    board.Write("C/BBS/LOG.TXT", "log\r\n");
    ASSERT_EQ(setenv("ZEPHR_DRIVE_C", (board.Dir() + "/C").c_str(), 1), 0);
    // E is set but empty and Q is not set at all: both must count as a letter without a folder. Q
    // is cleared in case the environment of the test run has it.
    ASSERT_EQ(setenv("ZEPHR_DRIVE_E", "", 1), 0);
    unsetenv("ZEPHR_DRIVE_Q");
    struct Case {
        Op op;
        const char* name;
        int code;
    } cases[] = {
        {Op::Read, "C:\\BBS\\LOG.TXT", 0},
        {Op::Read, "c:\\bbs\\log.txt", 0},
        {Op::Read, "C:BBS\\LOG.TXT", 0},
        {Op::Read, "C:\\BBS\\MISSING.TXT", 2},
        {Op::Read, "C:\\NODIR\\LOG.TXT", 3},
        {Op::Create, "C:\\NEW.TXT", 0},
        {Op::Read, "Q:\\BBS\\LOG.TXT", kInvalidDrive},
        {Op::Create, "q:\\NEW.TXT", kInvalidDrive},
        {Op::Append, "Q:LOG.TXT", kInvalidDrive},
        {Op::Erase, "Q:\\LOG.TXT", kInvalidDrive},
        {Op::Read, "E:\\LOG.TXT", kInvalidDrive},  // set, but to nothing
        {Op::Create, "1:\\ONE.TXT", 3},            // no drive letter: a directory named 1:
    };
    for (const Case& c : cases) {
        Handle f(c.name);
        EXPECT_EQ(Apply(c.op, *f).Code(), c.code) << OpName(c.op) << " " << c.name;
    }
    // Starts as true so that the check below proves the call wrote false even though it failed.
    // For a missing file on a drive that has a folder, the look itself succeeds and only the
    // answer is false.
    bool exists = true;
    EXPECT_EQ(FileExists(Text("Q:\\BBS\\LOG.TXT"), exists).Code(), kInvalidDrive);
    EXPECT_FALSE(exists);
    EXPECT_EQ(FileExists(Text("C:\\BBS\\MISSING.TXT"), exists).Code(), 0);
    EXPECT_FALSE(exists);
    // C:\NEW.TXT went into the folder of the setting, and is empty because it was created and
    // never written.
    EXPECT_EQ(board.Read("C/NEW.TXT"), "");
    unsetenv("ZEPHR_DRIVE_C");
    unsetenv("ZEPHR_DRIVE_E");
}

TEST_F(Files, ExistingComponentsAreFoundWhateverTheirCase) {
    board.Write("Bbs/MWORK/callers.log", "log\r\n");
    board.Write("Bbs/display/Welcome.Ans", "display\r\n");
    board.Write("B/MWORK/CALLERS.LOG", "one-letter board\r\n");  // line 6 may say b
    board.Write("Z", "one-letter file\r\n");
    // `want` is the line that tells the files apart, or the "error N" of FirstLine. A wrong last
    // component gives 2, a wrong directory 3, and so does a file used as a directory.
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"Bbs\\MWORK\\callers.log", "log"},
        {"BBS\\MWORK\\CALLERS.LOG", "log"},
        {"bbs\\mwork\\callers.log", "log"},
        {"bBs\\mWoRk\\CaLlErS.lOg", "log"},
        {"BBS\\DISPLAY\\WELCOME.ANS", "display"},
        {"file.txt", "file"},
        {"dir\\Inner.Txt", "inner"},
        {"b\\mwork\\callers.log", "one-letter board"},
        {"z", "one-letter file"},
        {"BBS\\MWORK\\CALLERS.LOX", "error 2"},
        {"BBS\\MWORKS\\CALLERS.LOG", "error 3"},
        {"BBS\\MWORK\\CALLERS.LOG\\X", "error 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstLine(c.name), c.want) << c.name;
}

// A file takes the place of another whole, found whatever its case; what may
// not be replaced keeps its place and the new file stays where it was.
TEST_F(Files, AReplaceTakesTheOldFilesPlace) {
    const struct {
        const char* what;
        std::function<void(const test::Board&)> before;
        const char* to;
        int code;
        const char* replaced;  // the name that holds the new bytes afterwards
    } cases[] = {
        {"over a file", [](const test::Board& b) { b.Write("WEB/LAST.JSN", "old"); },
         "WEB\\LAST.JSN", 0, "WEB/LAST.JSN"},
        {"over one in another case", [](const test::Board& b) { b.Write("WEB/last.jsn", "old"); },
         "WEB\\LAST.JSN", 0, "WEB/last.jsn"},
        {"where none was", [](const test::Board& b) { b.MakeDir("WEB"); }, "WEB\\LAST.JSN", 0,
         "WEB/LAST.JSN"},
        {"over a read-only file",
         [](const test::Board& b) {
             // A POSIX rename would replace a read-only file, since it needs write permission only
             // on the directory. The expected 5 therefore depends on the file's own mode being
             // checked first.
             b.Write("WEB/LAST.JSN", "old");
             chmod(b.Path("WEB/LAST.JSN").c_str(), 0444);
         },
         "WEB\\LAST.JSN", 5, "WEB/LAST.$$$"},
        {"over a directory", [](const test::Board& b) { b.MakeDir("WEB/LAST.JSN"); },
         "WEB\\LAST.JSN", 5, "WEB/LAST.$$$"},
        {"over a link",
         [](const test::Board& b) {
             // The target is relative to the link's folder, WEB. Reading LAST.JSN afterwards goes
             // through the link, so the check below also covers the bytes of TARGET.
             b.Write("WEB/TARGET", "old");
             ASSERT_EQ(symlink("TARGET", b.Path("WEB/LAST.JSN").c_str()), 0);
         },
         "WEB\\LAST.JSN", kLinkRefused, "WEB/LAST.$$$"},
        {"into a folder that is not there", [](const test::Board& b) { b.MakeDir("WEB"); },
         "NOWHERE\\LAST.JSN", 3, "WEB/LAST.$$$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A board for each case, hiding none of its files from the next: what one case leaves in
        // WEB cannot change the outcome of another.
        test::Board b;
        c.before(b);
        b.Write("WEB/LAST.$$$", "new");
        // The target keeps its backslash and its upper case, so FileReplace has to translate the
        // separator and find the existing file itself.
        const std::string from = b.Path("WEB/LAST.$$$"), to = b.Dir() + "/" + c.to;
        IoStatus s = platform::FileReplace(
            reinterpret_cast<const uint8_t*>(from.data()), static_cast<int>(from.size()),
            reinterpret_cast<const uint8_t*>(to.data()), static_cast<int>(to.size()));
        EXPECT_EQ(s.Code(), c.code);
        EXPECT_EQ(b.Read(c.replaced), "new");
        // A directory in the target's place has no bytes to compare, so that case rests on the new
        // file still being under its old name.
        if (c.code != 0 && std::string(c.what) != "over a directory") {
            EXPECT_NE(b.Read("WEB/LAST.JSN"), "new");
        }
    }
}

TEST_F(Files, AnExactNameWinsOverOtherCases) {
    board.Write("a.txt", "small\r\n");
    board.Write("A.TXT", "large\r\n");
    EXPECT_EQ(FirstLine("a.txt"), "small");
    EXPECT_EQ(FirstLine("A.TXT"), "large");
}

TEST_F(Files, ACreatedNameIsUsedAsWritten) {
    board.Write("Bbs/MWORK/callers.log", "old\r\n");
    // The first name is new: its directories are matched to Bbs/MWORK and New.Txt keeps its
    // spelling. The second exists as callers.log, which is emptied and written again under the
    // name it has on disk.
    for (const char* name : {"BBS\\mwork\\New.Txt", "bbs\\MWORK\\CALLERS.LOG"}) {
        Handle f(name);
        ASSERT_EQ(CreateText(*f).Code(), 0);
        // Each file gets the name it was asked for as its content, so the last check shows which
        // call reached callers.log.
        ASSERT_EQ(WriteText(*f, name).Code(), 0);
        ASSERT_EQ(CloseText(*f).Code(), 0);
    }
    EXPECT_EQ(Entries("."), (std::set<std::string>{"Bbs", "DIR", "FILE.TXT", "RO.TXT"}));
    EXPECT_EQ(Entries("Bbs/MWORK"), (std::set<std::string>{"New.Txt", "callers.log"}));
    EXPECT_EQ(board.Read("Bbs/MWORK/callers.log"), "bbs\\MWORK\\CALLERS.LOG");
}

// A name counts whole: one of 85 characters is not the file of its first 79.
TEST_F(Files, ANameCountsWhole) {
    // 75 letters and ".TXT" make 79 characters, and "IGNORE" brings the longer name to 85. If
    // names were cut at 79, the look would find the short file, and the creation and erasure below
    // would destroy it.
    std::string name79 = std::string(75, 'N') + ".TXT";
    std::string name85 = name79 + "IGNORE";
    board.Write(name79, "seventy-nine\r\n");
    bool exists = true;
    EXPECT_FALSE(FileExists(Text(name85), exists).Failed());
    EXPECT_FALSE(exists);
    Handle f(name85);
    ASSERT_EQ(CreateText(*f).Code(), 0);
    ASSERT_EQ(WriteText(*f, "new").Code(), 0);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    EXPECT_EQ(board.Read(name79), "seventy-nine\r\n");
    EXPECT_EQ(board.Read(name85), "new");
    ASSERT_EQ(EraseFile(*f).Code(), 0);
    EXPECT_FALSE(board.Exists(name85));
    EXPECT_TRUE(board.Exists(name79));
}

TEST_F(Files, NulNamesTheNullDevice) {
    for (const char* name : {"NUL", "nul", "DIR\\NUL"}) {
        Handle f(name);
        ASSERT_EQ(CreateText(*f).Code(), 0) << name;
        EXPECT_EQ(WriteTextLine(*f, "gone").Code(), 0);
        // The same handle is opened three times with no CloseText between, and each opening must
        // succeed on a handle that is still open.
        ASSERT_EQ(AppendText(*f).Code(), 0) << name;
        EXPECT_EQ(WriteTextLine(*f, "gone").Code(), 0);
        ASSERT_EQ(OpenTextRead(*f).Code(), 0) << name;
        bool atEnd = false;
        EXPECT_EQ(TextEof(*f, atEnd).Code(), 0);
        EXPECT_TRUE(atEnd) << name;
    }
    // No file called NUL or nul appeared, neither here nor in DIR, so the name means the device in
    // any directory.
    EXPECT_EQ(Entries("."), (std::set<std::string>{"DIR", "FILE.TXT", "RO.TXT"}));
    EXPECT_EQ(Entries("DIR"), (std::set<std::string>{"INNER.TXT"}));
}

TEST_F(Files, TheEmptyNameIsStandardInputAndOutput) {
    test::ChildResult run = RunInChild(
        [] {
            static Handle in(""), out("");
            ShortText first, second;
            if (OpenTextRead(*in).Failed() || ReadTextLine(*in, first).Failed()) return 1;
            if (ReadTextLine(*in, second).Failed() || CloseText(*in).Failed()) return 1;
            if (CreateText(*out).Failed() || WriteTextLine(*out, first).Failed()) return 1;
            if (CloseText(*out).Failed()) return 1;  // standard output stays open
            // The second opening finds standard output still usable after the close. WriteText
            // adds no line end, which is why the expected output stops right after "second".
            if (AppendOrCreate(*out).Failed() || WriteText(*out, second).Failed()) return 1;
            return CloseText(*out).Code();
        },
        "first\r\nsecond\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "first\r\nsecond");
    EXPECT_EQ(Entries("."), (std::set<std::string>{"DIR", "FILE.TXT", "RO.TXT"}));
}

}  // namespace
}  // namespace zephr
