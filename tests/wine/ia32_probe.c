/* Asks this kernel whether it runs 32-bit x86 user code: exits 42 when it does.
 *
 * Wine's WoW64 runs a 32-bit Windows program inside a 64-bit process by jumping into the 32-bit
 * user code segment, so this does the same, with no Wine: a page below 4 GiB holds
 * `mov eax, 1; mov ebx, 42; int 0x80` (the i386 exit call), and a far jump through selector 0x23
 * enters it in 32-bit mode. A kernel that runs 32-bit code exits the process with 42 from there;
 * one that does not (no IA-32 emulation, or it is switched off) kills it with SIGSEGV.
 *
 * Built with the host's C compiler by scripts/test-windows.sh; any other outcome than 42 or a
 * signal (a page that cannot be mapped, say) exits 1, which the script reports as a fault of the
 * probe rather than as an answer.
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

int main(void) {
#if defined(__x86_64__)
  static const unsigned char code[] = {
      0xB8, 0x01, 0x00, 0x00, 0x00, /* mov eax, 1  (exit) */
      0xBB, 0x2A, 0x00, 0x00, 0x00, /* mov ebx, 42 */
      0xCD, 0x80,                   /* int 0x80 */
  };
  unsigned char* page =
      mmap(NULL, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (page == MAP_FAILED) return 1;
  memcpy(page, code, sizeof code);
  /* The far pointer of `ljmp *m`: a 32-bit offset, then the selector. */
  static struct __attribute__((packed)) {
    uint32_t offset;
    uint16_t selector;
  } target;
  target.offset = (uint32_t)(uintptr_t)page;
  target.selector = 0x23;
  __asm__ volatile("ljmpl *%0" : : "m"(target) : "memory");
  return 1; /* not reached: the jump exits or faults */
#else
  return 1;
#endif
}
