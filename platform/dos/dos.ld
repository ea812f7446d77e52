/* ZEPHR.EXE in the small model: an MZ header without relocations, the code
   in a segment of its own, then the data segment: constants, data, zeroed
   data and the stack. The start-up finds the data segment as the one DOS
   gave the stack, so nothing in the image needs relocating. Data starts at
   offset 10h so that no object sits at the null address. Linked as ELF,
   where the linker drops what nothing uses; the image is taken from it. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
/* The stack takes the rest of the data segment; the deepest run of the
   tests needs some 19 KiB. */
STACK_TOP = 0xFFF0;
STACK_LEAST = 20K;
/* DOS starts the program on a small stack just above its loaded data,
   which is all the header asks DOS for at least: so that DOS still loads
   it when memory is short and the start-up can say so and end with an
   exit status (DOS refusing to load a program leaves the errorlevel of
   the program before). The header's most is the whole data segment. */
STARTUP_STACK = 512;
HEADER_SIZE = 32;
DATA_START = 0x10;
SECTIONS {
  .header 0 : AT(0) {
    SHORT(0x5A4D)                      /* "MZ" */
    SHORT(__file_size % 512)           /* bytes in the last page */
    SHORT((__file_size + 511) / 512)   /* pages of 512 bytes */
    SHORT(0)                           /* relocations */
    SHORT(HEADER_SIZE / 16)            /* header paragraphs */
    SHORT(__least_paragraphs)          /* memory beyond the image, least */
    SHORT(__extra_paragraphs)          /* and most */
    SHORT(__code_paragraphs)           /* SS, relative to the image */
    SHORT(__startup_stack_top)         /* SP */
    SHORT(0)                           /* checksum */
    SHORT(_start)                      /* IP */
    SHORT(0)                           /* CS, relative to the image */
    SHORT(0x1C)                        /* relocation table */
    SHORT(0)                           /* overlay */
    LONG(0)
  }
  .text 0 : AT(HEADER_SIZE) {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;
  .data DATA_START : AT(HEADER_SIZE + SIZEOF(.text) + DATA_START) {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
  }
  __data_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
  }
  __stack_bottom = .;
  __stack_top = STACK_TOP;
  __bss_end = __stack_top;
  __file_size = HEADER_SIZE + SIZEOF(.text) + __data_end;
  __extra_paragraphs = (__stack_top + 15) / 16 - (__data_end + 15) / 16;
  __startup_stack_top = ALIGN(__data_end, 16) + STARTUP_STACK;
  __least_paragraphs = __startup_stack_top / 16 - (__data_end + 15) / 16;
  /* The paragraphs from the data segment's start that the run needs. */
  __data_paragraphs = (__stack_top + 15) / 16;
  ASSERT(SIZEOF(.text) <= 0x10000, "the code of ZEPHR.EXE does not fit into one 64 KiB segment")
  ASSERT(__startup_stack_top <= __stack_top - STACK_LEAST,
         "the start-up stack of ZEPHR.EXE does not fit below its stack")
  ASSERT(__stack_top - __stack_bottom >= STACK_LEAST,
         "the data of ZEPHR.EXE leave too little of its 64 KiB segment to the stack")
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
