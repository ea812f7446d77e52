// Helpers for tests of the file layer: a scratch directory that is the
// current directory while a test runs, text handles that are closed when the
// test ends, and runs of a piece of code in a child process.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text_handle.h"
#include "tests/support/board.h"
#include "tests/support/in_board.h"

namespace zephr::test {

using ScratchDirTest = InBoardTest;

// A handle on the heap (its buffer is large), closed at the end of the test so
// that no registered handle outlives its storage, even when its bytes cannot
// be handed over.
class Handle {
  public:
    explicit Handle(const std::string& name = "") : f_(std::make_unique<TextHandle>()) {
        BindFile(*f_, Text(name));
    }
    Handle(Handle&&) = default;
    ~Handle() {
        if (!f_ || f_->mode == HandleMode::Closed || !CloseText(*f_).Failed()) return;
        f_->position = 0;
        (void)CloseText(*f_);
    }
    TextHandle& operator*() const { return *f_; }
    TextHandle* operator->() const { return f_.get(); }

  private:
    std::unique_ptr<TextHandle> f_;
};

// Every line up to the end mark; a reader that stops moving fails, not hangs.
inline std::vector<std::string> ReadLines(TextHandle& f) {
    constexpr size_t kLineLimit = 100000;
    std::vector<std::string> lines;
    while (lines.size() < kLineLimit) {
        bool atEnd = false;
        if (TextEof(f, atEnd).Failed() || atEnd) return lines;
        ShortText line;
        if (IoStatus s = ReadTextLine(f, line); s.Failed()) {
            ADD_FAILURE() << "ReadTextLine failed with " << s.Code();
            return lines;
        }
        lines.push_back(Str(line));
    }
    ADD_FAILURE() << "no end of lines";
    return lines;
}

struct ChildResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // what the child wrote to its standard output
    std::string errors;  // and to its standard error
};

inline std::string ReadBack(FILE* file) {
    std::string bytes;
    rewind(file);
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    return bytes;
}

// Runs body in a forked child with input as its standard input; the child
// ends with body's result unless body ends the process itself.
inline ChildResult RunInChild(const std::function<int()>& body, const std::string& input = "") {
    FILE* in = tmpfile();
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    fflush(in);
    rewind(in);
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        dup2(fileno(in), STDIN_FILENO);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    ChildResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = ReadBack(out);
    result.errors = ReadBack(err);
    fclose(in);
    fclose(out);
    fclose(err);
    return result;
}

}  // namespace zephr::test
