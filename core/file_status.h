// FileStatus: what an operation on a named file gave, the status and the
// file it was on, so that a stop can name the file without anybody noting it.
#pragma once

#include "core/short_text.h"
#include "platform/io_status.h"
#include "platform/limits.h"

namespace zephr {

// The part of a name that reaches the file system.
inline int NameLength(const ShortText& name) {
    return name.Length() < kNameLimit ? name.Length() : kNameLimit;
}

// The name is the file's own, kept by whoever opened it (a handle, a
// caller's text), and read only while that still stands: at a stop right
// after the operation.
class [[nodiscard]] FileStatus {
  public:
    constexpr FileStatus() = default;
    constexpr FileStatus(IoStatus status, const ShortText& name) : status_(status), name_(&name) {}
    // On no file: a stop names none.
    explicit constexpr FileStatus(IoStatus status) : status_(status) {}
    // Where only the code counts.
    constexpr operator IoStatus() const { return status_; }  // NOLINT: the code alone
    constexpr int Code() const { return status_.Code(); }
    constexpr bool Failed() const { return status_.Failed(); }
    // Null on no file.
    constexpr const ShortText* Name() const { return name_; }

  private:
    IoStatus status_;
    const ShortText* name_ = nullptr;
};

}  // namespace zephr
