/* Does this machine keep a set_thread_area TLS entry per thread, as the Linux
 * kernel does? 32-bit Wine points one such entry at each thread's own TEB and
 * reloads %fs on every system call, so where the entry is shared between the
 * threads of a process (QEMU 7.2's user-mode emulator: its table of such
 * entries is one per process), a thread that reloads %fs after another
 * thread set the entry reads the other thread's TEB and waits on the other
 * thread's wait pipe.
 *
 * Each thread points the same entry at its own word; the main thread then
 * reloads %fs and reads %fs:0.
 *
 *   gcc -m32 -O1 -static -pthread tls_entry_per_thread.c -o tls_entry   (gcc-multilib)
 *   ./tls_entry   exit 0: per thread; exit 1: shared; exit 2: no such entry
 */
#include <asm/ldt.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

static int entry = -1;
static unsigned main_word = 0x11111111, thread_word = 0x22222222;

static void point_fs_at(unsigned *word) {
  struct user_desc d = {0};
  d.entry_number = entry;
  d.base_addr = (unsigned long)word;
  d.limit = 0xfff;
  d.seg_32bit = 1;
  d.useable = 1;
  if (syscall(SYS_set_thread_area, &d) != 0) {
    perror("set_thread_area");
    _exit(2);
  }
  entry = d.entry_number;
  unsigned short selector = (entry << 3) | 3;
  __asm__ volatile("movw %0, %%fs" ::"r"(selector));
}

/* %fs:0 after a reload, which reads the entry again. */
static unsigned read_fs0(void) {
  unsigned short selector;
  unsigned value;
  __asm__ volatile("movw %%fs, %0\n\tmovw %0, %%fs" : "=r"(selector));
  __asm__ volatile("movl %%fs:0, %0" : "=r"(value));
  return value;
}

static void *other_thread(void *unused) {
  (void)unused;
  point_fs_at(&thread_word);
  return NULL;
}

int main(void) {
  point_fs_at(&main_word);
  pthread_t t;
  pthread_create(&t, NULL, other_thread, NULL);
  pthread_join(t, NULL);
  const unsigned value = read_fs0();
  const int own = value == main_word;
  printf("the main thread reads %#x after reloading %%fs: %s\n", value,
         own ? "its own word (the entry is per thread)" : "the other thread's word (the entry is shared)");
  return own ? 0 : 1;
}
