// Test support: the lock that runs of every platform take their turn by,
// held by a process of its own as a DOS emulator or a Samba server holds
// it for its programs: an open-file-description write lock on the common
// byte of ZEPHR.CFG.
#pragma once

#include <string>

namespace zephr::test {

class CommonLockHolder {
  public:
    // Returns once the holder has the lock on the file at path, or failed to
    // get it (Held tells), within a few seconds either way.
    explicit CommonLockHolder(const std::string& path);
    ~CommonLockHolder();  // lets go: the holder ends, and the lock with it
    CommonLockHolder(const CommonLockHolder&) = delete;
    CommonLockHolder& operator=(const CommonLockHolder&) = delete;

    bool Held() const { return held_; }

  private:
    int pid_ = -1;
    int release_ = -1;  // the holder ends when this end of its pipe closes
    bool held_ = false;
};

}  // namespace zephr::test
