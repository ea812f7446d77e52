// The start-up of ZEPHR.EXE: code in one segment, data and stack in the
// next (see dos.ld). The check before the first 32-bit instruction runs on
// any 8086, so an older machine gets a message instead of a hang. The
// interrupt handlers only note what happened; the program acts on it in its
// own time.
#include <stdint.h>

#include "platform/process.h"

extern "C" int main();
extern "C" void zephr_dos_run();

// Filled by the interrupt handlers below, read by process.cpp.
extern "C" {
volatile uint8_t zephr_break_noted = 0;
// 1 + the critical-error number of the last device error, 0 for none.
volatile uint8_t zephr_critical_error = 0;
// Where DOS keeps the program's environment and command line.
uint16_t zephr_psp_segment = 0;
}

// The constructors of the program's globals, collected by the linker script.
extern "C" void (*__init_array_start[])();
extern "C" void (*__init_array_end[])();

void zephr_dos_run() {
    for (void (**constructor)() = __init_array_start; constructor != __init_array_end;
         ++constructor)
        (*constructor)();
    zephr::platform::EndProcess(main());
}

asm(R"(
    .code16
    .section .text.start, "ax"
    .weak zephr_dos_usage
    .globl _start
_start:
    # DOS starts us with SS:SP from the header (the data segment) and DS = ES = PSP.
    cld
    # "/?" as the first word of the command line (PSP:81h, ended by a CR):
    # the program's usage, when it has one (zephr_dos_usage, a $-ended text
    # in the code segment), and exit status 0, before anything else is
    # looked at or touched. Any other word is left alone.
    movw $zephr_dos_usage, %dx
    testw %dx, %dx
    jz .Lrun
    movw $0x81, %si
.Lblank:
    lodsb
    cmpb $0x20, %al
    je .Lblank
    cmpb $0x09, %al
    je .Lblank
    cmpb $0x2f, %al
    jne .Lrun
    lodsb
    cmpb $0x3f, %al
    jne .Lrun
    lodsb
    cmpb $0x0d, %al
    je .Lusage
    cmpb $0x20, %al
    je .Lusage
    cmpb $0x09, %al
    jne .Lrun
.Lusage:
    pushw %cs
    popw %ds
    movb $9, %ah
    int $0x21
    movw $0x4c00, %ax
    int $0x21
.Lrun:
    # An 8086 keeps flag bits 12-15 set, a 286 in real mode keeps them clear.
    pushf
    popw %ax
    movw %ax, %cx
    andw $0x0fff, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xf000, %ax
    cmpw $0xf000, %ax
    je .Lno386
    orw $0xf000, %cx
    pushw %cx
    popf
    pushf
    popw %ax
    testw $0xf000, %ax
    jz .Lno386
    # The header asks DOS for the start-up stack at least; DOS gives less
    # than the whole data segment when it has no more. The word at PSP:2
    # is the segment just past the program's memory.
    movw %ss, %bx
    addw $__data_paragraphs, %bx
    cmpw %bx, 2
    jb .Lno_memory
    movw %ds, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %cs:.Ldata_segment
    movl $__stack_top, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %bx, zephr_psp_segment
    calll zephr_dos_run
.Lno386:
    pushw %cs
    popw %ds
    movw $.Lno386text, %dx
    movb $9, %ah
    int $0x21
    movw $0x4c01, %ax
    int $0x21
.Lno386text:
    .ascii "ZEPHR needs a 386 or later.\r\n$"

    # Too little memory: "ZEPHR needs N KB of free memory." and exit status
    # 8, DOS's "insufficient memory", before any file is touched. N is the
    # program's memory from its PSP on, in KiB rounded up.
.Lno_memory:
    movw %ds, %ax
    subw %ax, %bx
    addw $63, %bx
    movb $6, %cl
    shrw %cl, %bx
    pushw %cs
    popw %ds
    movw $.Lno_memory_digits_end, %di
    movw %bx, %ax
    movw $10, %cx
.Lnext_digit:
    xorw %dx, %dx
    divw %cx
    addb $0x30, %dl
    decw %di
    movb %dl, (%di)
    testw %ax, %ax
    jnz .Lnext_digit
    movw $.Lno_memory_text, %dx
    movb $9, %ah
    int $0x21
    movw %di, %dx
    movb $9, %ah
    int $0x21
    movw $.Lno_memory_rest, %dx
    movb $9, %ah
    int $0x21
    movw $0x4c08, %ax
    int $0x21
.Lno_memory_text:
    .ascii "ZEPHR needs $"
    .ascii "00000"
.Lno_memory_digits_end:
    .ascii "$"
.Lno_memory_rest:
    .ascii " KB of free memory.\r\n$"
.Ldata_segment:
    .word 0

    # Ctrl-Break (int 1Bh) and Ctrl-C (int 23h): noted, and the interrupted
    # work goes on.
    .globl zephr_break_handler
zephr_break_handler:
    pushw %ds
    movw %cs:.Ldata_segment, %ds
    movb $1, zephr_break_noted
    popw %ds
    iret

    # A device error (int 24h): noted with its number (low byte of DI), and
    # the call fails instead of asking on the screen.
    .globl zephr_critical_handler
zephr_critical_handler:
    pushw %ds
    movw %cs:.Ldata_segment, %ds
    movw %di, %ax
    incb %al
    movb %al, zephr_critical_error
    movb $3, %al
    popw %ds
    iret

    .code16gcc
    .text
)");
