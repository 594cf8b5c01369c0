#include "common/plugin/protocol/stdio/stdio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace protocol::stdio {
namespace {

// Puts one end of a pipe in place of a standard descriptor for the test.
class PipedDescriptor {
 public:
  explicit PipedDescriptor(int fd) : fd_(fd), saved_(dup(fd)) {
    EXPECT_EQ(pipe(ends_), 0);
    dup2(fd == STDIN_FILENO ? ends_[0] : ends_[1], fd);
  }
  ~PipedDescriptor() {
    dup2(saved_, fd_);
    close(saved_);
    close(ends_[0]);
    close(ends_[1]);
  }
  int read_end() const { return ends_[0]; }
  // Closes the writing end (and the descriptor now standing in for it).
  void CloseWriter() {
    close(ends_[1]);
    ends_[1] = dup(saved_);  // a harmless descriptor to close later
  }
  void Write(std::string_view bytes) { ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }

 private:
  int fd_;
  int saved_;
  int ends_[2] = {-1, -1};
};

TEST(StdioTest, StandardInputReadsRawBytesUntilTheWriterCloses) {
  PipedDescriptor in(STDIN_FILENO);
  in.Write(std::string("GET / HTTP/1.1\r\n\r\n\0\x1a", 20));
  in.CloseWriter();
  base::Result<std::string> all = ReadAll(*StandardInput());
  ASSERT_FALSE(all.error()) << all.error().Text();
  EXPECT_EQ(all.value(), std::string("GET / HTTP/1.1\r\n\r\n\0\x1a", 20));
}

TEST(StdioTest, StandardOutputWritesAfterWhatTheRuntimeBuffered) {
  std::string got;
  {
    std::fflush(stdout);
    PipedDescriptor out(STDOUT_FILENO);
    std::fputs("buffered;", stdout);
    ASSERT_FALSE(StandardOutput()->Write("HTTP/1.1 200 OK\r\n\r\n"));
    char buf[256];
    const ssize_t n = read(out.read_end(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.assign(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "buffered;HTTP/1.1 200 OK\r\n\r\n");
}

}  // namespace
}  // namespace protocol::stdio
