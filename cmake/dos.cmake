# Cross-build for DOS with the host's g++ in 16-bit mode: 386 code that runs
# in real mode, no C library, a start-up and a linker script of our own
# (platform/dos), linked into ZEPHR.EXE.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(ZEPHR_DOS ON)

# Small buffers: the data and the stack share one 64 KiB segment; two
# larger rooms for the files moved in bulk.
# Arguments in registers and 4-byte stack alignment: a tenth less code.
# Small results (a status with its file's name) come back in registers, not
# through memory at every call: the whole build is ours, so no other
# convention has to be met.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections \
-mregparm=3 -freg-struct-return -mpreferred-stack-boundary=2 \
-DZEPHR_TEXT_BUFFER_SIZE=512 -DZEPHR_BULK_TEXT_BUFFER_SIZE=4096 -DZEPHR_USER_RECORDS_PER_READ=8 \
-DZEPHR_NAME_LIMIT=79")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -Wl,--gc-sections")
